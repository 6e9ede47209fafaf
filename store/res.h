// Writing a resource of the executable out to a file.
#pragma once

#include <QString>

// Finds the resource of that name and type (letter case ignored) and writes all its
// bytes to a file at the path, created or overwritten. Raises on any failure.
void ExtractResourceToFile(const QString& name, const QString& type, const QString& path);
