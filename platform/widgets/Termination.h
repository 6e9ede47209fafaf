// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the program as its
// close button does, from the event loop, rather than killing it where it stands.
#pragma once

#include <functional>

class QObject;

namespace platform {

// Catches the three signals from now on; a signal that the process was started to
// ignore (nohup) stays ignored. Call early: until then they kill the process.
void CatchTerminationSignals();

// Runs `then` from the event loop for each caught signal, including one caught before
// this call, while `context` lives.
void OnTerminationSignal(QObject* context, std::function<void()> then);

} // namespace platform
