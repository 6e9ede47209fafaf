#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
TextHook& hook() {
    static TextHook h;
    return h;
}
} // namespace

void ShowMessage(const QString& text) {
    if (hook().Take(text)) return;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook h) {
    hook().Set(std::move(h));
}

} // namespace platform
