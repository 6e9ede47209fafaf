// mkdb: compiles the article texts into the Access 2000 database the program carries.
//
//   mkdb [--seed S] OUT.mdb [ARTICLES.txt...]   the articles of the given files
//   mkdb --synthetic N [--seed S] OUT.mdb        N generated articles, for benchmarks
//   mkdb --check [--min-count N] [--min-average C] ARTICLES.txt...
//                                                checks the dictionary's rules on what
//                                                the same parser reads; lists problems
//
// Files are taken in the byte order of their names, articles in file order, each
// article's row followed by one row per alias title. The same texts and seed always give
// the same bytes. Only --check applies the dictionary's rules; compiling needs only
// texts it can parse and store.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/mkdb/ArticleCheck.h"
#include "tools/mkdb/ArticleDatabase.h"
#include "tools/mkdb/ArticleText.h"

namespace {

// Feeds both the row ids and the database writer, so a new value changes the ids in every file
// built without --seed.
constexpr std::uint64_t kDefaultSeed = 2013119;

// Returns 2 for a wrong command line, which sets it apart from 1, the status for failed work or
// problems found.
int usage() {
    std::cerr << "usage: mkdb [--seed S] OUT.mdb [ARTICLES.txt...]\n"
                 "       mkdb --synthetic N [--seed S] OUT.mdb\n"
                 "       mkdb --check [--min-count N] [--min-average C] ARTICLES.txt...\n";
    return 2;
}

std::string readFile(const std::string& path) {
    // Binary mode hands the parser the bytes as they are, with no translation of line ends. An
    // empty file gives an empty string, which parses to no articles.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw mkdb::TextError("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes beside the target and then renames over it, so the target's name does not stand for a
// half-written file while the bytes are going out. An exception before the rename leaves a file
// already at that path unchanged.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw mkdb::TextError("cannot write " + temporary);
    }
    // The block above has closed the stream by now; some systems refuse to rename a file that is
    // still open.
    std::filesystem::rename(temporary, path);
}

// Byte order of the file names, whatever folders they were given in.
void sortByName(std::vector<std::string>& files) {
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const auto na = std::filesystem::path(a).filename().string();
        const auto nb = std::filesystem::path(b).filename().string();
        // The full path settles equal names, so the order does not depend on how the arguments
        // were given. b/01.txt comes before a/02.txt, but a/01.txt before b/01.txt.
        return na != nb ? na < nb : a < b;
    });
}

// Prints one line per problem and then a summary, and returns 0 only if there was no problem.
int check(std::vector<std::string> files, std::size_t minCount, double minAverage) {
    sortByName(files);
    std::vector<mkdb::SourcedArticle> articles;
    std::vector<std::string> unreadable;
    for (const auto& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        // Caught per file, so one that cannot be read or parsed becomes a problem and the others
        // are still checked. Its articles are missing from the counts, the average and the
        // comparisons.
        try {
            for (auto& a : mkdb::parseArticleText(readFile(file), name))
                articles.push_back({name, std::move(a)});
        } catch (const mkdb::TextError& e) {
            unreadable.push_back(e.what());
        }
    }
    auto result = mkdb::checkArticles(articles, minCount, minAverage);
    // File errors go to the front, since they can explain later ones, such as too few articles.
    result.problems.insert(result.problems.begin(), unreadable.begin(), unreadable.end());
    for (const auto& problem : result.problems)
        std::printf("%s\n", problem.c_str());
    std::printf("%zu articles, %zu alias titles, %zu rows in %zu files, %zu problems; bodies "
                "%zu to %zu characters, average %.1f; the closest pair shares %.1f%% of its "
                "6-grams\n",
                result.articles, result.aliases, result.articles + result.aliases, files.size(),
                result.problems.size(), result.shortestBody, result.longestBody, result.averageBody,
                result.highestShare * 100);
    return result.problems.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = kDefaultSeed;
    // -1 means the option was not given; 0 is a valid count and writes a table without rows.
    long long synthetic = -1;
    bool checking = false;
    unsigned long long minCount = 0;
    double minAverage = 0;
    std::vector<std::string> positional;
    try {
        // An option that takes a value matches only if an argument follows. A trailing --seed
        // therefore falls through to the test for a leading -- and shows the usage.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--check") {
                checking = true;
            } else if (arg == "--min-average" && i + 1 < argc) {
                minAverage = std::stod(argv[++i]);
            } else if ((arg == "--seed" || arg == "--synthetic" || arg == "--min-count") &&
                       i + 1 < argc) {
                const std::string value = argv[++i];
                std::size_t used = 0;
                const unsigned long long n = std::stoull(value, &used);
                // stoull stops at the first character that is not a digit, so 12x would otherwise
                // pass as 12. Input without a number makes it throw, which also ends in the usage.
                if (used != value.size()) return usage();
                if (arg == "--seed")
                    seed = n;
                else if (arg == "--min-count")
                    minCount = n;
                else
                    synthetic = static_cast<long long>(n);
            } else if (arg.rfind("--", 0) == 0) {
                return usage();
            } else {
                positional.push_back(arg);
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    // Checking has no output file: the first positional argument is an article file here, while
    // below it is the database to write.
    if (checking) return positional.empty() ? usage() : check(positional, minCount, minAverage);
    // Generated articles take no input files, so anything besides the output path is an error. In
    // the other mode the output path alone is enough and gives an empty table.
    if (positional.empty() || (synthetic >= 0 && positional.size() != 1)) return usage();
    const std::string out = positional[0];

    // Writing comes last, so an error while parsing, enciphering or laying out the table ends the
    // run before the output is touched. Unlike in check, the first bad file stops everything.
    try {
        std::vector<mkdb::ArticleRow> rows;
        std::size_t aliases = 0;
        if (synthetic >= 0) {
            rows = mkdb::syntheticArticles(static_cast<std::size_t>(synthetic), seed);
        } else {
            std::vector<std::string> files(positional.begin() + 1, positional.end());
            sortByName(files);
            std::vector<mkdb::Article> articles;
            for (const auto& file : files) {
                auto parsed = mkdb::parseArticleText(readFile(file), file);
                articles.insert(articles.end(), parsed.begin(), parsed.end());
            }
            rows = mkdb::articleRows(articles, seed);
            // Each article has one row for its title and one per alias, so the surplus of rows is
            // the number of aliases. For generated rows it stays 0.
            aliases = rows.size() - articles.size();
        }
        const auto bytes = mkdb::writeArticleDatabase(rows, seed);
        writeFileAtomically(out, bytes);
        std::size_t digits = 0;
        for (const auto& r : rows)
            digits += r.body ? r.body->size() : 0;
        std::printf("mkdb: %zu articles, %zu alias titles, %zu rows, %zu hex digits, %zu bytes",
                    rows.size() - aliases, aliases, rows.size(), digits, bytes.size());
        // Without any body the ratio would divide by zero.
        if (digits)
            std::printf(" (%.3f bytes per digit)",
                        static_cast<double>(bytes.size()) / static_cast<double>(digits));
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "mkdb: " << e.what() << '\n';
        return 1;
    }
}
