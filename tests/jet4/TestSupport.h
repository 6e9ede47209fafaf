// Helpers for the Jet 4 tests: sample rows, whole-table reads, and raw page access
// written apart from the library, so that the tests check the files independently.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "jet4/dump.h"
#include "jet4/jet4.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace jet4test {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPage = 4096;

inline std::uint16_t u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2))
                                                        << 16;
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::string hexDigits(std::size_t n, unsigned salt = 0) {
    static const char d[] = "0123456789ABCDEF";
    std::string s(n, '0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = d[(i * 7 + salt * 13 + i / 5) % 16];
    return s;
}

inline std::string repeatUtf8(const std::string& piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// One table of boundary rows: NULL and zero-length titles, 50-character titles, memo
// sizes on each side of the inline (64 bytes), compression (1024 characters) and
// single-row (4076 bytes) limits, the longest body, extreme ids.
inline std::vector<mkdb::ArticleRow> boundaryRows() {
    using R = mkdb::ArticleRow;
    const std::string chinese50 = repeatUtf8("梦", 50);
    return {
        R{2147483647, std::nullopt, std::nullopt},
        R{-2147483647, std::string(), hexDigits(32)},
        R{0, std::string("蛇"), hexDigits(62)},          // 64 stored bytes: kept in the row
        R{-1, std::string("abc"), hexDigits(63)},        // 65 bytes: one LVAL row
        R{INT32_MIN, chinese50, hexDigits(1024)},        // the longest compressed memo
        R{1, std::string(50, 'x'), hexDigits(1025)},     // plain UCS-2 from here on
        R{2, std::string("被蛇咬,ab"), hexDigits(2038)}, // 4076 bytes: still one row
        R{3, std::string("ab"), hexDigits(2039)},        // 4078 bytes: a chain
        R{4, std::string("tab\there\\ new\nline\rcr"), hexDigits(9664)},
        R{5, std::string("café"), std::string("中文的备忘录正文")},
        R{-5, std::string(), std::nullopt},
        R{123456789, repeatUtf8("考试迟到", 12) + "ab", hexDigits(16)},
    };
}

struct Row {
    std::optional<std::int32_t> id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    bool operator==(const Row&) const = default;
};

inline std::vector<Row> readArticles(const jet4::Database& db) {
    std::vector<Row> rows;
    db.table("Article").scan([&](const jet4::RowView& r) {
        Row row;
        const auto id = r.value(0);
        if (!id.isNull()) row.id = static_cast<std::int32_t>(id.integer);
        const auto title = r.value(1);
        if (!title.isNull()) row.title = title.text;
        const auto body = r.value(2);
        if (!body.isNull()) row.body = body.text;
        rows.push_back(std::move(row));
    });
    return rows;
}

inline std::vector<Row> expected(const std::vector<mkdb::ArticleRow>& rows) {
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r.id, r.title, r.body});
    return out;
}

// Reads every value of every table, as a scan by the program or the fuzzer would.
inline std::size_t readEverything(const jet4::Database& db) {
    std::size_t values = 0;
    auto names = db.tableNames();
    const auto system = db.systemTableNames();
    names.insert(names.end(), system.begin(), system.end());
    for (const auto& name : names)
        db.table(name).scan([&](const jet4::RowView& row) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                (void)row.value(i);
                ++values;
            }
        });
    return values;
}

inline std::string dumpOf(const jet4::Database& db, const std::string& table) {
    std::ostringstream out;
    jet4::dumpTable(db.table(table), out);
    return out.str();
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("jet4test-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The row bytes a data-page slot names.
inline std::pair<std::size_t, std::size_t> rowBounds(const Bytes& file, std::uint32_t page,
                                                     unsigned row) {
    const std::size_t base = page * kPage;
    const std::size_t begin = u16(file, base + 14 + 2 * row) & 0x1FFF;
    const std::size_t end = row == 0 ? kPage : (u16(file, base + 14 + 2 * (row - 1)) & 0x1FFF);
    return {base + begin, base + end};
}

// An index read by following its pages: every leaf entry in leaf order, with checks
// of the page headers, entry bitmaps, free space, links, node entries and tail.
struct IndexWalk {
    std::vector<Bytes> entries; // whole leaf entries, row pointer included
    int levels = 0;
    std::size_t leaves = 0;
};

inline std::vector<Bytes> indexPageEntries(const Bytes& file, std::uint32_t page) {
    const std::size_t base = page * kPage;
    const std::size_t prefix = u16(file, base + 0x18);
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 1; i < (0x1E0 - 0x1B) * 8; ++i)
        if (file.at(base + 0x1B + i / 8) >> (i % 8) & 1) starts.push_back(i);
    std::vector<Bytes> entries;
    if (starts.size() == 1) {
        EXPECT_EQ(u16(file, base + 2), kPage - 0x1E0) << "empty index page " << page;
        return entries;
    }
    EXPECT_EQ(u16(file, base + 2), kPage - 0x1E0 - starts.back()) << "free space of " << page;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        Bytes e;
        if (k > 0)
            e.assign(entries[0].begin(), entries[0].begin() + static_cast<std::ptrdiff_t>(prefix));
        e.insert(e.end(), file.begin() + static_cast<std::ptrdiff_t>(base + 0x1E0 + starts[k]),
                 file.begin() + static_cast<std::ptrdiff_t>(base + 0x1E0 + starts[k + 1]));
        entries.push_back(std::move(e));
    }
    return entries;
}

inline std::uint32_t be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

inline IndexWalk walkIndex(const Bytes& file, std::uint32_t root, std::uint32_t tablePage) {
    IndexWalk walk;
    // The last entry of a page, without the child pointer of a node entry.
    const auto lastOf = [&](std::uint32_t page) -> Bytes {
        const auto entries = indexPageEntries(file, page);
        if (entries.empty()) return {};
        Bytes e = entries.back();
        if (file.at(page * kPage) == 0x03) e.resize(e.size() >= 4 ? e.size() - 4 : 0);
        return e;
    };
    std::uint32_t page = root;
    std::uint32_t tail = 0;
    for (int depth = 0; depth < 8; ++depth) {
        const std::size_t base = page * kPage;
        EXPECT_EQ(u32(file, base + 4), tablePage) << "owner of index page " << page;
        ++walk.levels;
        if (file.at(base) == 0x04) break;
        EXPECT_EQ(file.at(base), 0x03) << "page " << page << " should be an index node";
        const auto entries = indexPageEntries(file, page);
        for (const auto& e : entries) {
            // A node entry repeats the last entry of its child.
            const Bytes key(e.begin(), e.end() - 4);
            EXPECT_EQ(lastOf(be32(e, e.size() - 4)), key) << "node entry on page " << page;
        }
        if (u32(file, base + 20)) tail = u32(file, base + 20);
        page = entries.empty() ? tail : be32(entries.front(), entries.front().size() - 4);
    }
    // Leaves, left to right.
    std::uint32_t previous = 0;
    for (std::size_t guard = 0; page && guard < file.size() / kPage; ++guard) {
        const std::size_t base = page * kPage;
        EXPECT_EQ(file.at(base), 0x04) << "page " << page << " should be an index leaf";
        EXPECT_EQ(u32(file, base + 12), previous) << "prev link of leaf " << page;
        for (auto& e : indexPageEntries(file, page))
            walk.entries.push_back(std::move(e));
        ++walk.leaves;
        previous = page;
        page = u32(file, base + 16);
    }
    if (tail) {
        EXPECT_EQ(previous, tail) << "the tail should be the last leaf";
    }
    return walk;
}

} // namespace jet4test
