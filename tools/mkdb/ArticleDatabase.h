// The database the program carries: the table Article, written by jet4's writer with the
// engine's system tables around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkdb {

struct ArticleRow {
    std::int32_t id;
    std::optional<std::string> title; // UTF-8, at most 50 UTF-16 code units
    std::optional<std::string> body;  // UTF-8 (here ASCII hex); never empty
};

// Builds the whole file. The same rows and seed give the same bytes. Throws jet4::Error for
// a title longer than 50 characters, an empty body, a repeated id or invalid UTF-8.
std::vector<std::uint8_t> writeArticleDatabase(const std::vector<ArticleRow>& rows,
                                               std::uint64_t seed);

} // namespace mkdb
