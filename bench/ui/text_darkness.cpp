// Renders the window's kinds of text at 13 px offscreen and prints how dark and how
// crisp the strokes are: the mean luminance of the darkest 5% of glyph pixels (0 is
// black) and the share of glyph pixels drawn in the full text colour. A face given on
// the command line is measured instead of the program's own choice, so candidates can
// be compared in one run. Usage:
//   bench_text_darkness [--family NAME] [--bold] [--mono]
//                       [--hinting none|vertical|full] [--png FILE]
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/widgets/Fonts.h"

namespace {

struct Sample {
    const char* name;
    QString text;
    QColor colour;
};

double luminance(QRgb p) {
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

struct Figures {
    double darkest5 = 255; // mean luminance of the darkest 5% of glyph pixels
    double fullColour = 0; // share of glyph pixels exactly in the text colour
    double mean = 255;     // mean luminance of all glyph pixels: grey fringes raise it
    int height = 0;        // rows that hold ink
    QRgb darkestPixel = qRgb(255, 255, 255);
};

// Glyph pixels are those that differ from the white ground.
Figures measure(const QImage& image, const QColor& colour) {
    std::vector<QRgb> ink;
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) | 0xff000000;
            if (p == 0xffffffff) continue;
            ink.push_back(p);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    Figures f;
    if (ink.empty()) return f;
    std::sort(ink.begin(), ink.end(), [](QRgb a, QRgb b) { return luminance(a) < luminance(b); });
    const size_t n = std::max<size_t>(1, ink.size() / 20);
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += luminance(ink[i]);
    f.darkest5 = sum / static_cast<double>(n);
    for (size_t i = n; i < ink.size(); ++i)
        sum += luminance(ink[i]);
    f.mean = sum / static_cast<double>(ink.size());
    f.darkestPixel = ink.front();
    const QRgb full = colour.rgb() | 0xff000000;
    f.fullColour = static_cast<double>(std::count(ink.begin(), ink.end(), full)) /
                   static_cast<double>(ink.size());
    f.height = bottom - top + 1;
    return f;
}

QImage render(const QFont& font, const QString& text, const QColor& colour, int width) {
    QImage image(width, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(2, 2, width - 4, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::InstallFonts();
    QFont font = platform::WindowFont();
    QString png;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == "--family") {
            font = QFont(next);
            font.setPixelSize(13);
            ++i;
        } else if (args[i] == "--bold") {
            font.setBold(true);
        } else if (args[i] == "--mono") {
            font.setStyleStrategy(QFont::NoAntialias);
        } else if (args[i] == "--hinting") {
            font.setHintingPreference(next == "none"       ? QFont::PreferNoHinting
                                      : next == "vertical" ? QFont::PreferVerticalHinting
                                                           : QFont::PreferFullHinting);
            ++i;
        } else if (args[i] == "--png") {
            png = next;
            ++i;
        }
    }

    const QColor text(0, 0, 0), purple(128, 0, 128);
    const Sample samples[] = {
        {"title", "Orrindal 1.2.2013119 [免费版]", text},
        {"status", "当前软件版本:1.2.2013119 数据库版本:3413", text},
        {"article", "梦见蛇缠身，主得贵人相助；梦见大水冲屋，主家中将有喜事，财运亨通。", text},
        {"label9", "玄机阁 八字 命理 解梦 周易 风水 占卜", purple},
        {"latin", "Orrindal 1.2.2013119 www.qinglan.example 3413", text},
        {"cjk", "梦见蛇缠身主得贵人相助当前软件版本数据库", text},
    };
    std::printf("face: %s (asked %s), 13 px, %s, hinting preference %d\n",
                qPrintable(QFontInfo(font).family()), qPrintable(font.family()),
                font.styleStrategy() & QFont::NoAntialias ? "no anti-aliasing" : "anti-aliased",
                static_cast<int>(font.hintingPreference()));
    std::printf("%-8s %10s %12s %6s %7s  %s\n", "text", "darkest5%", "full colour", "mean",
                "ink px", "darkest pixel");
    QImage sheet(620, 20 * static_cast<int>(std::size(samples)), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter sheetPainter(&sheet);
    int row = 0;
    for (const Sample& s : samples) {
        const QImage image = render(font, s.text, s.colour, 620);
        const Figures f = measure(image, s.colour);
        std::printf("%-8s %10.1f %11.1f%% %6.1f %7d  (%d,%d,%d)\n", s.name, f.darkest5,
                    100 * f.fullColour, f.mean, f.height, qRed(f.darkestPixel),
                    qGreen(f.darkestPixel), qBlue(f.darkestPixel));
        sheetPainter.drawImage(0, 20 * row++, image);
    }
    sheetPainter.end();
    if (!png.isEmpty()) sheet.save(png, "PNG");
    return 0;
}
