// Where the program keeps its files. The executable's folder is found from the bytes of
// its real path. data.mdb and the page folder Temp live in the program directory: the
// executable's folder when the user can create files there and its path leaves room for
// the names of the program's files (portable use), otherwise,
// and always for a program installed under /usr, the per-user data folder
// $XDG_DATA_HOME/orrindal (~/.local/share/orrindal). The settings file orrindal.ini is
// read from the executable's folder, else from $XDG_CONFIG_HOME/orrindal
// (~/.config/orrindal). Both are chosen once, at first use. A folder that cannot be
// named as text, or is not absolute, is never used.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The folder of data.mdb and Temp; empty when no folder can be used.
QString ProgramDirectory();

// The settings file's path; empty when there is none to read.
QString SettingsPath();

// What the choice depends on, taken from the process at first use.
struct FolderSources {
    QByteArray executablePath; // the bytes of /proc/self/exe
    QByteArray xdgDataHome;
    QByteArray xdgConfigHome;
    QByteArray home;
};

// The choice itself. Creates the per-user data folder when it is chosen and missing.
QString ChooseProgramDirectory(const FolderSources& sources);
QString ChooseSettingsPath(const FolderSources& sources);
QString FolderOfExecutable(const QByteArray& executablePath);

// Lets tests run the program in a folder of their own; an empty path restores the choice.
void SetProgramDirectory(const QString& path);

} // namespace platform
