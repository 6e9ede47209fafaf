// Pictures carried in the executable.
#pragma once

#include <QPixmap>
#include <QString>

namespace platform {

// A picture carried as raw pixels (as tools/rawpicture writes them: width, height and
// QImage format as 32-bit little-endian numbers, then rows of Format_RGB32 or, with an
// alpha channel, Format_ARGB32_Premultiplied pixels). Stored uncompressed,
// it is drawn from the executable's own read-only pages: nothing to decode, no copy.
// A null pixmap if the resource is missing or not what its header says.
QPixmap LoadRawPicture(const QString& path);

} // namespace platform
