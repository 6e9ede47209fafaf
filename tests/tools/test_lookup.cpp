// orrindal-lookup run as a user runs it: output, messages and exit codes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/tools/ToolFixture.h"

using namespace tooltest;

namespace {

const QString kLookup = LOOKUP_EXE;

// GoogleTest builds a new object for each test, so the folder, database and environment are not
// shared, and a file one test leaves cannot upset the next.
class Lookup : public ::testing::Test {
  protected:
    // A failed ASSERT here is fatal, and GoogleTest then leaves out the test's body.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        database = home.filePath("fixture.mdb");
        writeFixture(database, fixtureRows());
        // No settings of the user's, and a home to see that nothing is written there.
        environment = QProcessEnvironment::systemEnvironment();
        // These folders are named but not created, so one that turns up later was made by the
        // program, unless the test made it, as the key test does with config.
        environment.insert("HOME", home.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        // The tests compare Chinese text byte for byte, so the program has to write UTF-8 even
        // under the plain C locale.
        environment.insert("LC_ALL", "C");
    }

    // The --database pair goes in front because a "--" in args ends the options: {"--", "-a"}
    // becomes --database, path, --, -a. With fixture false the program has to find its own
    // dictionary.
    Outcome lookup(QStringList args, bool fixture = true) {
        if (fixture) args = QStringList{"--database", database} + args;
        return run(kLookup, args, environment);
    }

    QTemporaryDir home;
    QString database;
    QProcessEnvironment environment;
};

// What the program prints for one article: title, empty line, paragraphs, line break. The text is
// the plain one, so the <心事> of 大雪 is expected with its angle brackets though it is stored
// escaped.
QByteArray block(const Row& row) {
    return QByteArray::fromStdString(row.title + "\n\n" + plainText(row) + "\n");
}

// The rows are static because a reference to one of them is returned; a local vector would be gone
// by then. An unknown title throws, so a misspelt one cannot pass for a row.
const Row& row(const std::string& title) {
    static const auto rows = fixtureRows();
    for (const Row& r : rows)
        if (r.title == title) return r;
    throw std::runtime_error("no fixture row " + title);
}

} // namespace

// Exit code 0 means something was found, even by falling back on a related title; 1 means nothing
// was; 2 means the call was wrong. Counts and hints go to stderr, so stdout holds just titles or
// articles. Several matches keep the fixture's row order, not that of the ids: 蛇 (2147483647)
// comes before 白蛇 (-2147483647).
TEST_F(Lookup, AnswersEachKindOfKeyword) {
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray out;
        const char* err; // a part of stderr; "" for an empty stderr
    } cases[] = {
        {"one match prints the article", {"梦见大雪"}, 0, block(row("大雪")), ""},
        {"several print the titles", {"蛇"}, 0, "蛇\n白蛇\n被蛇咬\n", "找到 3 条"},
        {"words are joined with spaces, which the filler rule drops",
         {"梦见", "被", "蛇咬"},
         0,
         block(row("被蛇咬")),
         ""},
        {"--exact takes the one title", {"--exact", "梦见蛇"}, 0, block(row("蛇")), ""},
        {"--list prints one title alone", {"--list", "大雪"}, 0, "大雪\n", ""},
        {"--all prints every article",
         {"-a", "蛇"},
         0,
         block(row("蛇")) + "\n" + block(row("白蛇")) + "\n" + block(row("被蛇咬")),
         ""},
        {"a phrase falls back on the title it holds",
         {"梦见下大雪是什么意思"},
         0,
         block(row("大雪")),
         "没有标题包含“下大雪是什么意思”；相关的标题：大雪"},
        {"held titles come longest first, then in the keyword's order",
         {"做梦梦到白蛇和大雪"},
         0,
         "白蛇\n大雪\n蛇\n",
         "相关的标题：白蛇、大雪、蛇"},
        {"nothing found", {"飞机"}, 1, "", "没有找到与“飞机”相关的解梦"},
        {"--exact finds no near title", {"-x", "雪"}, 1, "", "没有标题是“雪”的解梦"},
        {"an option-like keyword after --", {"--", "-a"}, 0, block(row("-a号楼")), ""},
        {"quotes and a backslash are plain characters",
         {"走\\吧"},
         0,
         block(row("他说\"走\\吧\"")),
         ""},
        {"filler only", {"周公解梦", " "}, 2, "", "什么也不剩"},
        {"an empty keyword", {""}, 2, "", "关键词是空的"},
        {"no keyword", {}, 2, "", "缺少要查的关键词"},
        {"an option alone is no keyword", {"-a"}, 2, "", "缺少要查的关键词"},
        {"an unknown option", {"--bogus", "蛇"}, 2, "", "未知的选项：--bogus"},
        {"two output forms", {"--list", "--json", "蛇"}, 2, "", "只能选一个"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = lookup(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        // An empty err demands a silent stderr, since looking for an empty part would succeed on
        // whatever was printed.
        if (*c.err) {
            EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err, QByteArray());
        }
    }
}

