// The program's modal message box: no icon, one OK button, the application title as
// caption. Tests replace it through the hook and record the texts.
#pragma once

#include <QString>
#include <exception>

#include "platform/widgets/TextHook.h"

namespace platform {

using MessageBoxHook = TextHookAction;

void ShowMessage(const QString& text);

// Replaces the box; an empty hook puts the real one back.
void SetMessageBoxHook(MessageBoxHook hook);

// What the program does with an error that its handler does not handle itself: the
// error's text in the message box; the program goes on.
void ShowError(const std::exception_ptr& error);

// Runs an event handler so that nothing it raises unwinds into the toolkit's code that
// called it: an error is shown by ShowError and goes no further.
template <class Handler> void RunHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

} // namespace platform
