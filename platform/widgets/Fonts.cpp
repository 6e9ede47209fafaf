#include "platform/widgets/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <system_error>
#include <thread>

namespace platform {

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kBitmapSong = QStringLiteral("WenQuanYi Bitmap Song");
const QString kOutlineSong = QStringLiteral("AR PL UMing CN");
const QString kCjkSans = QStringLiteral("WenQuanYi Micro Hei");

// The first of those faces that is installed; empty when none is.
QString windowFace;
bool outlineInstalled = false;

// Joined by InstallFonts at the latest, and at exit should the application object never
// have been made.
struct Preload {
    std::thread thread;
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~Preload() { wait(); }
} preload;

// A desktop that enlarges the window by two or more draws 13 px text with 26 px or more,
// which the bitmap face has no size for: scaled up, its strokes come out blocky. The
// outline Song, anti-aliased, is the crisp face at those sizes.
bool enlarged() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->devicePixelRatio() >= 2;
}

} // namespace

void PreloadFontConfiguration() {
    if (preload.thread.joinable()) return;
    try {
        preload.thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads it when it first needs it.
    }
}

void InstallFonts() {
    preload.wait();
    // At 13 px a bitmap Song draws one-pixel strokes in the full text colour, Latin and
    // Chinese alike; anti-aliased outline Song faces come out grey and thin. The CJK sans
    // is the last resort, so that no character becomes a box.
    const QStringList faces{kBitmapSong, kOutlineSong, kCjkSans};
    QFont::insertSubstitutions(kSong, faces);
    // Exact names of what is installed. QFontDatabase::hasFamily would also run each name
    // through fontconfig's substitution rules: milliseconds at start for nothing.
    QStringList installed = QFontDatabase::families();
    for (QString& family : installed)
        family = family.section(QStringLiteral(" ["), 0, 0);
    windowFace.clear();
    for (const QString& face : faces) {
        if (installed.contains(face)) {
            windowFace = face;
            break;
        }
    }
    outlineInstalled = installed.contains(kOutlineSong);
}

QFont WindowFont() {
    QFont font(kSong);
    // The chosen face by name first: Qt looks a family it does not know ("宋体") up in
    // fontconfig's own fallback order before it reads the substitutions, which sorts every
    // installed font and need not end at the face chosen above.
    if (!windowFace.isEmpty()) font.setFamilies({windowFace, kSong});
    font.setPixelSize(13);
    if (outlineInstalled && enlarged()) {
        font.setFamilies({kOutlineSong, kSong});
        font.setWeight(QFont::Normal);
        return font;
    }
    font.setWeight(QFont::Normal);
    // Without the bitmap face, the outline Song's own 13 px bitmaps are the crisp ones:
    // FreeType draws them when nothing asks for anti-aliasing.
    if (windowFace == kOutlineSong) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont BoldWindowFont() {
    QFont font = WindowFont();
    if (outlineInstalled) {
        font.setFamilies({kOutlineSong, kSong});
        if (!enlarged()) font.setStyleStrategy(QFont::NoAntialias);
    }
    font.setBold(true);
    return font;
}

} // namespace platform
