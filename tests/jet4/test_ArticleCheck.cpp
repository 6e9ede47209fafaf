// The dictionary's rules, checked on what mkdb's own parser read.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/Statements.h"
#include "tests/jet4/TestSupport.h"
#include "tools/mkdb/ArticleCheck.h"

namespace {

// A body of three paragraphs of n characters in all, distinct for each seed.
std::vector<std::string> body(int seed, int n = 150) {
    std::u32string text;
    // The step 104729 shares no factor with 20000, so no character repeats within a body of these
    // lengths. The range ends at U+9C1F, among the ideographs that GBK covers, so a body cannot
    // trip the GBK rule.
    for (int i = 0; i < n; ++i)
        text.push_back(static_cast<char32_t>(0x4E00 + (seed * 7919 + i * 104729) % 20000));
    const auto part = [&](int from, int to) {
        return QString::fromStdU32String(text.substr(from, to - from)).toStdString();
    };
    // Integer division leaves the remainder to the last part: 150 splits into 50, 50, 50 and 100
    // into 33, 33, 34, so the sum stays n.
    return {part(0, n / 3), part(n / 3, 2 * n / 3), part(2 * n / 3, n)};
}

std::string text(const std::string& title, const std::vector<std::string>& paragraphs) {
    std::string t = "# " + title + "\n";
    for (const auto& p : paragraphs)
        t += p + "\n";
    return t + "\n";
}

// minCount defaults to 0 so that a text of one or two articles is not refused for being small.
mkdb::CheckResult checkText(const std::string& fileText, std::size_t minCount = 0) {
    std::vector<mkdb::SourcedArticle> articles;
    for (auto& a : mkdb::parseArticleText(fileText, "t.txt"))
        articles.push_back({"t.txt", std::move(a)});
    return mkdb::checkArticles(articles, minCount);
}

} // namespace

TEST(ArticleCheck, SeesTheArticlesTheDatabaseGets) {
    // A byte-order mark before the first heading, and an indented heading: the parser
    // takes both as headings, so the check must too.
    const std::string file = "\xEF\xBB\xBF" + text("蛇", body(1)) + "   " + text("掉牙", body(2));
    const auto result = checkText(file);
    EXPECT_EQ(result.articles, 2u);
    // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_EQ(result.averageBody, 150.0);
}

// Each text breaks a single rule, so the valid remainder matters too: the two-paragraph case joins
// two parts to keep its 150 characters, and the short and long bodies keep three paragraphs.
TEST(ArticleCheck, ReportsEachBrokenRule) {
    auto shared = body(3);
    auto copied = body(4);
    // The 50 common characters hold 45 runs of six, enough for the shared 6-gram rule.
    copied[0] = shared[0]; // a third of the body is someone else's
    const struct {
        const char* rule;
        std::string text;
        std::size_t minCount;
        const char* problem;
    } cases[] = {
        {"short body", text("短", body(5, 100)), 0, "body length 100"},
        {"long body", text("长", body(5, 900)), 0, "body length 900"},
        {"too few paragraphs", text("段", {body(6)[0] + body(6)[1], body(6)[2]}), 0,
         "2 paragraphs"},
        {"filler at the start of a title", text("梦到蛇", body(7)), 0,
         "holds 梦到, which the search"},
        {"filler inside a title", text("孕妇梦见蛇", body(7)), 0, "holds 梦见"},
        {"filler in an alias", text("蛇 | 周公解梦蛇", body(7)), 0,
         "alias 周公解梦蛇: the title holds 周公解梦"},
        {"解释 in an alias", text("蛇 | 蛇的解释", body(7)), 0, "holds 解释"},
        {"an alias that is another article's title",
         text("蛇 | 龙", body(12)) + text("龙", body(13)), 0,
         "t.txt:6 龙: the title 龙 is also at t.txt:1 蛇 alias 龙"},
        {"the same dream with 了", text("怀孕", body(14)) + text("怀孕了", body(15)), 0,
         "怀孕 and 怀孕了 differ only by"},
        {"the same dream with 自己 and 一个",
         text("自己生了一个孩子", body(14)) + text("生孩子", body(15)), 0, "differ only by"},
        {"the same dream with 在…里 and 着", text("在水里游着", body(14)) + text("水游", body(15)),
         0, "differ only by"},
        {"the same dream through an alias",
         text("掉牙 | 牙齿掉了", body(14)) + text("牙齿掉", body(15)), 0,
         "牙齿掉了 and 牙齿掉 differ only by"},
        {"same title twice", text("蛇", body(8)) + text("蛇", body(9)), 0, "also at"},
        {"no GBK code", text("\xF0\x9F\x90\x8D", body(10)), 0, "no GBK code"},
        {"shared 6-grams", text("甲", shared) + text("乙", copied), 0, "of 6-grams shared"},
        {"too few articles", text("蛇", body(11)), 2, "fewer than 2"},
    };
    for (const auto& c : cases) {
        const auto result = checkText(c.text, c.minCount);
        // This guards the problems[0] access below, and the exact count shows that no second rule
        // fired. A mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(result.problems.size(), 1u) << c.rule;
        EXPECT_NE(result.problems[0].find(c.problem), std::string::npos)
            << c.rule << ": " << result.problems[0];
    }
}

