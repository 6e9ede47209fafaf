#include "Opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
OpenerHook& hook() {
    static OpenerHook h;
    return h;
}
} // namespace

void OpenAddress(const QString& address) {
    if (hook()) {
        hook()(address);
        return;
    }
    // The address goes to the desktop as one URL argument; nothing in it can become a
    // command.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void SetOpenerHook(OpenerHook h) {
    hook() = std::move(h);
}

} // namespace platform
