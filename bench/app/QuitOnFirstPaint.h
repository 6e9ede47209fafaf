// Ends the process once a window has been painted for the first time, so that a whole
// process run measures start-up up to the window on screen.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <functional>

class QuitOnFirstPaint : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            if (onPaint) QTimer::singleShot(0, qApp, onPaint);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

    // Runs once, from the event loop after the first paint.
    std::function<void()> onPaint;

  private:
    bool quitting_ = false;
};
