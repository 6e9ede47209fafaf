// Writing a resource of the executable out to a file.
#pragma once

#include <QString>

// Finds the resource of that name and type (letter case ignored) and writes all its
// bytes to a new file at the path, which replaces whatever was there. Raises on any
// failure, leaving nothing at the path that was not there before.
void ExtractResourceToFile(const QString& name, const QString& type, const QString& path);
