/*
 * Carries article texts from their source format to the rows stored in the database.
 * parseArticleText splits a file into articles; articleRows then takes each through storedBody,
 * which makes HTML, encodes it in GBK and enciphers it, and pairs the result with ids from
 * randomIds. syntheticArticles produces rows of the same type without any source text. Randomness
 * comes from the seeded generator here, so the order of the draws is part of the output: adding or
 * moving one changes the values that follow.
 */
#include "tools/mkdb/ArticleText.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <cmath>
#include <set>

#include "tools/encipher/DesEncipher.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace mkdb {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be zero.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // Keeps the top 53 bits and divides by 2 to the 53rd, the precision of a double, so the result
    // is at least 0 and below 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

  private:
    std::uint64_t state_;
};

QString decodeUtf8(std::string_view text, const std::string& where) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString s = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError()) throw TextError(where + ": the text is not valid UTF-8");
    return s;
}

// `title | alias | alias`: only the ASCII bar separates, blanks around it are dropped.
void parseHeading(const QString& heading, const std::string& where, Article& article) {
    if (heading.contains(QChar(0xFF5C)))
        throw TextError(where + ": a full-width ｜ in the heading; aliases are separated by |");
    const QStringList titles = heading.split(QLatin1Char('|'));
    for (qsizetype k = 0; k < titles.size(); ++k) {
        const QString title = titles[k].trimmed();
        const std::string what = k == 0 ? "the title" : "alias " + std::to_string(k);
        if (title.isEmpty())
            throw TextError(where +
                            (k == 0 ? ": the heading has no title" : ": " + what + " is empty"));
        // QString counts UTF-16 units, the same measure articleTable applies, so a title that
        // passes here also fits the table.
        if (title.size() > 50)
            throw TextError(where + ": " + what + " has " + std::to_string(title.size()) +
                            " characters, more than 50");
        // Earlier titles are trimmed again because the list holds the raw pieces; without that,
        // blanks beside a bar would hide a repeat.
        for (qsizetype e = 0; e < k; ++e)
            if (titles[e].trimmed() == title)
                throw TextError(where + ": " + what + " " + title.toStdString() +
                                (e == 0 ? " repeats the title" : " is given twice"));
        if (k == 0)
            article.title = title.toStdString();
        else
            article.aliases.push_back(title.toStdString());
    }
}

} // namespace

std::vector<Article> parseArticleText(std::string_view text, const std::string& source) {
    QString all = decodeUtf8(text, source);
    // A byte order mark left in place would keep the first line from being recognised as a
    // heading.
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    std::vector<Article> articles;
    const auto lines = all.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string where = source + ":" + std::to_string(i + 1);
        const QString line = lines[i].trimmed(); // also drops U+3000 and a CR
        if (line.isEmpty()) continue;
        // The line is already trimmed, so an indented heading counts too. The blank after # is
        // required; without it the line is taken as text.
        if (line.startsWith(QLatin1String("# "))) {
            // That an article has no body shows only when the next heading arrives, or after the
            // loop for the last one. The error therefore names the line of the earlier heading,
            // not the current one.
            if (!articles.empty() && articles.back().paragraphs.empty())
                throw TextError(source + ":" + std::to_string(articles.back().line) +
                                ": the article has no body");
            // The article is added before its heading is parsed, so parseHeading fills it in
            // place. If that throws, the whole list is discarded with it.
            articles.push_back({{}, {}, static_cast<int>(i + 1), {}});
            parseHeading(line.mid(2), where, articles.back());
            continue;
        }
        if (articles.empty()) throw TextError(where + ": text before the first heading");
        articles.back().paragraphs.push_back(line.toStdString());
    }
    if (!articles.empty() && articles.back().paragraphs.empty())
        throw TextError(source + ":" + std::to_string(articles.back().line) +
                        ": the article has no body");
    return articles;
}

std::string bodyHtml(const std::vector<std::string>& paragraphs) {
    std::string html;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i) html += "\r\n";
        html += "<p>";
        // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80
        // or above and cannot equal one of the three escaped characters.
        for (char c : paragraphs[i]) {
            switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            default:
                html.push_back(c);
            }
        }
        html += "</p>";
    }
    return html;
}

