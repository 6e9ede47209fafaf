#include "res.h"

#include <QFile>
#include <stdexcept>

#include "Resources.h"

void ExtractResourceToFile(const QString& name, const QString& type, const QString& path) {
    QFile resource(platform::FindResource(name, type));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot load resource " + type.toStdString() + "/" +
                                 name.toStdString());
    const QByteArray bytes = resource.readAll();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Cannot create " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}
