/*
 * Turns article rows into the bytes of a StarDict dictionary and puts them on disk. GroupArticles
 * merges rows into entries, Build checks and sorts those entries and assembles the four files in
 * memory, and Write stores the result. Compare gives the one order that both the .idx and the .syn
 * follow. Headwords and .ifo values are checked before any output is assembled, and nothing
 * touches the disk until Write, so input that Build rejects leaves existing files alone.
 */
#include "tools/stardict/StarDict.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

namespace stardict {

namespace {

// Independent of the locale: bytes from 0x80 up, so all of a multi-byte UTF-8 character, pass
// through unchanged.
unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Most significant byte first on any machine: 258 is appended as 00 00 01 02.
void putBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void checkWord(const std::string& word) {
    if (word.empty() || word.size() >= 256 ||
        word.find_first_of(std::string("\0\n\r", 3)) != std::string::npos)
        throw FormatError("StarDict cannot hold the headword '" + word + "'");
}

void checkValue(const std::string& value) {
    // The .ifo holds one key=value per line, so a break inside a value would begin a bogus line.
    if (value.find_first_of("\n\r") != std::string::npos)
        throw FormatError("An .ifo value holds a line break: " + value);
}

std::uint32_t size32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw FormatError("The dictionary is larger than 4 GiB");
    return static_cast<std::uint32_t>(n);
}

} // namespace

// Returns 0 for identical bytes alone. "Ab" and "aB" tie when folded and in length, so the raw
// bytes decide: 'A' (65) is below 'a' (97), giving -1.
int Compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = asciiLower(static_cast<unsigned char>(a[i])) -
                      asciiLower(static_cast<unsigned char>(b[i]));
        if (d != 0) return d < 0 ? -1 : 1;
    }
    // One word is a prefix of the other here, and the shorter sorts first.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::vector<Entry> GroupArticles(const std::vector<Article>& articles) {
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> byBody;
    for (const Article& article : articles) {
        if (article.title.empty()) continue;
        if (!article.body.empty()) {
            // Maps a body to the index its entry is about to get from the push_back below. An
            // index stays valid when the vector reallocates, where a pointer would not.
            const auto [at, fresh] = byBody.try_emplace(article.body, entries.size());
            if (!fresh) {
                Entry& entry = entries[at->second];
                const bool known = article.title == entry.word ||
                                   std::find(entry.synonyms.begin(), entry.synonyms.end(),
                                             article.title) != entry.synonyms.end();
                if (!known) entry.synonyms.push_back(article.title);
                continue;
            }
        }
        entries.push_back(Entry{article.title, article.text, {}});
    }
    return entries;
}

Files Build(const std::vector<Entry>& entries, const Info& info) {
    for (const Entry& entry : entries) {
        checkWord(entry.word);
        for (const std::string& synonym : entry.synonyms)
            checkWord(synonym);
    }
    for (const std::string* value : {&info.bookname, &info.author, &info.description})
        checkValue(*value);

    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, leaving the caller's entries in place; being stable, it keeps identical
    // headwords in input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Compare(entries[a].word, entries[b].word) < 0;
    });

    Files files;
    struct Synonym {
        // Points into the caller's entries, which outlive this list.
        const std::string* word;
        std::uint32_t index;
    };
    std::vector<Synonym> synonyms;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const Entry& entry = entries[order[position]];
        files.idx += entry.word;
        files.idx += '\0';
        // The offset must be taken before the data is appended: articles of 5 and 7 bytes get
        // offsets 0 and 5.
        putBigEndian32(files.idx, size32(files.dict.size()));
        putBigEndian32(files.idx, size32(entry.data.size()));
        files.dict += entry.data;
        // The position in sorted order, not the index in entries, is what the .syn has to refer
        // to.
        for (const std::string& synonym : entry.synonyms)
            synonyms.push_back({&synonym, size32(position)});
    }
    // The loop checks the size before each append, so the end of the last article still needs its
    // check.
    size32(files.dict.size());
    std::stable_sort(synonyms.begin(), synonyms.end(), [](const Synonym& a, const Synonym& b) {
        return Compare(*a.word, *b.word) < 0;
    });
    for (const Synonym& synonym : synonyms) {
        files.syn += *synonym.word;
        files.syn += '\0';
        putBigEndian32(files.syn, synonym.index);
    }
    files.wordCount = size32(order.size());
    files.synWordCount = size32(synonyms.size());

    files.ifo = "StarDict's dict ifo file\nversion=2.4.2\n";
    files.ifo += "bookname=" + info.bookname + "\n";
    files.ifo += "wordcount=" + std::to_string(files.wordCount) + "\n";
    if (files.synWordCount)
        files.ifo += "synwordcount=" + std::to_string(files.synWordCount) + "\n";
    files.ifo += "idxfilesize=" + std::to_string(files.idx.size()) + "\n";
    if (!info.author.empty()) files.ifo += "author=" + info.author + "\n";
    if (!info.description.empty()) files.ifo += "description=" + info.description + "\n";
    files.ifo += "sametypesequence=" + info.sameTypeSequence + "\n";
    return files;
}

void Write(const Files& files, const std::string& folder, const std::string& name) {
    const std::filesystem::path base = std::filesystem::path(folder) / name;
    auto writeFile = [&](const std::string& extension, const std::string& bytes) {
        const std::filesystem::path path = base.string() + extension;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close, which flushes, so a failed open, write or flush all end up here.
        if (!out) throw FormatError("Cannot write " + path.string());
    };
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // A dictionary without synonyms writes no .syn, so an old one would otherwise stay beside the
    // new .idx and point at the wrong entries.
    std::filesystem::remove(base.string() + ".syn", ignored);
    std::filesystem::remove(base.string() + ".dict.dz", ignored);
    writeFile(".idx", files.idx);
    writeFile(".dict", files.dict);
    if (files.synWordCount) writeFile(".syn", files.syn);
    // The .ifo last: it names the others' sizes.
    writeFile(".ifo", files.ifo);
}

} // namespace stardict
