/*
 * Checks parsed articles against the dictionary's rules and gathers the breaches as lines of text,
 * so that one run reports them together instead of stopping at the first. checkArticles walks the
 * articles once, testing titles, lengths and encoding while it collects the bodies as code points,
 * the place of each title, and the titles grouped by sameDreamForm. The later passes need these
 * collections complete: one compares titles within a group, the other compares bodies through the
 * 6-gram index that gramsOf builds.
 */
#include "tools/mkdb/ArticleCheck.h"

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

// Gives one element per character: 掉 is three bytes in UTF-8 but one element here, and a character
// beyond U+FFFF is also one, not a surrogate pair. The length limits and the 6-grams count in
// these elements.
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
    // Views into the strings given to gramsOf, not copies: those strings must outlive this struct
    // and stay unchanged.
    std::vector<std::vector<std::u32string_view>> ofBody;
    // Filled body by body, so each list of indexes ascends and names a body once, however often
    // the gram occurs in it.
    std::unordered_map<std::u32string_view, std::vector<int>> bodies;
};

Grams gramsOf(const std::vector<std::u32string>& bodies) {
    Grams grams;
    grams.ofBody.resize(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::u32string_view body = bodies[i];
        auto& own = grams.ofBody[i];
        // A body of 120 characters has 115 windows. Adding kGram to the position, rather than
        // subtracting it from the unsigned size, keeps a body under 6 characters from wrapping
        // around; it simply gets no grams.
        for (std::size_t at = 0; at + kGram <= body.size(); ++at)
            own.push_back(body.substr(at, kGram));
        // std::unique drops only equal neighbours, hence the sort.
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (const auto gram : own)
            grams.bodies[gram].push_back(static_cast<int>(i));
    }
    return grams;
}

void removeAll(std::u32string& text, std::u32string_view piece) {
    // Erasing moves the following text to this position, so the search resumes there and not
    // behind it: 了了 loses both characters.
    for (auto at = text.find(piece); at != std::u32string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
}

} // namespace

// The result is a key for comparison. 牙齿掉了 gives 牙齿掉, and 在水里游泳 gives 水游泳, so each meets the
// plainer wording in one group.
std::u32string sameDreamForm(std::u32string title) {
    for (auto at = title.find(U'在'); at != std::u32string::npos; at = title.find(U'在', at)) {
        // Starting two past 在 demands at least one character in between. If no 里 follows here,
        // none follows a later 在 either, so the loop can end.
        const auto end = title.find(U'里', at + 2);
        if (end == std::u32string::npos) break;
        // 里 goes first, since erasing 在 before it would shift end by one.
        title.erase(end, 1);
        title.erase(at, 1);
    }
    for (const std::u32string_view piece : {U"自己", U"一个"})
        removeAll(title, piece);
    // The particles follow a verb; a title starting with 着 or 了 starts with another
    // word written alike (着火, 着急, 了解), which stays.
    const bool keepFirst = title.starts_with(U'着') || title.starts_with(U'了');
    // The first character is judged after the removals above: 自己着火了 has become 着火了 by now, keeps
    // its 着 and ends as 着火.
    std::u32string rest = title.substr(keepFirst ? 1 : 0);
    for (const std::u32string_view piece : {U"了", U"着"})
        removeAll(rest, piece);
    return title.substr(0, keepFirst ? 1 : 0) + rest;
}

