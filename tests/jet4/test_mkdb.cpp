// mkdb: the article text format, the stored body, the ids, and the tool end to end.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <set>

#include "cipher/Unit_DESCrypt.h"
#include "tests/jet4/TestSupport.h"
#include "tools/mkdb/ArticleText.h"

using namespace jet4test;

namespace {

// Checks the way from article text to a finished database. parseArticleText() splits a text into
// articles, articleRows() gives each title and alias a row with an id and the stored body, and the
// mkdb program does this for whole files and writes the result. The ArticleText tests call the
// functions directly, while the Mkdb tests run the program through the shell in a temporary folder
// and read its output back with the jet4 reader. Stored bodies are checked by deciphering them and
// comparing the result with the HTML in GBK. Repeatable results depend on the seed, so several
// tests run the same input twice.
struct Parsed {
    std::string title;
    std::vector<std::string> paragraphs;
    // Lets EXPECT_EQ compare whole vectors of articles, including the order of the paragraphs.
    bool operator==(const Parsed&) const = default;
};

// Keeps only title and paragraphs, so aliases do not enter these comparisons; they have a test of
// their own. A TextError passes through to the caller, which the rejection test relies on.
std::vector<Parsed> parse(const std::string& text) {
    std::vector<Parsed> out;
    for (const auto& a : mkdb::parseArticleText(text, "t.txt"))
        out.push_back({a.title, a.paragraphs});
    return out;
}

// Returns the status from the shell, which the tests compare only with 0. The arguments reach the
// shell as they are, so callers put paths in single quotes. All output is discarded, so to see why
// a run failed, repeat the command by hand.
int runMkdb(const std::string& arguments) {
    return std::system(
        (std::string("'") + MKDB_EXE + "' " + arguments + " >/dev/null 2>&1").c_str());
}

} // namespace

