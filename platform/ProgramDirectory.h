// The folder that holds the executable; every file of the program lives under it.
#pragma once

#include <QString>

namespace platform {

QString ProgramDirectory();

// Lets tests run the program in a folder of their own; an empty path restores the
// executable's folder.
void SetProgramDirectory(const QString& path);

} // namespace platform
