// Pictures carried in the executable.
#pragma once

#include <QPixmap>
#include <QString>

namespace platform {

// A picture in the given format (as "PNG"), or a null pixmap. Letting Qt guess the
// format would load every image format plugin at start-up to ask it.
QPixmap LoadPicture(const QString& path, const char* format);

} // namespace platform