TEST(ArticleText, ParsesHeadingsAndParagraphs) {
    // EF BB BF is the UTF-8 byte order mark and E3 80 80 the ideographic space U+3000; neither may
    // end up in a title or paragraph. The limit of 50 counts characters, not bytes: 50 times 水 is
    // 150 bytes of UTF-8 and still fits.
    const struct {
        const char* what;
        std::string text;
        std::vector<Parsed> articles;
    } cases[] = {
        {"two articles",
         "# 蛇\n\n梦见蛇。\n商人梦见蛇。\n\n# 掉牙\n牙。\n",
         {{"蛇", {"梦见蛇。", "商人梦见蛇。"}}, {"掉牙", {"牙。"}}}},
        {"blanks, ideographic spaces and CR LF dropped",
         "\xEF\xBB\xBF  # 考试迟到 \r\n\t\xE3\x80\x80段落一\xE3\x80\x80 \r\n\r\n",
         {{"考试迟到", {"段落一"}}}},
        {"a hash without a space is text", "# 火\n#不是标题\n", {{"火", {"#不是标题"}}}},
        {"no articles at all", "\n \n", {}},
        {"50 characters",
         "# " + repeatUtf8("水", 50) + "\n正文\n",
         {{repeatUtf8("水", 50), {"正文"}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.articles) << c.what;
}

TEST(ArticleText, RejectsWhatCannotBeStored) {
    // A missing body can show at the next heading or only at the end of the text, hence two cases.
    // In the last case C3 opens a two-byte sequence that 28 cannot continue.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"text before the first heading", "正文\n# 蛇\n段落\n"},
        {"a heading without a title", "#  \xE3\x80\x80\n段落\n"},
        {"a title of 51 characters", "# " + repeatUtf8("水", 51) + "\n段落\n"},
        {"an article without a body", "# 蛇\n# 龙\n段落\n"},
        {"the last article without a body", "# 蛇\n段落\n# 龙\n"},
        {"invalid UTF-8", "# \xC3\x28\n段落\n"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(parse(c.text), mkdb::TextError) << c.what;
}

TEST(ArticleText, AliasHeadings) {
    const struct {
        const char* what;
        std::string heading;
        std::string title;
        std::vector<std::string> aliases;
        // Aliases are numbered from 1 without the title, so in 掉牙 | 牙齿掉了 | 牙齿掉了 the repeated one
        // is alias 2. One case also includes the file name and line.
        const char* error; // part of the TextError's text, or null
    } cases[] = {
        {"no alias", "# 掉牙", "掉牙", {}, nullptr},
        {"one alias", "# 掉牙 | 牙齿掉了", "掉牙", {"牙齿掉了"}, nullptr},
        {"several, blanks around the bar optional",
         "# 掉牙|牙齿掉了 \xE3\x80\x80|  掉牙齿",
         "掉牙",
         {"牙齿掉了", "掉牙齿"},
         nullptr},
        {"an alias of 50 characters",
         "# 水 | " + repeatUtf8("水", 50),
         "水",
         {repeatUtf8("水", 50)},
         nullptr},
        {"an empty alias between two", "# 掉牙 |  | 掉牙齿", "", {}, "t.txt:1: alias 1 is empty"},
        {"an empty alias at the end", "# 掉牙 |", "", {}, "alias 1 is empty"},
        {"no title before the bar", "# | 掉牙", "", {}, "the heading has no title"},
        {"an alias equal to the title", "# 掉牙 | 掉牙", "", {}, "repeats the title"},
        {"an alias given twice",
         "# 掉牙 | 牙齿掉了 | 牙齿掉了",
         "",
         {},
         "alias 2 牙齿掉了 is given twice"},
        {"an alias of 51 characters", "# 水 | " + repeatUtf8("水", 51), "", {}, "alias 1 has 51"},
        {"a full-width bar", "# 掉牙 ｜ 牙齿掉了", "", {}, "full-width"},
    };
    for (const auto& c : cases) {
        // Every heading gets a body, as an article without one is an error itself and would hide
        // the result of the heading.
        const std::string text = c.heading + "\n正文\n";
        if (c.error) {
            // EXPECT_THROW would check only the type; the message must be looked at too, to be
            // sure the text was refused for the expected reason.
            try {
                mkdb::parseArticleText(text, "t.txt");
                ADD_FAILURE() << c.what << ": no error";
            } catch (const mkdb::TextError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                    << c.what << ": " << e.what();
            }
            continue;
        }
        const auto articles = mkdb::parseArticleText(text, "t.txt");
        ASSERT_EQ(articles.size(), 1u) << c.what;
        EXPECT_EQ(articles[0].title, c.title) << c.what;
        EXPECT_EQ(articles[0].aliases, c.aliases) << c.what;
    }
}

TEST(ArticleText, OneRowPerTitleEachWithItsArticlesBody) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> titles; // of the rows, in order
        std::vector<int> article;        // the article each row's body is from
    } cases[] = {
        {"no aliases: one row per article", "# 蛇\n蛇。\n# 龙\n龙。\n", {"蛇", "龙"}, {0, 1}},
        {"one alias: after its article's row",
         "# 掉牙 | 牙齿掉了\n牙。\n# 蛇\n蛇。\n",
         {"掉牙", "牙齿掉了", "蛇"},
         {0, 0, 1}},
        {"several",
         "# 蛇\n蛇。\n# 掉牙 | 牙齿掉了 | 掉牙齿\n牙。\n",
         {"蛇", "掉牙", "牙齿掉了", "掉牙齿"},
         {0, 1, 1, 1}},
        // Written as they stand: only mkdb --check refuses these.
        {"an alias that is another article's title",
         "# 蛇 | 龙\n蛇。\n# 龙\n龙。\n",
         {"蛇", "龙", "龙"},
         {0, 0, 1}},
        {"a filler phrase in an alias", "# 蛇 | 梦见蛇\n蛇。\n", {"蛇", "梦见蛇"}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto articles = mkdb::parseArticleText(c.text, "t.txt");
        const auto rows = mkdb::articleRows(articles, 5);
        std::vector<std::string> titles;
        std::set<std::int32_t> ids;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            titles.push_back(rows[i].title.value_or("(null)"));
            ids.insert(rows[i].id);
            // at() throws if there are more rows than the case lists, instead of reading past its
            // end. Too few rows show up in the comparison of the titles below.
            EXPECT_EQ(rows[i].body, mkdb::storedBody(articles[c.article.at(i)])) << c.what << i;
        }
        EXPECT_EQ(titles, c.titles) << c.what;
        // A set drops repeats, so equal sizes mean that no two rows share an id, not even an alias
        // and its article.
        EXPECT_EQ(ids.size(), rows.size()) << c.what;
        EXPECT_EQ(expected(mkdb::articleRows(articles, 5)), expected(rows))
            << c.what << ": not fixed by the seed";
    }
    // Without aliases the ids are those of the articles alone, as before aliases existed.
    const auto plain =
        mkdb::articleRows(mkdb::parseArticleText("# 蛇\n蛇。\n# 龙\n龙。\n", "t"), 9);
    EXPECT_EQ(plain[0].id, mkdb::randomIds(2, 9)[0]);
    EXPECT_EQ(plain[1].id, mkdb::randomIds(2, 9)[1]);
}

TEST(ArticleText, BodyBecomesEscapedHtmlParagraphs) {
    // The ampersand has to be escaped before the angle brackets: in the other order < would first
    // become &lt; and then &amp;lt;. CR LF stands only between paragraphs, so a single one has
    // none.
    EXPECT_EQ(mkdb::bodyHtml({"a & b", "<i>x</i>", "梦"}),
              "<p>a &amp; b</p>\r\n<p>&lt;i&gt;x&lt;/i&gt;</p>\r\n<p>梦</p>");
    EXPECT_EQ(mkdb::bodyHtml({"one"}), "<p>one</p>");
}

TEST(ArticleText, GbkIsCodePage936) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter a is one.
    EXPECT_EQ(mkdb::toGbk("梦a"), "\xC3\xCE"
                                  "a");
    EXPECT_EQ(mkdb::toGbk("·—"), "\xA1\xA4\xA1\xAA");
    EXPECT_EQ(mkdb::toGbk("€"), "\x80"); // the code page 936 extension of GBK
    // A character that the code page lacks must be an error, not a silent question mark in the
    // stored body.
    EXPECT_THROW(mkdb::toGbk("😀"), mkdb::TextError);
}

TEST(ArticleText, StoredBodyDeciphersToTheHtml) {
    const mkdb::Article article{"蛇", {"梦见蛇，财运。", "a<b & c>d"}, 1, {}};
    const std::string hex = mkdb::storedBody(article);
    // DES works on blocks of 8 bytes, and each block is written as 16 hex digits.
    EXPECT_EQ(hex.size() % 16, 0u);
    EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }));
    // This HTML is 49 bytes in GBK, one more than six blocks, so the cipher must fill up a seventh
    // and deciphering must take the filling off again for the two to be equal.
    EXPECT_EQ(DesDecryptHex(hex, "80946"), mkdb::toGbk(mkdb::bodyHtml(article.paragraphs)));
}

