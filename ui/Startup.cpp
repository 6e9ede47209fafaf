#include "Startup.h"

#include <QFile>

#include "Application.h"
#include "MessageBox.h"
#include "Pictures.h"
#include "StartupPhases.h"
#include "Unit1.h"

int RunProgram(int& argc, char** argv, const std::function<void(TForm1&)>& beforeShow) {
    platform::Application application(argc, argv);
    startup::Phase("fonts installed");
    application.setApplicationName("Orrindal");
    application.setDesktopFileName("example.qinglan.orrindal");
    platform::LoadQtTranslations();
    application.setWindowIcon(QIcon(platform::LoadRawPicture(":/images/icon.rgb32")));
    startup::Phase("window icon");
    // For unattended runs (the damage tests): messages go to this file instead of a box.
    if (const QString log = qEnvironmentVariable("ORRINDAL_MESSAGE_LOG"); !log.isEmpty())
        platform::SetMessageBoxHook([log](const QString& text) {
            QFile file(log);
            if (file.open(QIODevice::Append)) file.write(text.toUtf8() + "\n\f\n");
        });
    // Creating the window runs FormCreate; a failed start shows its message before the
    // window appears and closes the window two seconds later.
    TForm1 form;
    if (beforeShow) beforeShow(form);
    form.show();
    startup::Phase("show");
    return application.exec();
}
