// The StarDict edition: the writer against the format's rules, the edition the build
// made, and a real client (sdcv) reading it, compared byte for byte with the lookup.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cstring>
#include <map>
#include <set>

#include "tests/tools/ToolFixture.h"
#include "tools/stardict/StarDict.h"

using namespace tooltest;

namespace {

struct IdxRecord {
    std::string word;
    std::uint32_t offset, size;
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// Reads .idx or .syn records: a NUL-ended word, then one or two big-endian numbers.
std::vector<IdxRecord> readRecords(const std::string& bytes, int numbers) {
    std::vector<IdxRecord> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t nul = bytes.find('\0', at);
        if (nul == std::string::npos) throw std::runtime_error("a word without its NUL");
        IdxRecord r{bytes.substr(at, nul - at), bigEndian32(bytes, nul + 1),
                    numbers == 2 ? bigEndian32(bytes, nul + 5) : 0};
        records.push_back(r);
        at = nul + 1 + 4 * numbers;
    }
    return records;
}

std::map<std::string, std::string> readIfo(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at), eq = text.find('=', at);
        values[text.substr(at, eq - at)] = text.substr(eq + 1, end - eq - 1);
        at = end + 1;
    }
    return values;
}

// Checks the files against each other and the format; returns the .idx records.
std::vector<IdxRecord> checkFormat(const stardict::Files& f) {
    EXPECT_EQ(f.ifo.rfind("StarDict's dict ifo file\nversion=2.4.2\n", 0), 0u) << f.ifo;
    const auto ifo = readIfo(f.ifo);
    auto idx = readRecords(f.idx, 2);
    EXPECT_EQ(ifo.at("wordcount"), std::to_string(idx.size()));
    EXPECT_EQ(ifo.at("idxfilesize"), std::to_string(f.idx.size()));
    EXPECT_EQ(ifo.at("sametypesequence"), "m");
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < idx.size(); ++i) {
        if (i) {
            EXPECT_LT(stardict::Compare(idx[i - 1].word, idx[i].word), 1) << idx[i].word;
        }
        EXPECT_EQ(idx[i].offset, next) << idx[i].word; // laid out in index order, no gaps
        next = idx[i].offset + idx[i].size;
    }
    EXPECT_EQ(next, f.dict.size());
    const auto syn = readRecords(f.syn, 1);
    if (syn.empty()) {
        EXPECT_EQ(ifo.count("synwordcount"), 0u);
    } else {
        EXPECT_EQ(ifo.at("synwordcount"), std::to_string(syn.size()));
    }
    for (std::size_t i = 0; i < syn.size(); ++i) {
        if (i) {
            EXPECT_LT(stardict::Compare(syn[i - 1].word, syn[i].word), 1) << syn[i].word;
        }
        EXPECT_LT(syn[i].offset, idx.size());
    }
    return idx;
}

std::string readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

TEST(StarDict, OrdersWordsAsStarDictDoes) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"apple", "Banana", -1}, // letters without regard to case
        {"ABC", "abc", -1},      // equal that way: then byte order, upper case first
        {"abc", "abc", 0},       {"_", "A", -1},  // 'A' compares as 'a' (0x61) above '_' (0x5F)
        {"a", "ab", -1},         {"z", "蛇", -1}, // bytes above 0x7F compare unsigned
        {"白蛇", "蛇", -1},                       // U+767D before U+86C7 in UTF-8 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stardict::Compare(c.a, c.b), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(stardict::Compare(c.b, c.a), -c.sign) << c.b << " " << c.a;
    }
}

TEST(StarDict, GroupsAliasRowsIntoOneEntryWithSynonyms) {
    using A = stardict::Article;
    const auto entries = stardict::GroupArticles({
        A{"掉牙", "<p>x</p>", "x"}, A{"蛇", "<p>s</p>", "s"}, A{"牙齿脱落", "<p>x</p>", "x"},
        A{"掉牙", "<p>x</p>", "x"},                // the same title again adds nothing
        A{"空一", "", ""},                         // empty bodies are nobody's alias
        A{"空二", "", ""}, A{"", "<p>s</p>", "s"}, // no title, no headword
    });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].word, "掉牙");
    EXPECT_EQ(entries[0].synonyms, std::vector<std::string>{"牙齿脱落"});
    EXPECT_EQ(entries[1].word, "蛇");
    EXPECT_TRUE(entries[1].synonyms.empty());
    EXPECT_EQ(entries[2].word, "空一");
    EXPECT_EQ(entries[3].word, "空二");
}

