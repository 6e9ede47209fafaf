// The dictionary's rules, checked on what parseArticleText read, so that the check and
// the database can never see different articles.
#pragma once

#include <string>
#include <vector>

#include "ArticleText.h"

namespace mkdb {

struct SourcedArticle {
    std::string file; // file name, for the reports
    Article article;
};

struct CheckResult {
    std::vector<std::string> problems;
    std::size_t articles = 0;
    double highestShare = 0; // of 6-grams shared by the closest pair of bodies
    std::size_t shortestBody = 0, longestBody = 0;
    double averageBody = 0; // in characters
};

// Titles: 1 to 50 characters, unique, never starting with 梦见 or 梦到. Bodies: 120 to
// 800 characters (the paragraphs joined without breaks) in 3 to 6 paragraphs, all of
// it encodable in GBK, no two bodies sharing more than 30% of their character 6-grams
// (of the smaller set). At least minCount articles, whose bodies average at least
// minAverage characters.
CheckResult checkArticles(const std::vector<SourcedArticle>& articles, std::size_t minCount = 0,
                          double minAverage = 0);

} // namespace mkdb
