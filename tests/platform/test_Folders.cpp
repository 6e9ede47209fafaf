// The choice of the program directory and the settings file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/ProgramDirectory.h"

namespace {

// FolderSources takes paths as bytes, so a case can carry a name that is not valid UTF-8 and would
// not survive as a QString.
QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

// A folder that the user cannot create files in: a read-only tmpfs for root, who may
// write anywhere else, a folder without write permission for everyone else.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const QString& path) : path_(path) {
        QDir().mkpath(path_);
        if (::geteuid() == 0)
            mounted_ = QProcess::execute("mount",
                                         {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", path_}) == 0;
        else
            ok_ = ::chmod(bytes(path_).constData(), 0555) == 0;
        ok_ = ok_ || mounted_;
    }
    // The lazy unmount comes first so that chmod reaches the folder under the mount and gives it
    // write permission again.
    ~ReadOnlyFolder() {
        if (mounted_) QProcess::execute("umount", {"-l", path_});
        ::chmod(bytes(path_).constData(), 0755);
    }
    // False when the mount or the chmod failed, for instance for root in a container that may not
    // mount; the test then skips.
    bool ok() const { return ok_; }

  private:
    QString path_;
    bool mounted_ = false;
    bool ok_ = false;
};

} // namespace

// The executable's own folder wins when it is usable; otherwise the choice falls to XDG_DATA_HOME,
// then to .local/share under home. An empty string says that no folder was possible.
TEST(Folders, TheProgramDirectoryIsTheExecutablesFolderOrTheUsersDataFolder) {
    QTemporaryDir dir;
    const QString portable = dir.path() + "/portable";
    ASSERT_TRUE(QDir().mkpath(portable));
    // Declared after dir, so it is destroyed first and unmounts before the temporary tree is
    // deleted.
    ReadOnlyFolder installed(dir.path() + "/installed");
    if (!installed.ok()) GTEST_SKIP() << "cannot make a read-only folder here";
    const QString home = dir.path() + "/home";
    const QString xdg = dir.path() + "/xdg";
    {
        // A plain file that later serves as home: no folder can be created below it.
        QFile file(dir.path() + "/a-file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Room for the executable's name but not for an article page's temporary.
    QString deep = dir.path();
    // With PATH_MAX at 4096 the loop stops at 4076 or 4077 characters: from 4000 it adds a slash
    // and 75 letters, and from 4075 the lower bound of 1 keeps the name non-empty. The cap of 200
    // stays under the usual 255-byte limit for one name.
    while (deep.size() < PATH_MAX - 20)
        deep += "/" + QString(std::clamp<qsizetype>(PATH_MAX - 21 - deep.size(), 1, 200), 'd');
    ASSERT_TRUE(QDir().mkpath(deep));

    const struct {
        const char* name;
        QByteArray executable, xdgDataHome, home;
        QString expected;
    } cases[] = {
        {"writable executable folder", bytes(portable + "/orrindal"), {}, bytes(home), portable},
        {"read-only executable folder",
         bytes(dir.path() + "/installed/orrindal"),
         {},
         bytes(home),
         home + "/.local/share/orrindal"},
        {"writable executable folder without room for the program's names",
         bytes(deep + "/orrindal"),
         {},
         bytes(home),
         home + "/.local/share/orrindal"},
        {"installed under /usr",
         "/usr/bin/orrindal",
         {},
         bytes(home),
         home + "/.local/share/orrindal"},
        {"XDG_DATA_HOME set", "/usr/bin/orrindal", bytes(xdg), bytes(home), xdg + "/orrindal"},
        {"XDG_DATA_HOME relative: ignored", "/usr/bin/orrindal", "rel/xdg", bytes(home),
         home + "/.local/share/orrindal"},
        {"executable folder not UTF-8",
         bytes(portable) + "/\xBD\xE2\xC3\xCE/orrindal",
         {},
         bytes(home),
         home + "/.local/share/orrindal"},
        {"data folder not creatable", "/usr/bin/orrindal", {}, bytes(dir.path() + "/a-file"), {}},
        {"no home at all", "/usr/bin/orrindal", {}, {}, {}},
        {"relative home", "/usr/bin/orrindal", {}, "home", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folders made by an earlier case would otherwise satisfy the check that this case created
        // its own.
        QDir(home).removeRecursively();
        QDir(xdg).removeRecursively();
        platform::FolderSources sources;
        sources.executablePath = c.executable;
        sources.xdgDataHome = c.xdgDataHome;
        sources.home = c.home;
        const QString chosen = platform::ChooseProgramDirectory(sources);
        EXPECT_EQ(chosen, c.expected);
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(QFileInfo(chosen).isDir()); // created when missing
        }
    }
    // Joined to a QString the literal is decoded as UTF-8, and its invalid bytes turn into
    // replacement characters. A folder of that garbled name would mean the path had been converted
    // with loss and then created.
    EXPECT_FALSE(QFileInfo::exists(portable + "/\xBD\xE2\xC3\xCE"));
}

// An orrindal.ini beside the executable wins; then come xdgConfigHome and .config under home.
// Those later paths are returned although nothing exists there, so a caller must expect a missing
// file.
TEST(Folders, TheSettingsFileIsBesideTheExecutableElseInTheUsersConfigFolder) {
    QTemporaryDir dir;
    const QString beside = dir.path() + "/with-ini";
    const QString without = dir.path() + "/without-ini";
    ASSERT_TRUE(QDir().mkpath(beside) && QDir().mkpath(without));
    QFile ini(beside + "/orrindal.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();

    platform::FolderSources sources;
    sources.home = bytes(dir.path() + "/home");
    sources.executablePath = bytes(beside + "/orrindal");
    EXPECT_EQ(platform::ChooseSettingsPath(sources), beside + "/orrindal.ini");
    sources.executablePath = bytes(without + "/orrindal");
    EXPECT_EQ(platform::ChooseSettingsPath(sources),
              dir.path() + "/home/.config/orrindal/orrindal.ini");
    sources.xdgConfigHome = bytes(dir.path() + "/cfg");
    EXPECT_EQ(platform::ChooseSettingsPath(sources), dir.path() + "/cfg/orrindal/orrindal.ini");
    sources.xdgConfigHome.clear();
    sources.home.clear();
    EXPECT_EQ(platform::ChooseSettingsPath(sources), QString());
}

// The folder is what stands before the last slash, with the root keeping its slash. A path without
// a slash, or one whose bytes are not UTF-8, gives an empty string.
TEST(Folders, TheExecutablesFolderComesFromTheBytesOfItsPath) {
    EXPECT_EQ(platform::FolderOfExecutable("/opt/解梦/orrindal"), QString("/opt/解梦"));
    EXPECT_EQ(platform::FolderOfExecutable("/opt/a;Mode=Read/orrindal"),
              QString("/opt/a;Mode=Read"));
    EXPECT_EQ(platform::FolderOfExecutable("/orrindal"), QString("/"));
    EXPECT_EQ(platform::FolderOfExecutable("/opt/\xBD\xE2\xC3\xCE/orrindal"), QString());
    EXPECT_EQ(platform::FolderOfExecutable("orrindal"), QString());
    EXPECT_EQ(platform::FolderOfExecutable(""), QString());
    // The running test's own folder, as the program finds its own.
    const QString own = platform::FolderOfExecutable(
        QFile::encodeName(QFileInfo("/proc/self/exe").symLinkTarget()));
    // Holds when the test binary itself is named test_platform, since the link leads to the
    // running file.
    EXPECT_TRUE(QFileInfo(own + "/test_platform").isFile()) << own.toStdString();
}
