// The real program binary started on damaged or foreign data.mdb files: each start must
// end in the failure message, the file deleted and the window closed by itself, never a
// crash or a hang; the start after it must work with a fresh copy.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jet4/jet4.h"
#include "tests/support/Damage.h"

namespace {

using damage::Damage;
using damage::kFailureMessage;
using damage::validDatabase;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProgramFolder {
  public:
    // The program in a folder of its own, under a name that may hold any bytes; it is
    // started through a link with a plain name.
    explicit ProgramFolder(const QByteArray& folderName = "program") {
        folder_ = QFile::encodeName(dir_.path()) + "/" + folderName;
        for (qsizetype slash = folder_.indexOf('/', dir_.path().size() + 1); slash > 0;
             slash = folder_.indexOf('/', slash + 1))
            ::mkdir(folder_.left(slash).constData(), 0755);
        ::mkdir(folder_.constData(), 0755);
        QFile::copy(ORRINDAL_BINARY, dir_.path() + "/orrindal-copy");
        ::rename(QFile::encodeName(dir_.path() + "/orrindal-copy").constData(),
                 (folder_ + "/orrindal").constData());
        ::symlink((folder_ + "/orrindal").constData(),
                  QFile::encodeName(dir_.path() + "/start").constData());
    }
    // QTemporaryDir cannot remove names that are not UTF-8.
    ~ProgramFolder() {
        std::error_code error;
        std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), error);
    }
    // Paths inside the program's folder, for folder names that are valid UTF-8.
    QString path(const QString& name) const { return QFile::decodeName(folder_) + "/" + name; }
    QString db() const { return path("data.mdb"); }
    QString outside(const QString& name) const { return dir_.path() + "/" + name; }
    QString dataHome() const { return outside("data-home"); }

    // Starts the program; returns it running, its messages going to messages.txt.
    std::unique_ptr<QProcess> start(const QStringList& wrapper = {},
                                    const QProcessEnvironment& extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORRINDAL_MESSAGE_LOG", outside("messages.txt"));
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", outside("config-home"));
        env.insert(extra);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString binary = outside("start");
        if (wrapper.isEmpty())
            process->start(binary, {});
        else
            process->start(wrapper.first(), wrapper.mid(1) + QStringList{binary});
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    QString messages() const { return QString::fromUtf8(readFile(outside("messages.txt"))); }
    void clearMessages() { QFile::remove(outside("messages.txt")); }
    void setWritableByAll() { ::chmod(folder_.constData(), 0777); }

    QTemporaryDir dir_;
    QByteArray folder_;
};

// The failing start: the message, the file gone, the window closed by its timer.
void expectRecovery(ProgramFolder& folder, const QStringList& wrapper = {}) {
    auto process = folder.start(wrapper);
    ASSERT_TRUE(process->waitForFinished(20000)) << "the program did not close itself";
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << "crashed";
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(folder.messages(), kFailureMessage + "\n\f\n");
}

// The start after: a fresh copy, no message, still running after the timer's interval.
void expectCleanStart(ProgramFolder& folder, const QString& db = {},
                      const QStringList& wrapper = {}) {
    folder.clearMessages();
    auto process = folder.start(wrapper);
    EXPECT_FALSE(process->waitForFinished(3500)) << "the program closed by itself";
    EXPECT_EQ(readFile(db.isEmpty() ? folder.db() : db), readFile(ORRINDAL_CARRIED_DATABASE));
    EXPECT_EQ(folder.messages(), "");
    process->kill();
    process->waitForFinished(5000);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The names in a folder, sorted by their bytes.
std::vector<std::string> namesIn(const QByteArray& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool waitUntil(const std::function<bool()>& condition, int ms) {
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(50))
        if (condition()) return true;
    return condition();
}

// A small tmpfs mounted for the test's life; needs root.
class SmallDisk {
  public:
    SmallDisk(const QString& path, qint64 bytes) : path_(path) {
        QDir().mkpath(path_);
        mounted_ = ::geteuid() == 0 &&
                   QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(bytes),
                                               "tmpfs", path_}) == 0;
    }
    ~SmallDisk() {
        if (mounted_) QProcess::execute("umount", {"-l", path_});
    }
    bool mounted() const { return mounted_; }

  private:
    QString path_;
    bool mounted_ = false;
};

} // namespace

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsReplacedByAFreshCopy) {
    QByteArray bytes = validDatabase();
    GetParam().apply(bytes);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ProgramFolder folder;
    writeFile(folder.db(), bytes);
    expectRecovery(folder);
    EXPECT_FALSE(QFile::exists(folder.db()));
    expectCleanStart(folder);
}

