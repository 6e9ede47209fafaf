// The StarDict edition of the dictionary: entries grouped from the articles, and the
// .ifo, .idx, .syn and .dict files of a StarDict 2.4.2 dictionary (the .dict is then
// compressed by Debian's dictzip).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stardict {

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// StarDict's order of headwords: g_ascii_strcasecmp, then strcmp between words that
// compare equal without regard to ASCII case. Bytes compare unsigned.
int Compare(std::string_view a, std::string_view b);

struct Entry {
    std::string word;                  // UTF-8 headword
    std::string data;                  // the article, of the type sametypesequence names
    std::vector<std::string> synonyms; // further headwords of the same article
};

// One article row as the program shows it.
struct Article {
    std::string title;
    std::string body; // deciphered and marked up: rows with the same body are one article
    std::string text; // the body as plain text
};

// One entry per distinct non-empty body, headed by the first of its rows' titles; the
// titles of the other rows with that body become its synonyms. Rows without a title
// name no headword; an empty body is no alias of another.
std::vector<Entry> GroupArticles(const std::vector<Article>& articles);

struct Info {
    std::string bookname;
    std::string author;
    std::string description;
    std::string sameTypeSequence = "m";
};

struct Files {
    std::string ifo, idx, syn, dict; // syn is empty when no entry has a synonym
    std::uint32_t wordCount = 0, synWordCount = 0;
};

// Lays the entries out: the .idx in StarDict's order with each entry's data at its
// offset in the .dict, in that order; the .syn in the same order, pointing at .idx
// positions; the .ifo counting both. Throws FormatError for a headword that StarDict
// cannot hold (empty, 256 bytes or more, or holding a NUL or a line break), or an
// .ifo value with a line break.
Files Build(const std::vector<Entry>& entries, const Info& info);

// Writes <folder>/<name>.ifo, .idx, .dict and .syn (removing a .syn and a .dict.dz left
// from before). Throws FormatError when a file cannot be written.
void Write(const Files& files, const std::string& folder, const std::string& name);

} // namespace stardict