TEST(ArticleCheck, AliasesAreTitlesButNotArticles) {
    // Aliases of one article may differ by the filler-like words; they share the body, so
    // they are neither counted as articles nor compared with it; still, each is a title.
    const auto result = checkText(text("怀孕 | 怀孕了 | 自己怀孕 | 在梦里怀孕着", body(1)) +
                                      text("掉牙 | 牙齿掉了", body(2, 300)),
                                  2);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_EQ(result.articles, 2u);
    EXPECT_EQ(result.aliases, 4u);
    // (150 + 300) / 2, one weight per article; counting the four aliases as articles would give
    // 200.
    EXPECT_EQ(result.averageBody, 225.0);
    EXPECT_LT(result.highestShare, 0.3);
    EXPECT_EQ(checkText(text("怀孕 | 怀孕了", body(1)), 2).problems.size(), 1u); // one article
}

TEST(ArticleCheck, FillerPhrasesAreTheSearchs) {
    // Each phrase the check refuses is one the search strips, wherever it stands.
    for (const auto phrase : mkdb::kFillerPhrases) {
        const QString p = QString::fromStdU32String(std::u32string(phrase));
        // The phrase stands between two characters that must survive, so stripping too much fails
        // as well as stripping too little.
        EXPECT_EQ(store::StripFillerPhrases("蛇" + p + "龙"), "蛇龙") << p.toStdString();
    }
}

TEST(ArticleCheck, SameDreamForm) {
    // The rows fix the edges of the form: 了 and 着 go from the middle or the end but stay at the
    // start, as in 着火了, even when 自己 was removed before them. Each 在 pairs with the nearest 里, so
    // 在家里在车里 gives 家车, and an empty pair such as 在里 stays.
    const struct {
        std::u32string title, form;
    } cases[] = {
        {U"怀孕了", U"怀孕"},       {U"自己怀孕", U"怀孕"},     {U"一个人走路", U"人走路"},
        {U"在水里游泳", U"水游泳"}, {U"在里", U"在里"},         {U"走在路上", U"走在路上"},
        {U"追着跑了", U"追跑"},     {U"在家里在车里", U"家车"}, {U"着火了", U"着火"},
        {U"了解着", U"了解"},       {U"自己着急了", U"着急"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mkdb::sameDreamForm(c.title), c.form)
            << QString::fromStdU32String(c.title).toStdString();
}

TEST(ArticleCheck, MkdbCheckRefusesEachTitleRule) {
    jet4test::TempDir dir;
    const struct {
        const char* rule;
        std::string text;
        const char* problem; // null: the file passes
    } cases[] = {
        {"clean, with aliases", text("掉牙 | 牙齿掉了 | 掉牙齿", body(1)) + text("蛇", body(2)),
         nullptr},
        {"alias colliding with a title", text("掉牙 | 蛇", body(1)) + text("蛇", body(2)),
         "is also at"},
        {"filler phrase", text("掉牙 | 做梦掉牙", body(1)), "holds 做梦"},
        {"same dream, two articles", text("掉牙", body(1)) + text("掉牙了", body(2)),
         "differ only by"},
    };
    for (const auto& c : cases) {
        const auto file = dir.path() / "身体.txt";
        const auto report = dir.path() / "report.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(file, std::ios::trunc) << c.text;
        // The quotes keep a path with spaces as one argument. 2>&1 follows the file redirection so
        // that error output lands in the report too.
        const int status = std::system((std::string("'") + MKDB_EXE + "' --check '" +
                                        file.string() + "' >'" + report.string() + "' 2>&1")
                                           .c_str());
        std::ostringstream output;
        output << std::ifstream(report).rdbuf();
        if (!c.problem) {
            // Only zero against non-zero is compared, as the encoding of a std::system result
            // depends on the platform.
            EXPECT_EQ(status, 0) << c.rule << ": " << output.str();
            continue;
        }
        EXPECT_NE(status, 0) << c.rule;
        EXPECT_NE(output.str().find(c.problem), std::string::npos)
            << c.rule << ": " << output.str();
        EXPECT_NE(output.str().find("1 problems"), std::string::npos)
            << c.rule << ": " << output.str();
    }
}
