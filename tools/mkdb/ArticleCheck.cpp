#include "ArticleCheck.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>

namespace mkdb {

namespace {

constexpr std::size_t kGram = 6;
constexpr double kMostShared = 0.30;

std::u32string codePoints(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU32String();
}

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", share * 100);
    return text;
}

// The distinct 6-grams of each body, and for each gram the bodies holding it.
struct Grams {
    std::vector<std::vector<std::u32string_view>> ofBody;
    std::unordered_map<std::u32string_view, std::vector<int>> bodies;
};

Grams gramsOf(const std::vector<std::u32string>& bodies) {
    Grams grams;
    grams.ofBody.resize(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::u32string_view body = bodies[i];
        auto& own = grams.ofBody[i];
        for (std::size_t at = 0; at + kGram <= body.size(); ++at)
            own.push_back(body.substr(at, kGram));
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (const auto gram : own)
            grams.bodies[gram].push_back(static_cast<int>(i));
    }
    return grams;
}

} // namespace

CheckResult checkArticles(const std::vector<SourcedArticle>& articles, std::size_t minCount,
                          double minAverage) {
    CheckResult result;
    result.articles = articles.size();
    auto where = [&](std::size_t i) {
        return articles[i].file + ":" + std::to_string(articles[i].article.line) + " " +
               articles[i].article.title;
    };

    std::vector<std::u32string> bodies;
    std::map<std::string, std::size_t> titles;
    std::size_t total = 0;
    result.shortestBody = articles.empty() ? 0 : SIZE_MAX;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        const Article& a = articles[i].article;
        const std::u32string title = codePoints(a.title);
        if (title.empty() || title.size() > 50)
            result.problems.push_back(where(i) + ": title length " + std::to_string(title.size()));
        if (title.starts_with(U"梦见") || title.starts_with(U"梦到"))
            result.problems.push_back(where(i) + ": the title starts with 梦见 or 梦到");
        if (const auto [it, fresh] = titles.emplace(a.title, i); !fresh)
            result.problems.push_back(where(i) + ": the title is also at " + where(it->second));

        std::string joined;
        for (const auto& p : a.paragraphs)
            joined += p;
        bodies.push_back(codePoints(joined));
        const std::size_t length = bodies.back().size();
        total += length;
        result.shortestBody = std::min(result.shortestBody, length);
        result.longestBody = std::max(result.longestBody, length);
        if (length < 120 || length > 800)
            result.problems.push_back(where(i) + ": body length " + std::to_string(length));
        if (a.paragraphs.size() < 3 || a.paragraphs.size() > 6)
            result.problems.push_back(where(i) + ": " + std::to_string(a.paragraphs.size()) +
                                      " paragraphs");
        try {
            toGbk(a.title + joined);
        } catch (const TextError&) {
            result.problems.push_back(where(i) + ": a character has no GBK code");
        }
    }
    if (!articles.empty()) result.averageBody = static_cast<double>(total) / articles.size();

    const Grams grams = gramsOf(bodies);
    std::vector<int> shared(articles.size(), 0);
    std::vector<int> touched;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        for (const auto gram : grams.ofBody[i])
            for (const int j : grams.bodies.at(gram))
                if (j > static_cast<int>(i) && shared[j]++ == 0) touched.push_back(j);
        for (const int j : touched) {
            const std::size_t smaller =
                std::max<std::size_t>(1, std::min(grams.ofBody[i].size(), grams.ofBody[j].size()));
            const double share = static_cast<double>(shared[j]) / smaller;
            result.highestShare = std::max(result.highestShare, share);
            if (share > kMostShared)
                result.problems.push_back(where(i) + " and " + where(j) + ": " + percent(share) +
                                          " of 6-grams shared");
            shared[j] = 0;
        }
        touched.clear();
    }

    if (articles.size() < minCount)
        result.problems.push_back(std::to_string(articles.size()) + " articles, fewer than " +
                                  std::to_string(minCount));
    if (!articles.empty() && result.averageBody < minAverage)
        result.problems.push_back("bodies average " + std::to_string(result.averageBody) +
                                  " characters, fewer than " + std::to_string(minAverage));
    return result;
}

} // namespace mkdb