INSTANTIATE_TEST_SUITE_P(DamageMatrix, DamagedFile, ::testing::ValuesIn(damage::damages()),
                         [](const ::testing::TestParamInfo<Damage>& testInfo) {
                             std::string name;
                             for (const char* c = testInfo.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             return name;
                         });

TEST(DamageMatrix, AFolderNamedDataMdbFailsEveryStartWithoutHarm) {
    ProgramFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.db() + "/inside"));
    expectRecovery(folder);
    folder.clearMessages();
    expectRecovery(folder); // the folder cannot be deleted as a file: every start fails alike
    EXPECT_TRUE(QFileInfo(folder.db() + "/inside").isDir());
}

TEST(DamageMatrix, AnUnreadableFileIsReplaced) {
    if (::geteuid() != 0 || QProcess::execute("setpriv", {"--version"}) != 0)
        GTEST_SKIP() << "needs root to run the program as another user (setpriv)";
    ProgramFolder folder;
    folder.setWritableByAll();
    QFile::setPermissions(folder.dir_.path(), QFileDevice::Permissions(0x7777));
    writeFile(folder.db(), validDatabase());
    ASSERT_TRUE(QFile::setPermissions(folder.db(), QFileDevice::Permissions()));
    expectRecovery(folder, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    EXPECT_FALSE(QFile::exists(folder.db()));
}

// Something other than a file at data.mdb: the start fails without waiting on it or
// writing through it, the recovery removes it, and the next start writes a fresh copy.
TEST(DamageMatrix, NoFileAtTheDatabasePathIsRemoved) {
    const struct {
        const char* name;
        std::function<void(ProgramFolder&)> make;
    } cases[] = {
        {"a FIFO", [](ProgramFolder& f) { ::mkfifo(QFile::encodeName(f.db()).constData(), 0600); }},
        {"a link to a device", [](ProgramFolder& f) { QFile::link("/dev/null", f.db()); }},
        {"a link to a FIFO elsewhere",
         [](ProgramFolder& f) {
             ::mkfifo(QFile::encodeName(f.outside("fifo")).constData(), 0600);
             QFile::link(f.outside("fifo"), f.db());
         }},
        {"a link to nowhere", [](ProgramFolder& f) { QFile::link(f.outside("created"), f.db()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        c.make(folder);
        expectRecovery(folder);
        EXPECT_FALSE(QFileInfo(folder.db()).exists() || QFileInfo(folder.db()).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(folder.outside("created")));
        expectCleanStart(folder);
    }
}

// A file far larger than the format allows is damage, found before it is read.
TEST(DamageMatrix, AFileLargerThanAJetDatabaseCanBeIsReplaced) {
    ProgramFolder folder;
    {
        QFile file(folder.db());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(validDatabase());
        if (!file.resize(qint64(3) << 30)) GTEST_SKIP() << "no sparse 3 GiB file here";
    }
    expectRecovery(folder);
    EXPECT_FALSE(QFile::exists(folder.db()));
}

// Starts at once in a folder without data.mdb: each sees no file or a whole one.
TEST(DamageMatrix, TwoStartsAtOnceBothWork) {
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        ProgramFolder folder;
        auto first = folder.start();
        auto second = folder.start();
        EXPECT_FALSE(first->waitForFinished(3500)) << "the first start closed by itself";
        EXPECT_FALSE(second->waitForFinished(100)) << "the second start closed by itself";
        EXPECT_EQ(folder.messages(), "");
        EXPECT_EQ(readFile(folder.db()), readFile(ORRINDAL_CARRIED_DATABASE));
        EXPECT_EQ(QDir(folder.path("")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"data.mdb", "orrindal"})); // no temporary file left over
        for (auto* p : {first.get(), second.get()}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

// Folder names that are no valid UTF-8, or that look like connection-string syntax.
TEST(DamageMatrix, OddFolderNamesWork) {
    for (const QByteArray& name : {QByteArray("a;Mode=Read"), QByteArray(";Data Source=x"),
                                   QByteArray("\"quoted\" 'both'")}) {
        SCOPED_TRACE(name.toStdString());
        ProgramFolder folder(name);
        expectCleanStart(folder);
    }
    // 解梦 in GBK bytes: the folder cannot be named as text, so the program keeps its files
    // in the per-user data folder and writes nothing anywhere else.
    const bool rootHadThem = QFileInfo::exists("/data.mdb") || QFileInfo::exists("/Temp");
    ProgramFolder folder("\xBD\xE2\xC3\xCE");
    expectCleanStart(folder, folder.dataHome() + "/orrindal/data.mdb");
    std::vector<std::string> inProgramFolder;
    for (const auto& entry : std::filesystem::directory_iterator(folder.folder_.toStdString()))
        inProgramFolder.push_back(entry.path().filename().string());
    EXPECT_EQ(inProgramFolder, std::vector<std::string>{"orrindal"});
    if (!rootHadThem) {
        EXPECT_FALSE(QFileInfo::exists("/data.mdb") || QFileInfo::exists("/Temp"));
    }
}

// A start killed while it wrote data.mdb leaves a temporary as large as the file. The next
// start removes it; a temporary that a running start holds while it writes stays, and so
// do names that are not its temporaries' and links.
TEST(DamageMatrix, AKilledStartsLeftoverTemporaryIsRemoved) {
    ProgramFolder folder;
    const QByteArray carried = readFile(ORRINDAL_CARRIED_DATABASE);
    writeFile(folder.path("data.mdb.k1LLed"), carried);
    writeFile(folder.path("data.mdb.Wr1tng"), carried.left(4096));
    writeFile(folder.path("data.mdb.bak"), "keep");
    writeFile(folder.outside("target"), "keep");
    ASSERT_TRUE(QFile::link(folder.outside("target"), folder.path("data.mdb.L1nked")));
    const int held =
        ::open(QFile::encodeName(folder.path("data.mdb.Wr1tng")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    expectCleanStart(folder);
    ::close(held);
    EXPECT_EQ(namesIn(folder.folder_),
              (std::vector<std::string>{"data.mdb", "data.mdb.L1nked", "data.mdb.Wr1tng",
                                        "data.mdb.bak", "orrindal"}));
    EXPECT_EQ(readFile(folder.outside("target")), "keep");
}

// On a disk with room for one copy and a half, a leftover would fail every start.
TEST(DamageMatrix, ALeftoverOnASmallDiskFailsNoStart) {
    ProgramFolder folder("\xBD\xE2\xC3\xCE"); // not UTF-8: the data go to the per-user folder
    const QString data = folder.dataHome() + "/orrindal";
    const QByteArray carried = readFile(ORRINDAL_CARRIED_DATABASE);
    SmallDisk disk(data, (carried.size() * 3 / 2 + 4095) / 4096 * 4096);
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    writeFile(data + "/data.mdb.k1LLed", carried);
    expectCleanStart(folder, data + "/data.mdb");
    EXPECT_EQ(namesIn(QFile::encodeName(data)), std::vector<std::string>{"data.mdb"});
}

// Where rename fails, data.mdb is written in place, created exclusively.
TEST(DamageMatrix, AFileSystemThatCannotRenameStillGetsItsDatabase) {
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a"), "x");
        EXPECT_NE(QProcess::execute(ORRINDAL_RENAME_FAILS,
                                    {"EPERM", "/bin/mv", dir.filePath("a"), dir.filePath("b")}),
                  0);
        EXPECT_TRUE(QFile::exists(dir.filePath("a"))) << "the filter let a rename through";
    }
    for (const char* error : {"EXDEV", "EPERM", "ENOSYS"}) {
        SCOPED_TRACE(error);
        ProgramFolder folder;
        expectCleanStart(folder, {}, {ORRINDAL_RENAME_FAILS, error});
        EXPECT_EQ(namesIn(folder.folder_), (std::vector<std::string>{"data.mdb", "orrindal"}));
    }
}

// A program folder whose path leaves room for data.mdb but not for the temporaries of
// the program's files: the per-user folder is used.
TEST(DamageMatrix, AProgramFolderWithoutRoomForItsNamesGivesWayToTheUsersFolder) {
    const qsizetype base = QFile::encodeName(QTemporaryDir().path()).size() + 1;
    const qsizetype wanted = PATH_MAX - 13; // "/data.mdb" fits, "/data.mdb.XXXXXX" does not
    QByteArray name;
    while (wanted - base - name.size() > 200)
        name += QByteArray(199, 'd') + '/';
    name += QByteArray(wanted - base - name.size(), 'e');
    ProgramFolder folder(name);
    ASSERT_EQ(folder.folder_.size(), wanted);
    expectCleanStart(folder, folder.dataHome() + "/orrindal/data.mdb");
    EXPECT_EQ(namesIn(folder.folder_), std::vector<std::string>{"orrindal"});
}

// The signals of a logout, a closed terminal and Ctrl+C end the program as its close
// button does: the page folder goes.
TEST(DamageMatrix, TerminationSignalsEndTheProgramAsClosingDoes) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sigdescr_np(signal));
        ProgramFolder folder;
        ASSERT_TRUE(QDir().mkpath(folder.path("Temp")));
        writeFile(folder.path("Temp/123.htm"), "a page of an earlier run");
        auto process = folder.start();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.db()); }, 20000));
        ::kill(static_cast<pid_t>(process->processId()), signal);
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(folder.path("Temp")));
        EXPECT_EQ(folder.messages(), "");
    }
}