TEST(ArticleText, IdsAreDistinctSpreadAndFixedBySeed) {
    const auto ids = mkdb::randomIds(3000, 7);
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), 3000u);
    // With evenly spread signs about 1500 of 3000 are negative, with a standard deviation near 27,
    // so the bounds are wide. The seed is fixed, so the count does not change from run to run.
    const auto negative = std::count_if(ids.begin(), ids.end(), [](auto id) { return id < 0; });
    EXPECT_GT(negative, 1300);
    EXPECT_LT(negative, 1700);
    EXPECT_EQ(mkdb::randomIds(3000, 7), ids);
    EXPECT_NE(mkdb::randomIds(3000, 8), ids);
}

TEST(ArticleText, SyntheticArticlesLookLikeTheShippedOnes) {
    const auto rows = mkdb::syntheticArticles(2954, 1);
    std::size_t digits = 0, longest = 0;
    for (const auto& r : rows) {
        ASSERT_TRUE(r.title && r.body);
        // QString counts UTF-16 units, so a character outside the basic plane would count as two.
        const auto titleLength = QString::fromStdString(*r.title).size();
        EXPECT_GE(titleLength, 1);
        EXPECT_LE(titleLength, 50);
        EXPECT_EQ(r.body->size() % 16, 0u);
        // 32 digits are two cipher blocks, or 16 bytes; the longest body below, 9664 digits, is
        // 604 blocks.
        EXPECT_GE(r.body->size(), 32u);
        longest = std::max(longest, r.body->size());
        digits += r.body->size();
    }
    EXPECT_EQ(longest, 9664u);
    // The mean length in hex digits, rounded down by the integer division; 300 to 560 digits are
    // 150 to 280 bytes of enciphered text.
    EXPECT_GT(digits / rows.size(), 300u);
    EXPECT_LT(digits / rows.size(), 560u);
}