std::string toGbk(const std::string& utf8) {
    // The codec is looked up by name at run time and may be absent from a Qt build, so it is
    // tested before use.
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) throw TextError("this Qt has no GBK codec");
    const QString text = decodeUtf8(utf8, "a body");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) throw TextError("a character has no GBK code");
    return bytes.toStdString();
}

std::string storedBody(const Article& article) {
    return DesEncryptHex(toGbk(bodyHtml(article.paragraphs)), kArticleKey);
}

// An id drawn twice is skipped and another drawn, so n must not exceed 2 to the 32nd or the loop
// cannot end. The ids for a smaller n are the first ids for a larger one under the same seed;
// articles added at the end leave the ids of earlier rows as they were.
std::vector<std::int32_t> randomIds(std::size_t n, std::uint64_t seed) {
    Random random(seed);
    std::set<std::int32_t> used;
    std::vector<std::int32_t> ids;
    ids.reserve(n);
    while (ids.size() < n) {
        // Takes the low 32 bits; values from 2 to the 31st upwards become negative ids.
        const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(random.next()));
        if (used.insert(id).second) ids.push_back(id);
    }
    return ids;
}

std::vector<mkdb::ArticleRow> articleRows(const std::vector<Article>& articles,
                                          std::uint64_t seed) {
    // Rows are counted first so that the ids can be drawn in one go. Below, rows.size() is the
    // index of the row about to be added and so picks its id.
    std::size_t count = 0;
    for (const auto& a : articles)
        count += 1 + a.aliases.size();
    const auto ids = randomIds(count, seed);
    std::vector<mkdb::ArticleRow> rows;
    rows.reserve(count);
    for (const auto& a : articles) {
        // Enciphered once per article and copied into each of its rows.
        std::string body;
        try {
            body = storedBody(a);
        } catch (const TextError& e) {
            throw TextError("article '" + a.title + "': " + e.what());
        }
        // Every title of the article opens the very same stored text.
        rows.push_back({ids[rows.size()], a.title, body});
        for (const auto& alias : a.aliases)
            rows.push_back({ids[rows.size()], alias, body});
    }
    return rows;
}

std::vector<mkdb::ArticleRow> syntheticArticles(std::size_t n, std::uint64_t seed) {
    // The seed is altered so that titles and bodies do not draw the same sequence as randomIds,
    // which uses the seed itself.
    Random random(seed ^ 0x5DEECE66Dull);
    const auto ids = randomIds(n, seed);
    std::vector<mkdb::ArticleRow> rows;
    rows.reserve(n);
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        // Of 100 values, 0 to 89 give 2 to 5 characters, 90 to 98 give 6 to 12, and 99 gives 13 to
        // 50, which is the most articleTable accepts.
        const std::uint64_t pick = random.below(100);
        const std::size_t titleLength = pick < 90   ? 2 + random.below(4)
                                        : pick < 99 ? 6 + random.below(7)
                                                    : 13 + random.below(38);
        std::u16string title;
        for (std::size_t k = 0; k < titleLength; ++k)
            title.push_back(static_cast<char16_t>(0x4E00 + random.below(0x9FA5 - 0x4E00 + 1)));
        // Whole 8-byte blocks (16 digits): 2 to 604 of them, exponential around 26.7,
        // with one body of the longest size in every file of two or more.
        std::size_t blocks =
            2 + static_cast<std::size_t>(std::floor(-std::log(1.0 - random.unit()) * 24.7));
        // The random draw above is made for this article too, so forcing its size does not shift
        // the sequence at this point. The cap that follows is needed because the exponential can
        // exceed 604.
        if (n >= 2 && i == n / 2) blocks = 604;
        blocks = std::min<std::size_t>(blocks, 604);
        std::string body(blocks * 16, '0');
        for (char& c : body)
            c = hex[random.below(16)];
        rows.push_back({ids[i], QString::fromStdU16String(title).toStdString(), std::move(body)});
    }
    return rows;
}

} // namespace mkdb
