/*
 * Turns mouse releases and screen reader actions into the same clicked signal, so one connected
 * handler serves both. The first ClickLabel built registers a factory through which Qt obtains
 * each label's link interface. KeywordEdit lets QLineEdit handle the mouse before it signals.
 */
#include "ui/widgets/ClickWidgets.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

class LinkAccessible : public QAccessibleWidget {
  public:
    explicit LinkAccessible(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text type) const override {
        QString text = QAccessibleWidget::text(type);
        // An accessible name set on the label wins over its caption.
        if (type == QAccessible::Name && text.isEmpty())
            text = static_cast<ClickLabel*>(widget())->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            emit static_cast<ClickLabel*>(widget())->clicked();
    }
};

QAccessibleInterface* linkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ClickLabel"))
        return new LinkAccessible(static_cast<ClickLabel*>(object));
    // Null lets Qt try other factories, so other widgets keep their usual interfaces.
    return nullptr;
}

} // namespace

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    // The static's initialiser runs once, so later labels add no duplicate factory.
    static const bool installed = [] {
        QAccessible::installFactory(linkFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clicked();
}

void KeywordEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clicked();
}

// A left double click emits clicked, doubleClicked, clicked, as both releases signal too.
void KeywordEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
