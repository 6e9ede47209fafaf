// The program's own start-up, as main() does it, ended after the first paint of the
// filled window.
#include "Application.h"
#include "Pictures.h"
#include "QuitOnFirstPaint.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
    platform::Application application(argc, argv);
    application.setApplicationName("Orrindal");
    application.setApplicationDisplayName("Orrindal");
    application.setWindowIcon(QIcon(platform::LoadPicture(":/images/icon.png", "PNG")));
    TForm1 form;
    QuitOnFirstPaint quit;
    form.installEventFilter(&quit);
    form.show();
    return application.exec();
}
