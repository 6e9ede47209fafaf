// The baseline: an empty Qt window of the program's size, shown and painted once.
#include <QWidget>

#include "bench/app/QuitOnFirstPaint.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(919, 677);
    QuitOnFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