// A virtual X server for the program, and xdotool to work its window as a user would.
class VirtualDesktop {
  public:
    VirtualDesktop() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        xvfb_.start("Xvfb",
                    {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!xvfb_.waitForReadyRead(20000)) return;
        display_ = ":" + QString::fromLatin1(xvfb_.readAllStandardOutput()).trimmed();
    }
    ~VirtualDesktop() { stop(); }
    void stop() {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }
    bool available() const { return !display_.isEmpty(); }
    QProcessEnvironment environment() const {
        QProcessEnvironment x;
        x.insert("QT_QPA_PLATFORM", "xcb");
        x.insert("DISPLAY", display_);
        x.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); // no bus started for us
        return x;
    }
    QString xdotool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        tool.setProcessEnvironment(env);
        tool.start("xdotool", arguments);
        tool.waitForFinished(20000);
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }
    QString programWindow() const {
        return xdotool({"search", "--sync", "--onlyvisible", "--name", "^Orrindal "})
            .section('\n', 0, 0);
    }

  private:
    QProcess xvfb_;
    QString display_;
};

// The same with an article shown, clicked as a user would; and the X server ending under
// the program, which Qt answers with exit(), removes the pages too.
TEST(DamageMatrix, SigtermOrTheXServersEndWithAnArticleShownRemovesItsPage) {
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "the X server ended");
        VirtualDesktop desktop;
        if (!desktop.available()) GTEST_SKIP() << "needs Xvfb and xdotool";
        ProgramFolder folder;
        auto process = folder.start({}, desktop.environment());
        const QString window = desktop.programWindow();
        ASSERT_FALSE(window.isEmpty());
        const auto pages = [&] {
            return QDir(folder.path("Temp")).entryList({"*.htm"}, QDir::Files);
        };
        // The first title of the list.
        ASSERT_TRUE(waitUntil(
            [&] {
                desktop.xdotool({"mousemove", "--window", window, "60", "236", "click", "1"});
                return waitUntil([&] { return !pages().isEmpty(); }, 1000);
            },
            15000))
            << "no page shown";
        if (signal)
            ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        else
            desktop.stop();
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << "killed";
        if (signal) {
            EXPECT_EQ(process->exitCode(), 0);
        }
        EXPECT_FALSE(QFileInfo::exists(folder.path("Temp")));
    }
}

