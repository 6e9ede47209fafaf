// The real program binary started on damaged or foreign data.mdb files: each start must
// end in the failure message, the file deleted and the window closed by itself, never a
// crash or a hang; the start after it must work with a fresh copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Damage.h"
#include "jet4.h"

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
        ::mkdir(folder_.constData(), 0755);
        QFile::copy(ORRINDAL_BINARY, dir_.path() + "/orrindal-copy");
        ::rename(QFile::encodeName(dir_.path() + "/orrindal-copy").constData(),
                 (folder_ + "/orrindal").constData());
        ::symlink((folder_ + "/orrindal").constData(),
                  QFile::encodeName(dir_.path() + "/start").constData());
    }
    // Paths inside the program's folder, for folder names that are valid UTF-8.
    QString path(const QString& name) const { return QFile::decodeName(folder_) + "/" + name; }
    QString db() const { return path("data.mdb"); }
    QString outside(const QString& name) const { return dir_.path() + "/" + name; }
    QString dataHome() const { return outside("data-home"); }

    // Starts the program; returns it running, its messages going to messages.txt.
    std::unique_ptr<QProcess> start(const QStringList& wrapper = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORRINDAL_MESSAGE_LOG", outside("messages.txt"));
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", outside("config-home"));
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
void expectCleanStart(ProgramFolder& folder, const QString& db = {}) {
    folder.clearMessages();
    auto process = folder.start();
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
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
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