TEST(StarDict, WritesIndexDataAndSynonymsByTheFormatsRules) {
    std::vector<stardict::Entry> entries = {
        {"蛇", "snake text", {"长虫", "Snake"}},
        {"abc", "lower", {}},
        {"ABC", "upper", {}},
        {"_x", "", {}}, // an empty article is still a headword
        {"白蛇", std::string("white\0nul", 9), {"bai she"}},
    };
    const stardict::Files f = stardict::Build(entries, {"书名", "作者", "说明", "m"});
    const auto idx = checkFormat(f);
    std::vector<std::string> words;
    for (const auto& r : idx) {
        words.push_back(r.word);
        // Each word's data is exactly its entry's.
        for (const auto& e : entries)
            if (e.word == r.word) {
                EXPECT_EQ(f.dict.substr(r.offset, r.size), e.data);
            }
    }
    EXPECT_EQ(words, (std::vector<std::string>{"_x", "ABC", "abc", "白蛇", "蛇"}));
    const auto syn = readRecords(f.syn, 1);
    ASSERT_EQ(syn.size(), 3u);
    EXPECT_EQ(syn[0].word, "bai she");
    EXPECT_EQ(idx.at(syn[0].offset).word, "白蛇");
    EXPECT_EQ(syn[1].word, "Snake");
    EXPECT_EQ(idx.at(syn[1].offset).word, "蛇");
    EXPECT_EQ(syn[2].word, "长虫");
    EXPECT_EQ(idx.at(syn[2].offset).word, "蛇");
    EXPECT_EQ(readIfo(f.ifo).at("bookname"), "书名");

    const stardict::Files none = stardict::Build({{"a", "b", {}}}, {"书名", "", "", "m"});
    EXPECT_TRUE(none.syn.empty());
    checkFormat(none);
}