// Problems are listed article by article, then same-dream pairs, then similar bodies, then the
// totals. With both limits at their default of 0 the tests on the totals cannot fail.
CheckResult checkArticles(const std::vector<SourcedArticle>& articles, std::size_t minCount,
                          double minAverage) {
    CheckResult result;
    result.articles = articles.size();
    auto where = [&](std::size_t i) {
        return articles[i].file + ":" + std::to_string(articles[i].article.line) + " " +
               articles[i].article.title;
    };

    std::vector<std::u32string> bodies;
    std::map<std::string, std::string> titles; // → where it stands
    // Same-dream form → the articles having a title of that form, with that title.
    std::map<std::u32string, std::vector<std::pair<std::size_t, std::string>>> dreams;
    std::size_t total = 0;
    // SIZE_MAX lets the first body set the minimum; without articles the reported value is 0.
    result.shortestBody = articles.empty() ? 0 : SIZE_MAX;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        const Article& a = articles[i].article;
        result.aliases += a.aliases.size();
        std::vector<std::string> all{a.title};
        all.insert(all.end(), a.aliases.begin(), a.aliases.end());
        for (std::size_t k = 0; k < all.size(); ++k) {
            const std::string named = where(i) + (k ? " alias " + all[k] : std::string());
            const std::u32string title = codePoints(all[k]);
            if (title.empty() || title.size() > 50)
                result.problems.push_back(named + ": title length " + std::to_string(title.size()));
            // Longer phrases stand in the array before the shorter ones they contain, so 周公解梦 is
            // named whole and not as 周公. The break leaves one such problem per title.
            for (const auto phrase : kFillerPhrases)
                if (title.find(phrase) != std::u32string::npos) {
                    result.problems.push_back(
                        named + ": the title holds " +
                        QString::fromStdU32String(std::u32string(phrase)).toStdString() +
                        ", which the search strips from a keyword");
                    break;
                }
            // emplace keeps the first holder, so a third use of a title is also reported against
            // the first place.
            if (const auto [it, fresh] = titles.emplace(all[k], named); !fresh)
                result.problems.push_back(named + ": the title " + all[k] + " is also at " +
                                          it->second);
            // An article enters a group once, with its first title of that form. Its own aliases
            // may differ by just a particle and must not be paired with each other below.
            auto& group = dreams[sameDreamForm(title)];
            if (std::none_of(group.begin(), group.end(),
                             [&](const auto& g) { return g.first == i; }))
                group.emplace_back(i, all[k]);
        }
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
        // One attempt covers the body and the titles together, so an article gets at most one
        // problem of this kind.
        try {
            std::string text = joined;
            for (const auto& title : all)
                text += title;
            toGbk(text);
        } catch (const TextError&) {
            result.problems.push_back(where(i) + ": a character has no GBK code");
        }
    }
    if (!articles.empty())
        result.averageBody = static_cast<double>(total) / static_cast<double>(articles.size());

    for (const auto& [form, group] : dreams)
        for (std::size_t x = 0; x < group.size(); ++x)
            for (std::size_t y = x + 1; y < group.size(); ++y)
                if (group[x].second != group[y].second) // the same title is reported above
                    result.problems.push_back(where(group[x].first) + " and " +
                                              where(group[y].first) + ": " + group[x].second +
                                              " and " + group[y].second +
                                              " differ only by 了, 着, 自己, 一个 or 在…里; make "
                                              "one an alias of the other");

    const Grams grams = gramsOf(bodies);
    // shared[j] counts the grams common to bodies i and j, and is zero for every j when a new i
    // starts. touched lists the j that were counted, so just those are evaluated and reset.
    std::vector<int> shared(articles.size(), 0);
    std::vector<int> touched;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        // The index leads straight to bodies with a gram in common, and j > i takes each pair
        // once.
        for (const auto gram : grams.ofBody[i])
            for (const int j : grams.bodies.at(gram))
                if (j > static_cast<int>(i) && shared[j]++ == 0) touched.push_back(j);
        for (const int j : touched) {
            // Dividing by the smaller set exposes a short body contained in a long one. Sets of
            // 200 and 300 grams with 60 in common give 0.30, which passes; 61 in common give 0.305
            // and a problem.
            const std::size_t smaller =
                std::max<std::size_t>(1, std::min(grams.ofBody[i].size(), grams.ofBody[j].size()));
            const double share = static_cast<double>(shared[j]) / static_cast<double>(smaller);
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
