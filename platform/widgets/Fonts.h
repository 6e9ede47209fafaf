// The window's text face: "宋体" at 13 px, drawn by a Song (Ming) style face that is
// crisp and dark at that size.
#pragma once

#include <QFont>

namespace platform {

// Starts loading fontconfig's configuration and font list on a thread of its own. Qt
// needs them before the first text, and they take milliseconds of parsing, which can run
// while the application object connects to the display.
void PreloadFontConfiguration();

// Maps "宋体" to the installed faces; the application object does it once at start,
// after waiting for the preload, if one was started.
void InstallFonts();

// The font of the window and of every control that has no font of its own.
QFont WindowFont();

// Bold text in that face, as the article pages' strong elements ask. A bitmap face
// cannot be emboldened, so bold is drawn from the outline Song's own 13 px bitmaps,
// which FreeType can embolden.
QFont BoldWindowFont();

} // namespace platform
