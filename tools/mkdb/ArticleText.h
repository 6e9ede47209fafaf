// What mkdb does with the article texts of resources/articles (format in its README):
// parse a file into titles and paragraphs, turn a body into HTML, encode it in GBK and
// encipher it as uppercase hex; and the random ids and synthetic articles.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jet4/jet4.h"
#include "store/ArticleKey.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace mkdb {

// The key the program deciphers bodies with, unless its settings name another.
inline constexpr const char* kArticleKey = kDefaultArticleKey;

struct TextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Article {
    std::string title;                   // UTF-8, the main title
    std::vector<std::string> paragraphs; // UTF-8, one per non-empty line
    int line = 0;                        // line of the heading
    std::vector<std::string> aliases;    // UTF-8, the heading's other titles, in order
};

// Parses one UTF-8 file. A heading `# 掉牙 | 牙齿掉了` gives the title 掉牙 and the alias
// 牙齿掉了. Throws TextError naming `source` and the line for text before the first
// heading, an empty title or alias, a title or alias over 50 characters, an alias equal
// to the title or to an earlier alias, a full-width ｜ in a heading, an article without
// a paragraph, or invalid UTF-8.
std::vector<Article> parseArticleText(std::string_view text, const std::string& source);

// <p>paragraph</p> per paragraph, with & < > escaped, joined by CR LF.
std::string bodyHtml(const std::vector<std::string>& paragraphs);

// GBK (code page 936) bytes of UTF-8 text; throws TextError if a character has none.
std::string toGbk(const std::string& utf8);

// The stored form of a body: GBK HTML enciphered with the key, as uppercase hex.
std::string storedBody(const Article& article);

// n distinct ids spread over the whole signed 32-bit range, fixed by the seed.
std::vector<std::int32_t> randomIds(std::size_t n, std::uint64_t seed);

// The rows of Article for the articles: each article's title, then one row per alias
// carrying the same stored body, in article order. Ids are randomIds over all rows, in
// row order. Throws TextError naming the article if a body has no GBK form.
std::vector<mkdb::ArticleRow> articleRows(const std::vector<Article>& articles, std::uint64_t seed);

// n articles shaped like the shipped ones: Chinese titles of mostly 2 to 5 characters,
// bodies of 32 to 9664 hex digits in whole cipher blocks, about 427 on average.
std::vector<mkdb::ArticleRow> syntheticArticles(std::size_t n, std::uint64_t seed);

} // namespace mkdb
