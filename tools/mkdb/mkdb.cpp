// mkdb: compiles the article texts into the Access 2000 database the program carries.
//
//   mkdb [--seed S] OUT.mdb [ARTICLES.txt...]   the articles of the given files
//   mkdb --synthetic N [--seed S] OUT.mdb        N generated articles, for benchmarks
//
// Files are taken in the byte order of their names, articles in file order. The same
// texts and seed always give the same bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ArticleText.h"

namespace {

constexpr std::uint64_t kDefaultSeed = 2013119;

int usage() {
    std::cerr << "usage: mkdb [--seed S] OUT.mdb [ARTICLES.txt...]\n"
                 "       mkdb --synthetic N [--seed S] OUT.mdb\n";
    return 2;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw mkdb::TextError("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw mkdb::TextError("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = kDefaultSeed;
    long long synthetic = -1;
    std::vector<std::string> positional;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if ((arg == "--seed" || arg == "--synthetic") && i + 1 < argc) {
                const std::string value = argv[++i];
                std::size_t used = 0;
                const unsigned long long n = std::stoull(value, &used);
                if (used != value.size()) return usage();
                if (arg == "--seed")
                    seed = n;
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
    if (positional.empty() || (synthetic >= 0 && positional.size() != 1)) return usage();
    const std::string out = positional[0];

    try {
        std::vector<jet4::ArticleRow> rows;
        if (synthetic >= 0) {
            rows = mkdb::syntheticArticles(static_cast<std::size_t>(synthetic), seed);
        } else {
            std::vector<std::string> files(positional.begin() + 1, positional.end());
            // Byte order of the file names, whatever folders they were given in.
            std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
                const auto na = std::filesystem::path(a).filename().string();
                const auto nb = std::filesystem::path(b).filename().string();
                return na != nb ? na < nb : a < b;
            });
            std::vector<mkdb::Article> articles;
            for (const auto& file : files) {
                auto parsed = mkdb::parseArticleText(readFile(file), file);
                articles.insert(articles.end(), parsed.begin(), parsed.end());
            }
            const auto ids = mkdb::randomIds(articles.size(), seed);
            for (std::size_t i = 0; i < articles.size(); ++i) {
                std::string body;
                try {
                    body = mkdb::storedBody(articles[i]);
                } catch (const mkdb::TextError& e) {
                    throw mkdb::TextError("article '" + articles[i].title + "': " + e.what());
                }
                rows.push_back({ids[i], articles[i].title, std::move(body)});
            }
        }
        const auto bytes = jet4::writeArticleDatabase(rows, seed);
        writeFileAtomically(out, bytes);
        std::size_t digits = 0;
        for (const auto& r : rows)
            digits += r.body ? r.body->size() : 0;
        std::printf("mkdb: %zu articles, %zu hex digits, %zu bytes", rows.size(), digits,
                    bytes.size());
        if (digits)
            std::printf(" (%.3f bytes per digit)", static_cast<double>(bytes.size()) / digits);
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "mkdb: " << e.what() << '\n';
        return 1;
    }
}
