#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

namespace {

const QString kBitmapSong = QStringLiteral("WenQuanYi Bitmap Song");
const QString kOutlineSong = QStringLiteral("AR PL UMing CN");

bool outlineOnly = false;

} // namespace

void InstallFonts() {
    // At 13 px a bitmap Song draws one-pixel strokes in the full text colour, Latin and
    // Chinese alike; anti-aliased outline Song faces come out grey and thin. The CJK sans
    // is the last resort, so that no character becomes a box.
    QFont::insertSubstitutions("宋体",
                               QStringList{kBitmapSong, kOutlineSong, "WenQuanYi Micro Hei"});
    // Without the bitmap face, the outline Song's own 13 px bitmaps are the crisp ones:
    // FreeType draws them when nothing asks for anti-aliasing.
    outlineOnly = !QFontDatabase::hasFamily(kBitmapSong) && QFontDatabase::hasFamily(kOutlineSong);
}

QFont WindowFont() {
    QFont font("宋体");
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    if (outlineOnly) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont BoldWindowFont() {
    QFont font = WindowFont();
    if (QFontDatabase::hasFamily(kOutlineSong)) {
        font.setFamilies({kOutlineSong, "宋体"});
        font.setStyleStrategy(QFont::NoAntialias);
    }
    font.setBold(true);
    return font;
}

} // namespace platform
