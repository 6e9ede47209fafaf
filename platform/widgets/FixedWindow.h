// A window that stays as it is laid out: never minimised, never maximised. Window
// managers may ignore the hints that leave out those buttons (openbox always offers
// minimise), so a window that was minimised or maximised anyway is put back at once.
#pragma once

class QWidget;

namespace platform {

void KeepWindowNormal(QWidget* window);

// Places the window, frame and all, in the middle of the desktop's available area. The
// frame is the window manager's and its size is known only once the window is shown: the
// window is placed by its own size first and moved by half the frame when that is known.
void CentreOnDesktop(QWidget* window);

} // namespace platform
