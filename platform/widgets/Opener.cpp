#include "Opener.h"

#include <QDesktopServices>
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
    // The address goes to the desktop as one URL argument; nothing in it can become a
    // command.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void SetOpenerHook(OpenerHook h) {
    hook().Set(std::move(h));
}

} // namespace platform
