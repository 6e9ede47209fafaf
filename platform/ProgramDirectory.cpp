#include "ProgramDirectory.h"

#include <QCoreApplication>

namespace platform {

namespace {
QString& overridden() {
    static QString path;
    return path;
}
} // namespace

QString ProgramDirectory() {
    return overridden().isEmpty() ? QCoreApplication::applicationDirPath() : overridden();
}

void SetProgramDirectory(const QString& path) {
    overridden() = path;
}

} // namespace platform
