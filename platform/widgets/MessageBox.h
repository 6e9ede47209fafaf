// The program's modal message box: no icon, one OK button, the application title as
// caption. Tests replace it through the hook and record the texts.
#pragma once

#include <QString>

#include "TextHook.h"

namespace platform {

using MessageBoxHook = TextHookAction;

void ShowMessage(const QString& text);

// Replaces the box; an empty hook puts the real one back.
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace platform
