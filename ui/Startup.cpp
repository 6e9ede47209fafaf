#include "ui/Startup.h"

#include <QFile>

#include "platform/core/StartupPhases.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Termination.h"
#include "ui/Unit1.h"

int RunProgram(int& argc, char** argv, const std::function<void(TForm1&)>& beforeShow) {
    platform::CatchTerminationSignals();
    platform::Application application(argc, argv);
    startup::Phase("fonts installed");
    platform::Application::setApplicationName("Orrindal");
    platform::Application::setDesktopFileName("example.qinglan.orrindal");
    platform::LoadQtTranslations();
    platform::Application::setWindowIcon(QIcon(platform::LoadRawPicture(":/images/icon.rgb32")));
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
    // A logout, a closed terminal or Ctrl+C ends the program as its close button does:
    // Qt's quit closes every window, so FormClose runs. Whatever else ends the loop (the
    // session manager) closes the window too, if it is still open.
    platform::OnTerminationSignal(&form, [] { QCoreApplication::quit(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &form, [&form] {
        if (form.isVisible()) form.close();
    });
    return platform::Application::exec();
}
