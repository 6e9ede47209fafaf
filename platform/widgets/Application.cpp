#include "Application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "Fonts.h"
#include "MessageBox.h"
#include "StartupPhases.h"

namespace platform {

namespace {

// What must happen before the application object is made. The window is laid out in
// pixels and keeps those sizes at any screen resolution, so Qt must not scale it by the
// desktop's DPI (Xft.dpi, QT_FONT_DPI): set before the application object reads it; an
// explicit QT_SCALE_FACTOR still applies. Fontconfig loads meanwhile.
int& beforeApplication(int& argc) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    PreloadFontConfiguration();
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(beforeApplication(argc), argv) {
    startup::Phase("application object");
    InstallFonts();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("未知错误"));
    }
    return false;
}

void LoadQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace platform
