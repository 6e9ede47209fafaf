#include "store/res.h"

#include <QFile>

#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "store/DatabaseError.h"

void ExtractResourceToFile(const QString& name, const QString& type, const QString& path) {
    QFile resource(platform::FindResource(name, type));
    if (!resource.open(QIODevice::ReadOnly))
        throw store::DatabaseError("Cannot load resource " + type.toStdString() + "/" +
                                   name.toStdString());
    // A new file renamed into place: never written through a link or into a FIFO at
    // the path, and a second copy of the program starting at once sees no file or a
    // whole one.
    QString error;
    if (!platform::WriteNewFile(path, resource.readAll(), &error))
        throw store::DatabaseError(error.toStdString());
}
