#include "platform/widgets/Skin.h"

#include <QFile>
#include <QWidget>

namespace platform {

SkinData::SkinData(QObject* parent) : QObject(parent) {}

QString SkinData::SkinSheet() {
    QFile file(":/skin/skin.qss");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void SkinData::Apply(QWidget* form) const {
    if (!Active || !form) return;
    // Every rule of the sheet asks for skinned="true", so exempt controls (and what
    // they contain) simply lack the mark.
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    for (QWidget* w : widgets) {
        bool exempt = false;
        for (QWidget* p = w; p && !exempt; p = p->parentWidget()) {
            const QVariant tag = p->property("tag");
            exempt = tag.isValid() && tag.toInt() == DisableTag;
            if (p == form) break;
        }
        w->setProperty("skinned", !exempt);
    }
    form->setStyleSheet(SkinSheet());
}

} // namespace platform
