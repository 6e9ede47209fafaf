/*
 * Two event filters hold a window in its place and state, each a child of the window and so
 * deleted with it. One stays for the window's life and undoes minimising and maximising; the other
 * corrects the position once and removes itself. Both return false, so the window still receives
 * its events.
 */
#include "platform/widgets/FixedWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

class NormalStateKeeper : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange &&
            (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            // After the window manager has finished its own change.
            QTimer::singleShot(0, window, [window] {
                // Clears just these two bits and keeps other states. The state change this causes
                // passes the filter without a new timer, as neither bit is set.
                window->setWindowState(window->windowState() &
                                       ~(Qt::WindowMinimized | Qt::WindowMaximized));
                window->show();
                window->activateWindow();
            });
        }
        return false;
    }
};

// An 800 by 600 frame in a 1920 by 1040 area starting at (0, 40) goes to (560, 260). Without a
// screen the window keeps its position.
QPoint centredFrame(const QWidget* window, QSize frame) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return window->pos();
    const QRect area = screen->availableGeometry();
    return area.topLeft() +
           QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
}

// Moves the window once, when its frame is first known: on the moves and exposures that
// follow the window manager's framing of it.
class FrameCentrer : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate: {
            const QRect frame = window->frameGeometry();
            // Equal sizes mean no frame is known yet, so the filter waits for a later event.
            if (!window->isVisible() || frame.size() == window->size()) break;
            const QPoint place = centredFrame(window, frame.size());
            deleteLater();
            // Removed before the move, whose own event would otherwise enter this filter again;
            // deletion is deferred because the filter is still running.
            window->removeEventFilter(this);
            if (frame.topLeft() != place) window->move(place);
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

void CentreOnDesktop(QWidget* window) {
    // QWidget::move places a top-level window by its frame.
    window->move(centredFrame(window, window->size()));
    window->installEventFilter(new FrameCentrer(window));
}

void KeepWindowNormal(QWidget* window) {
    window->installEventFilter(new NormalStateKeeper(window));
}

} // namespace platform
