#include "platform/widgets/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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
    // Styles that decorate dialog buttons would put a tick on it; the box stays plain.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook h) {
    hook().Set(std::move(h));
}

void ShowError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("未知错误"));
    }
}

} // namespace platform
