// Resources carried in the executable (the Qt resource system), found by type and
// name without regard to letter case, as ":/<TYPE>/<NAME>".
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

struct ResourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Path of the resource, for QFile; throws ResourceError when there is none.
QString FindResource(const QString& name, const QString& type);

} // namespace platform
