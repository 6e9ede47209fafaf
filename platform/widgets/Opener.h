// Hands a web address to the desktop, which opens it in the default browser. Never
// through a shell command line; the outcome is not examined.
#pragma once

#include <QString>

#include "platform/widgets/TextHook.h"

namespace platform {

using OpenerHook = TextHookAction;

void OpenAddress(const QString& address);

// Replaces the opener; an empty hook puts the real one back.
void SetOpenerHook(OpenerHook hook);

} // namespace platform
