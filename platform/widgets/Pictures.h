// Pictures carried in the executable.
#pragma once

#include <QPixmap>
#include <QString>

namespace platform {

// A picture in the given format (as "PNG"), or a null pixmap. Letting Qt guess the
// format would load every image format plugin at start-up to ask it.
QPixmap LoadPicture(const QString& path, const char* format);

// A picture carried as raw pixels (as tools/rawpicture writes them: width and height as
// 32-bit little-endian numbers, then rows of Format_RGB32 pixels). Stored uncompressed,
// it is drawn from the executable's own read-only pages: nothing to decode, no copy.
// A null pixmap if the resource is missing or not what its header says.
QPixmap LoadRawPicture(const QString& path);

} // namespace platform
