#include "Pictures.h"

#include <QImageReader>
#include <QResource>
#include <QtEndian>
#include <cstdint>

namespace platform {

QPixmap LoadPicture(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPixmap LoadRawPicture(const QString& path) {
    const QResource resource(path);
    const qint64 size = resource.size();
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        size < 8)
        return {};
    const uchar* bytes = resource.data();
    const quint32 width = qFromLittleEndian<quint32>(bytes);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 4);
    if (width == 0 || height == 0 || width > 32767 || height > 32767 ||
        size != 8 + qint64{width} * height * 4)
        return {};
    const QImage pixels(bytes + 8, static_cast<int>(width), static_cast<int>(height),
                        static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
    // Rows must start on 4-byte boundaries to be used in place.
    if (reinterpret_cast<std::uintptr_t>(bytes + 8) % 4 != 0)
        return QPixmap::fromImage(pixels.copy(), Qt::NoFormatConversion);
    return QPixmap::fromImage(pixels, Qt::NoFormatConversion);
}

} // namespace platform
