#include "ui/Startup.h"

#include <QFile>
#include <cstdlib>
#include <filesystem>

#include "platform/core/StartupPhases.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Termination.h"
#include "store/ArticleStore.h"
#include "ui/Unit1.h"

namespace {

// The window while it is shown. When its X connection breaks (the X server ended, a
// session that closes without signals) Qt ends the process with exit(), which runs no
// window code: this handler removes the article pages as FormClose would.
const TForm1* shownWindow = nullptr;
std::string shownWindowPages;

void RemovePagesOfShownWindow() {
    if (!shownWindow || !shownWindow->isVisible() || shownWindowPages.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(shownWindowPages, error);
}

} // namespace

int RunProgram(int& argc, char** argv, const std::function<void(TForm1&)>& beforeShow) {
    platform::CatchTerminationSignals();
    platform::Application application(argc, argv);
    startup::Phase("fonts installed");
    platform::Application::setApplicationName("Orrindal");
    platform::Application::setDesktopFileName("example.qinglan.orrindal");
    platform::LoadQtTranslations();
    platform::Application::setWindowIcon(QIcon(platform::LoadRawPicture(":/images/icon.rgb32")));
    startup::Phase("window icon");
    // The listings of an existing data.mdb are read on another thread while the window
    // is made; FormCreate takes them over.
    store::ReadListingsAhead();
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
    shownWindowPages = QFile::encodeName(TForm1::PageFolder()).toStdString();
    if (!shownWindow) std::atexit(RemovePagesOfShownWindow);
    shownWindow = &form;
    // A logout, a closed terminal or Ctrl+C ends the program as its close button does:
    // Qt's quit closes every window, so FormClose runs. Whatever else ends the loop (the
    // session manager) closes the window too, if it is still open.
    platform::OnTerminationSignal(&form, [] { QCoreApplication::quit(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &form, [&form] {
        if (form.isVisible()) form.close();
    });
    const int status = platform::Application::exec();
    shownWindow = nullptr;
    return status;
}
