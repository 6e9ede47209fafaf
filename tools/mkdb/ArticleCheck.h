// The dictionary's rules, checked on what parseArticleText read, so that the check and
// the database can never see different articles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/mkdb/ArticleText.h"

namespace mkdb {

// The search's filler phrases (store/Statements.cpp) but the space: a title holding one
// cannot be found by typing it, since the search removes it from the keyword.
inline constexpr std::u32string_view kFillerPhrases[] = {
    U"梦见了", U"梦见吃", U"梦见被", U"周公解梦", U"周公",
    U"解梦",   U"做梦",   U"梦见",   U"梦到",     U"解释"};

struct SourcedArticle {
    std::string file; // file name, for the reports
    Article article;
};

struct CheckResult {
    std::vector<std::string> problems;
    std::size_t articles = 0; // alias titles not counted
    std::size_t aliases = 0;
    double highestShare = 0; // of 6-grams shared by the closest pair of bodies
    std::size_t shortestBody = 0, longestBody = 0;
    double averageBody = 0; // in characters
};

// Titles and alias titles: 1 to 50 characters, unique across all of them, none holding
// a phrase the search strips from a keyword (so each is found by typing it), and no two
// articles with titles of the same sameDreamForm (one dream, one article: such wordings
// belong together as aliases). Bodies: 120 to 800
// characters (the paragraphs joined without breaks) in 3 to 6 paragraphs, all of it
// encodable in GBK, no two bodies sharing more than 30% of their character 6-grams (of
// the smaller set). At least minCount articles, whose bodies average at least minAverage
// characters. An article's aliases share its body, so counts, the average and the
// 6-gram comparison take each article once.
// A title's form for the same-dream rule: 在X里 → X, then 自己, 一个, and 了 and 着
// but at the start, removed.
std::u32string sameDreamForm(std::u32string title);

CheckResult checkArticles(const std::vector<SourcedArticle>& articles, std::size_t minCount = 0,
                          double minAverage = 0);

} // namespace mkdb
