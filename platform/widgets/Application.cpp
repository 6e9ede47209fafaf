#include "platform/widgets/Application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "platform/core/StartupPhases.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/MessageBox.h"

namespace platform {

namespace {

// What must happen before the application object is made. The window is laid out in
// pixels at 96 DPI. A high-density desktop enlarges it by whole factors only, as the
// system does for a program that declares no DPI awareness: 150% (Xft.dpi 144,
// QT_FONT_DPI) rounds down to 1, 200% gives 2. Fonts and style metrics stay at 96 DPI
// whatever the desktop says, so that at a factor of 1 every control keeps its pixels.
// Fontconfig loads meanwhile.
int& beforeApplication(int& argc) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    PreloadFontConfiguration();
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(beforeApplication(argc), argv) {
    startup::Phase("application object");
    InstallAccessibility();
    InstallFonts();
}

namespace {
int lastResortCatches = 0;
} // namespace

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ++lastResortCatches;
        ShowError(std::current_exception());
    }
    return false;
}

int Application::LastResortCatches() {
    return lastResortCatches;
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
