#include "Pictures.h"

#include <QImageReader>

namespace platform {

QPixmap LoadPicture(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace platform
