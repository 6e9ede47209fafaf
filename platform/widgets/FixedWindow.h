// A window that stays as it is laid out: never minimised, never maximised. Window
// managers may ignore the hints that leave out those buttons (openbox always offers
// minimise), so a window that was minimised or maximised anyway is put back at once.
#pragma once

class QWidget;

namespace platform {

void KeepWindowNormal(QWidget* window);

} // namespace platform
