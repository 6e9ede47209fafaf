// rawpicture IN OUT: decodes a picture (as the program would at run time) and writes its
// pixels as the program draws them: the width, the height and the QImage format as 32-bit
// little-endian numbers, then the rows of 32-bit pixels in the build machine's byte order:
// QImage::Format_RGB32 for an opaque picture, Format_ARGB32_Premultiplied for one with
// an alpha channel. The program then shows the picture straight from its own
// read-only pages, with no decoder to load and no pixels to copy.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: rawpicture IN OUT\n");
        return 2;
    }
    const QImage decoded(QString::fromLocal8Bit(argv[1]));
    const QImage image = decoded.convertToFormat(
        decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "rawpicture: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    const quint32 size[3] = {qToLittleEndian<quint32>(static_cast<quint32>(image.width())),
                             qToLittleEndian<quint32>(static_cast<quint32>(image.height())),
                             qToLittleEndian<quint32>(static_cast<quint32>(image.format()))};
    bool ok = out.write(reinterpret_cast<const char*>(size), sizeof size) == sizeof size;
    for (int y = 0; ok && y < image.height(); ++y) {
        const auto row = static_cast<qint64>(image.width()) * 4;
        ok = out.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) == row;
    }
    if (!ok || !out.flush()) {
        std::fprintf(stderr, "rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
