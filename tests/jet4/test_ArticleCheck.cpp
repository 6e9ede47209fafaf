// The dictionary's rules, checked on what mkdb's own parser read.
#include <gtest/gtest.h>

#include <QString>

#include "ArticleCheck.h"

namespace {

// A body of three paragraphs of n characters in all, distinct for each seed.
std::vector<std::string> body(int seed, int n = 150) {
    std::u32string text;
    for (int i = 0; i < n; ++i)
        text.push_back(static_cast<char32_t>(0x4E00 + (seed * 7919 + i * 104729) % 20000));
    const auto part = [&](int from, int to) {
        return QString::fromStdU32String(text.substr(from, to - from)).toStdString();
    };
    return {part(0, n / 3), part(n / 3, 2 * n / 3), part(2 * n / 3, n)};
}

std::string text(const std::string& title, const std::vector<std::string>& paragraphs) {
    std::string t = "# " + title + "\n";
    for (const auto& p : paragraphs)
        t += p + "\n";
    return t + "\n";
}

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
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_EQ(result.averageBody, 150.0);
}

TEST(ArticleCheck, ReportsEachBrokenRule) {
    auto shared = body(3);
    auto copied = body(4);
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
        {"filler in the title", text("梦到蛇", body(7)), 0, "starts with 梦见 or 梦到"},
        {"same title twice", text("蛇", body(8)) + text("蛇", body(9)), 0, "also at"},
        {"no GBK code", text("\xF0\x9F\x90\x8D", body(10)), 0, "no GBK code"},
        {"shared 6-grams", text("甲", shared) + text("乙", copied), 0, "of 6-grams shared"},
        {"too few articles", text("蛇", body(11)), 2, "fewer than 2"},
    };
    for (const auto& c : cases) {
        const auto result = checkText(c.text, c.minCount);
        ASSERT_EQ(result.problems.size(), 1u) << c.rule;
        EXPECT_NE(result.problems[0].find(c.problem), std::string::npos)
            << c.rule << ": " << result.problems[0];
    }
}