// Titles stored as memos are read as the list paints them. With data.mdb cut short while
// the window is open, scrolling the list reports the failure once and shows empty cells;
// the program goes on.
TEST(DamageMatrix, MemoTitlesCutShortWhileShownAreReportedOnce) {
    VirtualDesktop desktop;
    if (!desktop.available()) GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramFolder folder;
    writeFile(folder.db(), damage::memoTitlesDatabase());
    auto process = folder.start({}, desktop.environment());
    const QString window = desktop.programWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(QFile::resize(folder.db(), 2 * damage::kPage));
    for (int step = 0; step < 10; ++step) {
        desktop.xdotool({"mousemove", "--window", window, "60", "236", "click", "--repeat", "40",
                         "--delay", "5", "5"});
        QThread::msleep(100);
    }
    ASSERT_TRUE(waitUntil([&] { return !folder.messages().isEmpty(); }, 10000)) << "no message";
    QThread::msleep(500); // time for a second report, should there be one
    const QString messages = folder.messages();
    EXPECT_EQ(messages.count("\n\f\n"), 1) << messages.toStdString();
    EXPECT_FALSE(messages.startsWith(kFailureMessage)) << "treated as a failed start";
    EXPECT_EQ(process->state(), QProcess::Running) << "the program ended";
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << "crashed";
}
