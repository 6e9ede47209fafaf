// The program's modal message box: no icon, one OK button, the application title as
// caption. Tests replace it through the hook and record the texts.
#pragma once

#include <QString>
#include <functional>

namespace platform {

using MessageBoxHook = std::function<void(const QString& text)>;

void ShowMessage(const QString& text);

// Replaces the box; an empty hook puts the real one back.
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace platform
