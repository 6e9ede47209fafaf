#include "platform/widgets/Opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {
TextHook& hook() {
    static TextHook h;
    return h;
}
} // namespace

void OpenAddress(const QString& address) {
    if (hook().Take(address)) return;
    // The address goes to the desktop's opener as one argument, exactly as composed: no
    // shell, so nothing in it can become a command, and no URL encoding on the way.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {address})) return;
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void SetOpenerHook(OpenerHook h) {
    hook().Set(std::move(h));
}

} // namespace platform
