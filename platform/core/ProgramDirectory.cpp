#include "platform/core/ProgramDirectory.h"

#include <QDir>
#include <cerrno>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/Files.h"

namespace platform {

namespace {

QString& overridden() {
    static QString path;
    return path;
}

// Text for a path given as bytes: only an absolute path that is valid UTF-8 qualifies,
// since every file call takes the path back through UTF-8.
QString absoluteText(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.front() != '/') return {};
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return {};
    return QDir::cleanPath(text);
}

QString homeFolder(const FolderSources& sources) {
    return absoluteText(sources.home);
}

// An XDG base folder: the variable when it holds an absolute path, else the default
// under the home folder.
QString baseFolder(const QByteArray& variable, const FolderSources& sources,
                   const char* underHome) {
    if (QString set = absoluteText(variable); !set.isEmpty()) return set;
    const QString home = homeFolder(sources);
    return home.isEmpty() ? QString() : home + "/" + underHome;
}

bool isFolder(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Installed programs live under the system's own folders and never write beside
// themselves, not even when run by root, who could.
bool isSystemFolder(const QString& folder) {
    for (const char* prefix : {"/usr", "/bin", "/sbin", "/lib"})
        if (folder == prefix || folder.startsWith(QString(prefix) + "/")) return true;
    return false;
}

// The longest path the program makes in its folder, after the folder: an article page's
// temporary, with the longest identifier.
constexpr char kLongestPathInFolder[] = "/Temp/-2147483648.htm.XXXXXX";
constexpr char kLongestName[] = "-2147483648.htm.XXXXXX";

// Whether every path the program makes in the folder fits the system's and the file
// system's limits.
bool hasRoomForNames(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (native.size() + qsizetype(sizeof kLongestPathInFolder - 1) >= PATH_MAX) return false;
    errno = 0;
    const long nameMax = ::pathconf(native.constData(), _PC_NAME_MAX);
    return nameMax < 0 || nameMax >= long(sizeof kLongestName - 1);
}

bool canCreateFilesIn(const QString& folder) {
    return isFolder(folder) && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0 &&
           hasRoomForNames(folder);
}

// Creates the folder and its missing parents, private to the user as XDG asks.
bool makeFolders(const QString& path) {
    if (isFolder(path)) return true;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolders(path.left(slash))) return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

FolderSources processSources() {
    FolderSources sources;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", link.data(), static_cast<size_t>(link.size()));
    if (n > 0 && n < link.size()) sources.executablePath = link.left(n);
    sources.xdgDataHome = qgetenv("XDG_DATA_HOME");
    sources.xdgConfigHome = qgetenv("XDG_CONFIG_HOME");
    sources.home = qgetenv("HOME");
    if (sources.home.isEmpty()) {
        // getpwuid_r: another thread may be looking up users too.
        passwd entry{};
        passwd* user = nullptr;
        std::vector<char> buffer(4096);
        int error = 0;
        while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &user)) ==
                   ERANGE &&
               buffer.size() < (std::size_t{1} << 20))
            buffer.resize(buffer.size() * 2);
        if (error == 0 && user && user->pw_dir) sources.home = user->pw_dir;
    }
    return sources;
}

const FolderSources& sourcesOnce() {
    static const FolderSources sources = processSources();
    return sources;
}

} // namespace

QString FolderOfExecutable(const QByteArray& executablePath) {
    const QString path = absoluteText(executablePath);
    if (path.isEmpty()) return {};
    const qsizetype slash = path.lastIndexOf('/');
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString ChooseProgramDirectory(const FolderSources& sources) {
    if (QString own = FolderOfExecutable(sources.executablePath);
        !isSystemFolder(own) && canCreateFilesIn(own))
        return own;
    const QString base = baseFolder(sources.xdgDataHome, sources, ".local/share");
    if (base.isEmpty()) return {};
    const QString data = base + "/orrindal";
    return makeFolders(data) && canCreateFilesIn(data) ? data : QString();
}

QString ChooseSettingsPath(const FolderSources& sources) {
    if (const QString own = FolderOfExecutable(sources.executablePath); !own.isEmpty()) {
        QString beside = own + "/orrindal.ini";
        if (PathIsTaken(beside)) return beside;
    }
    const QString base = baseFolder(sources.xdgConfigHome, sources, ".config");
    return base.isEmpty() ? QString() : base + "/orrindal/orrindal.ini";
}

QString ProgramDirectory() {
    if (!overridden().isEmpty()) return overridden();
    static const QString chosen = ChooseProgramDirectory(sourcesOnce());
    return chosen;
}

QString SettingsPath() {
    if (!overridden().isEmpty()) return overridden() + "/orrindal.ini";
    static const QString chosen = ChooseSettingsPath(sourcesOnce());
    return chosen;
}

void SetProgramDirectory(const QString& path) {
    overridden() = path;
}

} // namespace platform
