// Marks the end of each step of the window's start-up, so that a benchmark can time
// them; nothing happens unless a hook is set.
#pragma once

namespace startup {

inline void (*PhaseHook)(const char* phase) = nullptr;

inline void Phase(const char* phase) {
    if (PhaseHook) PhaseHook(phase);
}

} // namespace startup
