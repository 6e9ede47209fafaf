// The window's text face: "宋体" at 13 px, drawn by a Song (Ming) style face that is
// crisp and dark at that size.
#pragma once

#include <QFont>

namespace platform {

// The font of the window and of every control that has no font of its own.
QFont WindowFont();

} // namespace platform
