#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
MessageBoxHook& hook() {
    static MessageBoxHook h;
    return h;
}
} // namespace

void ShowMessage(const QString& text) {
    if (hook()) {
        hook()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook h) {
    hook() = std::move(h);
}

} // namespace platform