TEST(StarDict, RefusesWhatStarDictCannotHold) {
    for (const std::string& word :
         {std::string(), std::string(256, 'a'), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_THROW(stardict::Build({{word, "x", {}}}, {"书", "", "", "m"}),
                     stardict::FormatError);
        EXPECT_THROW(stardict::Build({{"w", "x", {word}}}, {"书", "", "", "m"}),
                     stardict::FormatError);
    }
    EXPECT_NO_THROW(stardict::Build({{std::string(255, 'a'), "x", {}}}, {"书", "", "", "m"}));
    EXPECT_THROW(stardict::Build({{"w", "x", {}}}, {"书\n名", "", "", "m"}), stardict::FormatError);
}

TEST(StarDict, TheBuildsEditionHoldsEveryArticleOfTheCarriedDatabase) {
    const QString folder = STARDICT_EDITION;
    stardict::Files f;
    f.ifo = readFile(folder + "/orrindal.ifo");
    f.idx = readFile(folder + "/orrindal.idx");
    f.syn = readFile(folder + "/orrindal.syn");
    // The .dict.dz is dictzip's: a gzip member whose header carries the RA field.
    const Outcome unzipped = run(DICTZIP_EXE, {"-d", "-c", folder + "/orrindal.dict.dz"});
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.err.toStdString();
    f.dict = unzipped.out.toStdString();
    const std::string dz = readFile(folder + "/orrindal.dict.dz");
    ASSERT_GT(dz.size(), 16u);
    EXPECT_EQ(dz.substr(0, 3), std::string("\x1f\x8b\x08"));
    EXPECT_TRUE(dz[3] & 0x04) << "no extra field";
    EXPECT_EQ(dz.substr(12, 2), "RA");

    const auto idx = checkFormat(f);
    const auto ifo = readIfo(f.ifo);
    EXPECT_NE(ifo.at("bookname")
                  .find("解梦词典（Orrindal 1.2.2013119，" + std::to_string(idx.size()) + " 篇）"),
              std::string::npos)
        << ifo.at("bookname");
    // Every title of the carried database is a headword or a synonym.
    const Outcome all = run(LOOKUP_EXE, {"--json", "--", "%"});
    ASSERT_EQ(all.exitCode, 0);
    const auto syn = readRecords(f.syn, 1);
    std::set<std::string> words;
    for (const auto& r : idx)
        words.insert(r.word);
    for (const auto& r : syn)
        words.insert(r.word);
    const QJsonArray articles = QJsonDocument::fromJson(all.out).array();
    EXPECT_GT(articles.size(), 1000);
    for (const auto& article : articles) {
        const std::string title = article.toObject().value("title").toString().toStdString();
        EXPECT_TRUE(words.count(title)) << title;
    }
    EXPECT_GT(idx.size(), 1000u);
}

namespace {

// sdcv's answer for one word from its own dictionaries only: the headword it shows (an
// alias's is its article's) and the data after that line and an empty one, without the
// two line breaks sdcv adds.
struct SdcvItem {
    std::string headword, article;
};
SdcvItem sdcv(const QString& dataDir, const QString& word, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CACHE_HOME", home + "/cache");
    environment.insert("LC_ALL", "C.UTF-8");
    QStringList args = {"-n", "-e", "-x", "--data-dir", dataDir};
    if (word.startsWith('-')) args << "--";
    const Outcome r = run(SDCV_EXE, args << word, environment);
    const std::string out = r.out.toStdString();
    // "Found 1 items, ...", "-->" bookname, "-->" headword, "", then the data. Before
    // them a first run names its cache, and sdcv answers for the "--" it keeps as a word.
    const std::size_t found = out.find("Found 1 items");
    std::size_t at = found == std::string::npos ? 0 : found;
    std::vector<std::string> lines;
    for (int i = 0; i < 4 && at != std::string::npos; ++i) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    if (r.exitCode != 0 || lines.size() < 4 || lines[0].rfind("Found 1 items", 0) != 0 ||
        lines[2].rfind("-->", 0) != 0 || !lines[3].empty())
        return {"(sdcv)", out + r.err.toStdString()};
    std::string article = out.substr(at);
    if (article.size() >= 2 && article.compare(article.size() - 2, 2, "\n\n") == 0)
        article.resize(article.size() - 2);
    return {lines[2].substr(3), article};
}

// The lookup's article text for the exact title: its output without the title's lines.
std::string lookupArticle(const QStringList& database, const QString& title) {
    const Outcome r = run(LOOKUP_EXE, database + QStringList{"--exact", "--", title});
    const std::string out = r.out.toStdString(), head = title.toStdString() + "\n\n";
    if (r.exitCode != 0 || out.rfind(head, 0) != 0 || out.back() != '\n')
        return "(lookup: " + out + r.err.toStdString() + ")";
    return out.substr(head.size(), out.size() - head.size() - 1);
}

} // namespace

TEST(StarDictClient, SdcvShowsWhatTheLookupShowsForTitlesAndAliases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString database = dir.filePath("fixture.mdb");
    writeFixture(database, fixtureRows());
    const QString dic = dir.filePath("dic/orrindal");
    const Outcome made = run(STARDICT_EXE, {database, dic});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out, "7 headwords, 1 synonyms\n");
    ASSERT_EQ(run(DICTZIP_EXE, {"-n", dic + "/orrindal.dict"}).exitCode, 0);

    for (const Row& row : fixtureRows()) {
        const QString title = QString::fromStdString(row.title);
        SCOPED_TRACE(row.title);
        const SdcvItem item = sdcv(dir.filePath("dic"), title, dir.path());
        // The alias row shows under its article's title.
        EXPECT_EQ(item.headword, row.title == "牙齿脱落" ? "掉牙" : row.title);
        EXPECT_EQ(item.article, plainText(row));
        EXPECT_EQ(item.article, lookupArticle({"--database", database}, title));
    }
}

TEST(StarDictClient, SdcvReadsTheBuildsEditionAsTheLookupShowsIt) {
    // A copy, so that sdcv's caches stay out of the build.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("dic"));
    for (const char* name : {"orrindal.ifo", "orrindal.idx", "orrindal.syn", "orrindal.dict.dz"})
        QFile::copy(QString(STARDICT_EDITION) + "/" + name, dir.filePath("dic/") + name);
    const auto idx = readRecords(readFile(dir.filePath("dic/orrindal.idx")), 2);
    ASSERT_GT(idx.size(), 100u);
    // A handful of headwords spread over the index, and the synonyms there are.
    QStringList words = {"蛇", "掉牙"};
    for (std::size_t i = 0; i < idx.size(); i += idx.size() / 5)
        words << QString::fromStdString(idx[i].word);
    for (const auto& r : readRecords(readFile(dir.filePath("dic/orrindal.syn")), 1))
        if (words.size() < 12) words << QString::fromStdString(r.word);
    for (const QString& word : words) {
        SCOPED_TRACE(word.toStdString());
        const SdcvItem item = sdcv(dir.filePath("dic"), word, dir.path());
        EXPECT_FALSE(item.article.empty());
        EXPECT_EQ(item.article, lookupArticle({}, word));
    }
}
