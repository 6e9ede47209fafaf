/*
 * Checks a resource's 12-byte header against its length, then wraps the pixels behind it in an
 * image and turns that into a pixmap.
 */
#include "platform/widgets/Pictures.h"

#include <QImage>
#include <QResource>
#include <QtEndian>
#include <cstdint>

namespace platform {

QPixmap LoadRawPicture(const QString& path) {
    const QResource resource(path);
    const qint64 size = resource.size();
    // The data of a compressed resource would be the packed bytes, and under 12 bytes the header
    // reads would overrun.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        size < 12)
        return {};
    const uchar* bytes = resource.data();
    const quint32 width = qFromLittleEndian<quint32>(bytes);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 4);
    const quint32 format = qFromLittleEndian<quint32>(bytes + 8);
    // The length must match exactly: 2 by 3 pixels need 12 + 24 = 36 bytes.
    if (width == 0 || height == 0 || width > 32767 || height > 32767 ||
        size != 12 + qint64{width} * height * 4 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return {};
    // The image refers to the resource's bytes without owning them.
    const QImage pixels(bytes + 12, static_cast<int>(width), static_cast<int>(height),
                        static_cast<qsizetype>(width) * 4, static_cast<QImage::Format>(format));
    // Rows must start on 4-byte boundaries to be used in place.
    if (reinterpret_cast<std::uintptr_t>(bytes + 12) % 4 != 0)
        return QPixmap::fromImage(pixels.copy(), Qt::NoFormatConversion);
    return QPixmap::fromImage(pixels, Qt::NoFormatConversion);
}

} // namespace platform
