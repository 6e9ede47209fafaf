#include "Application.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QAccessible>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdint>
#include <cstdlib>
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

// About what the window writes to the heap while it is made, filled and first painted.
constexpr std::size_t kStartupHeap = std::size_t{3} << 20;

// On virtual machines like ours, a page of fresh memory costs about 11 µs when a write
// faults it in, and about half that when the kernel fills a whole range in one call. So
// the heap is grown by what start-up will use and filled at once: one block, filled and
// freed again, stays with the allocator for the window's objects. Freed heap is kept (up
// to a point) rather than handed back, and blocks below a few MB come from the heap too,
// so that they find those pages.
void fillStartupHeap() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    void* block = std::malloc(kStartupHeap);
    if (!block) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to =
        (reinterpret_cast<std::uintptr_t>(block) + kStartupHeap) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    // Kernels before 5.14 refuse it; the pages then come one fault at a time, as before.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    std::free(block);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(beforeApplication(argc), argv) {
    startup::Phase("application object");
    // Qt's accessibility bridge looks for the session bus when first asked about. With no
    // bus to be found, libdbus forks to start one, and after a fork every page written
    // before it faults once more on its next write. Asked now rather than by the tab
    // widget, the fork comes before the heap is filled and the window's memory written.
    QAccessible::isActive();
    fillStartupHeap();
    startup::Phase("accessibility, heap");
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
