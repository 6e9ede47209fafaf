#include "platform/core/Resources.h"

#include <QDir>

namespace platform {

namespace {
QString findEntry(const QString& folder, const QString& wanted, QDir::Filters filters) {
    const QStringList entries = QDir(folder).entryList(filters);
    for (const QString& entry : entries)
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return folder + "/" + entry;
    return {};
}
} // namespace

QString FindResource(const QString& name, const QString& type) {
    const QString folder = findEntry(":", type, QDir::Dirs);
    QString path = folder.isEmpty() ? QString() : findEntry(folder, name, QDir::Files);
    if (path.isEmpty())
        throw ResourceError("Resource " + type.toStdString() + "/" + name.toStdString() +
                            " not found");
    return path;
}

} // namespace platform
