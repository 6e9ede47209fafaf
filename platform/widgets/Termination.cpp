/*
 * Turns signals into event loop calls through a pipe. CatchTerminationSignals has to run first,
 * since OnTerminationSignal does nothing without the pipe; a byte written before the notifier
 * exists waits there.
 */
#include "platform/widgets/Termination.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The handler only writes a byte to this pipe; the event loop reads it.
int pipeEnds[2] = {-1, -1};

void onTerminationSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void CatchTerminationSignals() {
    // Non-blocking ends keep a full pipe from hanging the handler and let the draining loop below
    // stop once the pipe is empty.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

void OnTerminationSignal(QObject* context, std::function<void()> then) {
    if (pipeEnds[0] < 0) return;
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [then = std::move(then)] {
        // Signals already waiting are drained together and lead to one call.
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        then();
    });
}

} // namespace platform
