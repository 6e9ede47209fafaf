#include "FixedWindow.h"

#include <QEvent>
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
                window->setWindowState(window->windowState() &
                                       ~(Qt::WindowMinimized | Qt::WindowMaximized));
                window->show();
                window->activateWindow();
            });
        }
        return false;
    }
};

} // namespace

void KeepWindowNormal(QWidget* window) {
    window->installEventFilter(new NormalStateKeeper(window));
}

} // namespace platform
