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

#include "jet4.h"

namespace {

const QString kFailureMessage =
    QStringLiteral("程序发生未知错误(请确认数据库的完整性),"
                   "请联系客服！\r\n系统将自行恢复原始数据库,请重新运行程序.");
constexpr int kPage = 4096;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A valid database with short, single-row and chained memos.
QByteArray validDatabase() {
    std::vector<jet4::ArticleRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(
            {i * 7919 - 100000, "标题" + std::to_string(i), std::string(48 + i * 16, 'A')});
    rows.push_back({1, "单行备注", std::string(2000, 'B')}); // one LVAL row: 4,000 bytes
    rows.push_back({2, "链式备注", std::string(9000, 'C')}); // chained: 18,000 bytes of UCS-2
    const auto bytes = jet4::writeArticleDatabase(rows, 7);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::uint32_t u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}
void putU32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// Start of row r on page p, from the page's offset table.
qsizetype rowStart(const QByteArray& b, std::uint32_t page, int row) {
    const qsizetype at = qsizetype(page) * kPage + 14 + 2 * row;
    return qsizetype(page) * kPage +
           ((static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8) &
            0x1FFF);
}

QList<std::uint32_t> pagesWhere(const QByteArray& b, const std::function<bool(qsizetype)>& test) {
    QList<std::uint32_t> pages;
    for (qsizetype p = 1; p * kPage < b.size(); ++p)
        if (test(p * kPage)) pages << static_cast<std::uint32_t>(p);
    return pages;
}

void zeroPage(QByteArray& b, std::uint32_t page) {
    b.replace(qsizetype(page) * kPage, kPage, QByteArray(kPage, '\0'));
}

struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
};
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

std::vector<Damage> damages() {
    const auto articleTdef = [](const QByteArray& b) {
        auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(b.begin(), b.end()));
        return db.table("Article").definitionPage();
    };
    const auto articleDataPage = [](const QByteArray& b) {
        auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(b.begin(), b.end()));
        return db.table("Article").dataPages().front();
    };
    const auto renameColumn = [](QByteArray& b) {
        // 内容 (U+5185 U+5BB9) becomes 内客 in the table definition.
        b.replace(QByteArray("\x85\x51\xB9\x5B", 4), QByteArray("\x85\x51\xA2\x5B", 4));
    };
    return {
        {"zero bytes", [](QByteArray& b) { b.clear(); }},
        {"truncated to one page", [](QByteArray& b) { b.truncate(kPage); }},
        {"truncated to three pages", [](QByteArray& b) { b.truncate(3 * kPage); }},
        {"truncated at half", [](QByteArray& b) { b.truncate(b.size() / kPage / 2 * kPage); }},
        {"last page cut off", [](QByteArray& b) { b.truncate(b.size() - kPage); }},
        {"random bytes",
         [](QByteArray& b) {
             std::mt19937 rng(5);
             for (auto& c : b)
                 c = static_cast<char>(rng());
         }},
        {"page 0 zeroed", [](QByteArray& b) { zeroPage(b, 0); }},
        {"catalog definition zeroed", [](QByteArray& b) { zeroPage(b, 2); }},
        {"Article definition zeroed", [&](QByteArray& b) { zeroPage(b, articleTdef(b)); }},
        {"Article data page zeroed", [&](QByteArray& b) { zeroPage(b, articleDataPage(b)); }},
        {"memo pages zeroed",
         [](QByteArray& b) {
             for (auto p : pagesWhere(b, [&](qsizetype at) { return b.mid(at + 4, 4) == "LVAL"; }))
                 zeroPage(b, p);
         }},
        {"usage map page zeroed",
         [&](QByteArray& b) {
             zeroPage(b, u32(b, qsizetype(articleTdef(b)) * kPage + 0x37) >> 8);
         }},
        {"bit flips in page 0", [](QByteArray& b) { b[0] = static_cast<char>(b[0] ^ 0x41); }},
        {"catalog rows flagged deleted",
         [](QByteArray& b) {
             for (auto p :
                  pagesWhere(b, [&](qsizetype at) { return b[at] == 1 && u32(b, at + 4) == 2; })) {
                 const qsizetype page = qsizetype(p) * kPage;
                 const int rows = static_cast<std::uint8_t>(b[page + 12]) |
                                  static_cast<std::uint8_t>(b[page + 13]) << 8;
                 for (int r = 0; r < rows; ++r)
                     b[page + 15 + 2 * r] = static_cast<char>(b[page + 15 + 2 * r] | 0xC0);
             }
         }},
        {"wrong version byte", [](QByteArray& b) { b[0x14] = 0x07; }},
        {"another table only",
         [](QByteArray& b) {
             b.replace(QByteArray("Article"), QByteArray("Artikel"));
             b.replace(QByteArray("A\0r\0t\0i\0c\0l\0e\0", 14),
                       QByteArray("A\0r\0t\0i\0k\0e\0l\0", 14));
         }},
        {"missing column", renameColumn},
        {"column of another type",
         [&](QByteArray& b) {
             // The third column descriptor (内容) says LONG instead of MEMO.
             const qsizetype tdef = qsizetype(articleTdef(b)) * kPage;
             const int realIndexes = static_cast<int>(u32(b, tdef + 0x33));
             const qsizetype columns = tdef + 0x3F + 12 * realIndexes;
             ASSERT_EQ(b[columns + 2 * 25], '\x0C');
             b[columns + 2 * 25] = 0x04;
         }},
        {"memo length far past the file",
         [](QByteArray& b) {
             const qsizetype at = b.indexOf(QByteArray("\xA0\x0F\x00\x40", 4));
             ASSERT_GE(at, 0);
             b[at] = b[at + 1] = b[at + 2] = '\xFF';
         }},
        {"looping memo chain",
         [](QByteArray& b) {
             const qsizetype header = b.indexOf(QByteArray("\x50\x46\x00\x00", 4));
             ASSERT_GE(header, 0);
             const std::uint32_t first = u32(b, header + 4);
             const std::uint32_t second = u32(b, rowStart(b, first >> 8, first & 0xFF));
             ASSERT_NE(second, 0u);
             putU32(b, rowStart(b, second >> 8, second & 0xFF), first);
         }},
    };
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

INSTANTIATE_TEST_SUITE_P(DamageMatrix, DamagedFile, ::testing::ValuesIn(damages()),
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