TEST(Mkdb, CompilesFilesInByteOrderOfTheirNames) {
    TempDir dir;
    // Written in the opposite order of their names' bytes: 鬼 (E9 AC BC) after 动 (E5 8A A8).
    std::ofstream(dir.path() / "鬼神.txt") << "# 鬼\n鬼的段落。\n";
    std::ofstream(dir.path() / "动物.txt") << "# 蛇\n蛇的段落。\n\n# 龙\n龙。\n";
    const auto out = dir.path() / "data.mdb";
    // The output comes first, then the texts, here with 鬼神 before 动物. Since 动物 sorts first by its
    // bytes, its two articles must still become rows 0 and 1.
    ASSERT_EQ(runMkdb("'" + out.string() + "' '" + (dir.path() / "鬼神.txt").string() + "' '" +
                      (dir.path() / "动物.txt").string() + "'"),
              0);
    const auto bytes = readFile(out);
    const auto rows = readArticles(jet4::Database::fromBytes(bytes));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "蛇");
    EXPECT_EQ(rows[1].title, "龙");
    EXPECT_EQ(rows[2].title, "鬼");
    EXPECT_EQ(DesDecryptHex(*rows[2].body, "80946"), mkdb::toGbk("<p>鬼的段落。</p>"));
    EXPECT_NE(rows[0].id, rows[1].id);
    // The same texts give the same bytes.
    ASSERT_EQ(runMkdb("'" + out.string() + "' '" + (dir.path() / "动物.txt").string() + "' '" +
                      (dir.path() / "鬼神.txt").string() + "'"),
              0);
    // The second run overwrote the same file with the arguments swapped, and bytes still holds the
    // first result. Equality shows that neither the order of the arguments nor the time of the run
    // gets into the file, and that the seed is fixed when none is given.
    EXPECT_EQ(readFile(out), bytes);
}

TEST(Mkdb, AliasRowsCarryTheirArticlesStoredBody) {
    TempDir dir;
    std::ofstream(dir.path() / "身体.txt")
        << "# 掉牙 | 牙齿掉了 | 掉牙齿\n掉牙的段落。\n第二段 & <b>。\n\n# 蛇\n蛇的段落。\n";
    const auto out = dir.path() / "data.mdb";
    ASSERT_EQ(runMkdb("'" + out.string() + "' '" + (dir.path() / "身体.txt").string() + "'"), 0);
    const auto rows = readArticles(jet4::Database::fromBytes(readFile(out)));
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> titles;
    std::set<std::int32_t> ids;
    for (const auto& r : rows) {
        titles.push_back(r.title.value_or("(null)"));
        ASSERT_TRUE(r.id);
        ids.insert(*r.id);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"掉牙", "牙齿掉了", "掉牙齿", "蛇"}));
    EXPECT_EQ(ids.size(), 4u);
    // Row 0 is dereferenced below, and a missing body in row 3 would pass the last comparison for
    // the wrong reason. Rows 1 and 2 need no check, as they are compared as optionals with a body
    // known to exist.
    ASSERT_TRUE(rows[0].body && rows[3].body);
    EXPECT_EQ(DesDecryptHex(*rows[0].body, "80946"),
              mkdb::toGbk("<p>掉牙的段落。</p>\r\n<p>第二段 &amp; &lt;b&gt;。</p>"));
    EXPECT_EQ(rows[1].body, rows[0].body);
    EXPECT_EQ(rows[2].body, rows[0].body);
    EXPECT_NE(rows[3].body, rows[0].body);
}

TEST(Mkdb, NoFilesGiveAnEmptyTableAndBadTextsNoFile) {
    TempDir dir;
    const auto out = dir.path() / "data.mdb";
    ASSERT_EQ(runMkdb("'" + out.string() + "'"), 0);
    EXPECT_TRUE(readArticles(jet4::Database::fromBytes(readFile(out))).empty());

    // Without this the file of the first run would still be there, and the check that a bad text
    // leaves no file could not pass.
    std::filesystem::remove(out);
    std::ofstream(dir.path() / "bad.txt") << "正文在标题之前\n";
    EXPECT_NE(runMkdb("'" + out.string() + "' '" + (dir.path() / "bad.txt").string() + "'"), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    // The option without its count and output path must be refused.
    EXPECT_NE(runMkdb("--synthetic"), 0);
}

TEST(Mkdb, SyntheticDatabase) {
    TempDir dir;
    const auto out = dir.path() / "s.mdb";
    ASSERT_EQ(runMkdb("--synthetic 25 --seed 3 '" + out.string() + "'"), 0);
    const auto rows = readArticles(jet4::Database::fromBytes(readFile(out)));
    EXPECT_EQ(rows.size(), 25u);
    // The same count and seed go to the generator directly, so this covers the reading of the
    // options as well as writing and reading back. expected() brings the rows into the form that
    // readArticles() returns.
    EXPECT_EQ(rows, expected(mkdb::syntheticArticles(25, 3)));
}
