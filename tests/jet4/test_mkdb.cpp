// mkdb: the article text format, the stored body, the ids, and the tool end to end.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <set>

#include "ArticleText.h"
#include "TestSupport.h"
#include "Unit_DESCrypt.h"

using namespace jet4test;

namespace {

struct Parsed {
    std::string title;
    std::vector<std::string> paragraphs;
    bool operator==(const Parsed&) const = default;
};

std::vector<Parsed> parse(const std::string& text) {
    std::vector<Parsed> out;
    for (const auto& a : mkdb::parseArticleText(text, "t.txt"))
        out.push_back({a.title, a.paragraphs});
    return out;
}

int runMkdb(const std::string& arguments) {
    return std::system(
        (std::string("'") + MKDB_EXE + "' " + arguments + " >/dev/null 2>&1").c_str());
}

} // namespace

TEST(ArticleText, ParsesHeadingsAndParagraphs) {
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

TEST(ArticleText, BodyBecomesEscapedHtmlParagraphs) {
    EXPECT_EQ(mkdb::bodyHtml({"a & b", "<i>x</i>", "梦"}),
              "<p>a &amp; b</p>\r\n<p>&lt;i&gt;x&lt;/i&gt;</p>\r\n<p>梦</p>");
    EXPECT_EQ(mkdb::bodyHtml({"one"}), "<p>one</p>");
}

TEST(ArticleText, GbkIsCodePage936) {
    EXPECT_EQ(mkdb::toGbk("梦a"), "\xC3\xCE"
                                  "a");
    EXPECT_EQ(mkdb::toGbk("·—"), "\xA1\xA4\xA1\xAA");
    EXPECT_EQ(mkdb::toGbk("€"), "\x80"); // the code page 936 extension of GBK
    EXPECT_THROW(mkdb::toGbk("😀"), mkdb::TextError);
}

TEST(ArticleText, StoredBodyDeciphersToTheHtml) {
    const mkdb::Article article{"蛇", {"梦见蛇，财运。", "a<b & c>d"}, 1};
    const std::string hex = mkdb::storedBody(article);
    EXPECT_EQ(hex.size() % 16, 0u);
    EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }));
    EXPECT_EQ(DesDecryptHex(hex, "80946"), mkdb::toGbk(mkdb::bodyHtml(article.paragraphs)));
}

TEST(ArticleText, IdsAreDistinctSpreadAndFixedBySeed) {
    const auto ids = mkdb::randomIds(3000, 7);
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), 3000u);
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
        const auto titleLength = QString::fromStdString(*r.title).size();
        EXPECT_GE(titleLength, 1);
        EXPECT_LE(titleLength, 50);
        EXPECT_EQ(r.body->size() % 16, 0u);
        EXPECT_GE(r.body->size(), 32u);
        longest = std::max(longest, r.body->size());
        digits += r.body->size();
    }
    EXPECT_EQ(longest, 9664u);
    EXPECT_GT(digits / rows.size(), 300u);
    EXPECT_LT(digits / rows.size(), 560u);
}

TEST(Mkdb, CompilesFilesInByteOrderOfTheirNames) {
    TempDir dir;
    // Written in the opposite order of their names' bytes: 鬼 (E9 AC BC) after 动 (E5 8A A8).
    std::ofstream(dir.path() / "鬼神.txt") << "# 鬼\n鬼的段落。\n";
    std::ofstream(dir.path() / "动物.txt") << "# 蛇\n蛇的段落。\n\n# 龙\n龙。\n";
    const auto out = dir.path() / "data.mdb";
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
    EXPECT_EQ(readFile(out), bytes);
}

TEST(Mkdb, NoFilesGiveAnEmptyTableAndBadTextsNoFile) {
    TempDir dir;
    const auto out = dir.path() / "data.mdb";
    ASSERT_EQ(runMkdb("'" + out.string() + "'"), 0);
    EXPECT_TRUE(readArticles(jet4::Database::fromBytes(readFile(out))).empty());

    std::filesystem::remove(out);
    std::ofstream(dir.path() / "bad.txt") << "正文在标题之前\n";
    EXPECT_NE(runMkdb("'" + out.string() + "' '" + (dir.path() / "bad.txt").string() + "'"), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(runMkdb("--synthetic"), 0);
}

TEST(Mkdb, SyntheticDatabase) {
    TempDir dir;
    const auto out = dir.path() / "s.mdb";
    ASSERT_EQ(runMkdb("--synthetic 25 --seed 3 '" + out.string() + "'"), 0);
    const auto rows = readArticles(jet4::Database::fromBytes(readFile(out)));
    EXPECT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows, expected(mkdb::syntheticArticles(25, 3)));
}