TEST_F(Lookup, InvalidUtf8IsAUsageError) {
    // Raw bytes: QProcess would pass its arguments on as UTF-8.
    const QString out = home.filePath("out"), err = home.filePath("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run again in each child, so O_TRUNC empties both files per keyword and no
    // message of an earlier run can satisfy the checks.
    posix_spawn_file_actions_addopen(&actions, 1, out.toUtf8().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.toUtf8().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The second keyword is the first two of the three bytes of 蛇 (E8 9B 87).
    for (const char* keyword : {"\xff\xfe", "\xe8\x9b", "\xed\xa0\x80"}) { // cut, surrogate
        SCOPED_TRACE(keyword);
        // argv wants writable char pointers, so the arguments are copied into strings, which must
        // live until the spawn has returned.
        std::string program = kLookup.toStdString(), databaseArg = database.toStdString();
        std::string option = "--database", word = keyword, ends = "--";
        char* argv[] = {program.data(), option.data(), databaseArg.data(),
                        ends.data(),    word.data(),   nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
        int status = 0;
        // Waiting comes before reading: the output is complete only once the child has ended.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        QFile errFile(err), outFile(out);
        ASSERT_TRUE(errFile.open(QIODevice::ReadOnly) && outFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(errFile.readAll().contains("不是有效的 UTF-8"));
        EXPECT_TRUE(outFile.readAll().isEmpty());
    }
    posix_spawn_file_actions_destroy(&actions);
}

TEST_F(Lookup, JsonCarriesEveryFieldOfEveryMatch) {
    // Three matches, one with quotes and a backslash to escape, and two rows sharing one body (掉牙,
    // 牙齿脱落). None holds a filler phrase, so the plain contains() below picks the same rows as the
    // program.
    for (const QString keyword : {"蛇", "走\\吧", "牙"}) {
        SCOPED_TRACE(keyword.toStdString());
        const Outcome r = lookup({"--json", keyword});
        ASSERT_EQ(r.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        ASSERT_TRUE(doc.isArray());
        int seen = 0;
        for (const Row& expected : fixtureRows()) {
            if (!QString::fromStdString(expected.title).contains(keyword)) continue;
            // Guards the index on the next line; the comparison after the loop catches surplus
            // objects.
            ASSERT_LT(seen, doc.array().size());
            const QJsonObject o = doc.array()[seen++].toObject();
            // keys() comes sorted, hence this order; an extra field fails too.
            EXPECT_EQ(o.keys(), (QStringList{"id", "text", "title"}));
            // toInteger() gives 0 for a string, so the id must be a JSON number.
            EXPECT_EQ(o["id"].toInteger(), expected.id);
            EXPECT_EQ(o["title"].toString().toStdString(), expected.title);
            EXPECT_EQ(o["text"].toString().toStdString(), plainText(expected));
        }
        EXPECT_EQ(seen, doc.array().size());
    }
}

TEST_F(Lookup, HelpAndVersion) {
    const Outcome version = lookup({"--version"}, false);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "orrindal-lookup 1.2.2013119\n");
    const Outcome help = lookup({"-h"}, false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("用法：orrindal-lookup")) << help.out.toStdString();
}

TEST_F(Lookup, ReadsTheArticleKeyFromTheWindowsSettings) {
    const QString other = home.filePath("other-key.mdb");
    // The key holds ; and =, which have a meaning of their own in INI files, so the value must be
    // read whole: cut at the ; it would be k3y, a wrong key.
    writeFixture(other, fixtureRows(), "k3y;=x");
    QDir().mkpath(home.filePath("config/orrindal"));
    QFile ini(home.filePath("config/orrindal/orrindal.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Viewer]\nArticleKey=k3y;=x\n");
    ini.close();
    // run() is called directly because lookup() would name the fixture's database.
    EXPECT_EQ(run(kLookup, {"--database", other, "大雪"}, environment).out, block(row("大雪")));
    // The carried key no longer fits that file's bodies.
    ini.remove();
    // Garbled text and an error message both count here; what matters is that the article appears
    // only with the setting in place.
    EXPECT_NE(run(kLookup, {"--database", other, "大雪"}, environment).out, block(row("大雪")));
}

TEST_F(Lookup, ReadsTheCarriedDictionaryAndWritesNothing) {
    const QString besides = QFileInfo(kLookup).absolutePath();
    const Outcome r = lookup({"梦见蛇"}, false);
    EXPECT_EQ(r.exitCode, 0);
    // Looks for a whole line, so a longer title such as 白蛇 does not count.
    EXPECT_TRUE(r.out.split('\n').contains("蛇")) << r.out.toStdString();
    const Outcome one = lookup({"--exact", "蛇"}, false);
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.out.startsWith("蛇\n\n")) << one.out.toStdString();
    EXPECT_FALSE(one.out.contains('<'));

    EXPECT_FALSE(QFileInfo::exists(besides + "/data.mdb"));
    EXPECT_FALSE(QFileInfo::exists(besides + "/Temp"));
    // Hidden is needed to see dot files, the usual form of settings and caches in a home folder.
    QDirIterator written(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    QStringList entries;
    while (written.hasNext())
        entries << written.next();
    // The one entry is the database SetUp wrote.
    EXPECT_EQ(entries, QStringList{home.filePath("fixture.mdb")});
}

TEST_F(Lookup, ADamagedDatabaseIsAnError) {
    QFile damaged(home.filePath("damaged.mdb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // As long as one database page, so the size alone does not give the damage away.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    const Outcome r = run(kLookup, {"--database", damaged.fileName(), "蛇"}, environment);
    // The code is 2 and not 1, so a script can tell an unreadable dictionary from a keyword
    // without matches.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("无法读取词典")) << r.err.toStdString();
}
