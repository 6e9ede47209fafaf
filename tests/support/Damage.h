// Damaged data.mdb files: a valid database and the kinds of damage done to it, shared
// by the window's start-up tests and the program binary's damage matrix.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "jet4/jet4.h"
#include "jet4/writer.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace damage {

inline const QString kFailureMessage =
    QStringLiteral("程序发生未知错误(请确认数据库的完整性),"
                   "请联系客服！\r\n系统将自行恢复原始数据库,请重新运行程序.");

inline constexpr int kPage = 4096;

// A valid database with short, single-row and chained memos.
inline QByteArray validDatabase() {
    std::vector<mkdb::ArticleRow> rows;
    rows.reserve(42);
    for (int i = 0; i < 40; ++i)
        rows.push_back(
            {i * 7919 - 100000, "标题" + std::to_string(i), std::string(48 + i * 16, 'A')});
    rows.push_back({1, "单行备注", std::string(2000, 'B')}); // one LVAL row: 4,000 bytes
    rows.push_back({2, "链式备注", std::string(9000, 'C')}); // chained: 18,000 bytes of UCS-2
    const auto bytes = mkdb::writeArticleDatabase(rows, 7);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// A database whose titles are memos (the column check accepts them), 400 of them on far
// more pages than the reader keeps in memory: cut short while open, the list's reads fail.
inline QByteArray memoTitlesDatabase() {
    using jet4::detail::Cell;
    using jet4::detail::ColumnDef;
    jet4::detail::TableLayout table;
    table.name = "Article";
    table.columns = {ColumnDef{u"编号", jet4::ColumnType::Long},
                     ColumnDef{u"标题", jet4::ColumnType::Memo},
                     ColumnDef{u"内容", jet4::ColumnType::Memo}};
    for (int i = 0; i < 400; ++i)
        table.rows.push_back(
            {Cell::of(i), Cell::ofText(std::u16string(500, u'梦')), Cell::ofText(u"00")});
    const auto bytes = jet4::detail::writeDatabase({table}, 1);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

inline std::uint32_t u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}
inline void putU32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// Start of row r on page p, from the page's offset table.
inline qsizetype rowStart(const QByteArray& b, std::uint32_t page, int row) {
    const qsizetype at = qsizetype(page) * kPage + 14 + 2 * row;
    return qsizetype(page) * kPage +
           ((static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8) &
            0x1FFF);
}

inline QList<std::uint32_t> pagesWhere(const QByteArray& b,
                                       const std::function<bool(qsizetype)>& test) {
    QList<std::uint32_t> pages;
    for (qsizetype p = 1; p * kPage < b.size(); ++p)
        if (test(p * kPage)) pages << static_cast<std::uint32_t>(p);
    return pages;
}

inline void zeroPage(QByteArray& b, std::uint32_t page) {
    b.replace(qsizetype(page) * kPage, kPage, QByteArray(kPage, '\0'));
}

struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
};
inline void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Every kind, each named.
inline std::vector<Damage> damages() {
    const auto articleTdef = [](const QByteArray& b) {
        auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(b.begin(), b.end()));
        return db.table("Article").definitionPage();
    };
    const auto articleDataPage = [](const QByteArray& b) {
        auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(b.begin(), b.end()));
        return db.table("Article").dataPages().front();
    };
    const auto renameColumn = [](QByteArray& b) {
        // 内容 (U+5185 U+5BB9) becomes 内客 in the table definition.
        b.replace(QByteArray("\x85\x51\xB9\x5B", 4), QByteArray("\x85\x51\xA2\x5B", 4));
    };
    return {
        {"zero bytes", [](QByteArray& b) { b.clear(); }},
        {"truncated to one page", [](QByteArray& b) { b.truncate(kPage); }},
        {"truncated to three pages", [](QByteArray& b) { b.truncate(3 * kPage); }},
        {"truncated at half", [](QByteArray& b) { b.truncate(b.size() / kPage / 2 * kPage); }},
        {"last page cut off", [](QByteArray& b) { b.truncate(b.size() - kPage); }},
        {"random bytes",
         [](QByteArray& b) {
             std::mt19937 rng(5);
             for (auto& c : b)
                 c = static_cast<char>(rng());
         }},
        {"page 0 zeroed", [](QByteArray& b) { zeroPage(b, 0); }},
        {"catalog definition zeroed", [](QByteArray& b) { zeroPage(b, 2); }},
        {"Article definition zeroed", [&](QByteArray& b) { zeroPage(b, articleTdef(b)); }},
        {"Article data page zeroed", [&](QByteArray& b) { zeroPage(b, articleDataPage(b)); }},
        {"memo pages zeroed",
         [](QByteArray& b) {
             for (auto p : pagesWhere(b, [&](qsizetype at) { return b.mid(at + 4, 4) == "LVAL"; }))
                 zeroPage(b, p);
         }},
        {"usage map page zeroed",
         [&](QByteArray& b) {
             zeroPage(b, u32(b, qsizetype(articleTdef(b)) * kPage + 0x37) >> 8);
         }},
        {"bit flips in page 0", [](QByteArray& b) { b[0] = static_cast<char>(b[0] ^ 0x41); }},
        {"catalog rows flagged deleted",
         [](QByteArray& b) {
             for (auto p :
                  pagesWhere(b, [&](qsizetype at) { return b[at] == 1 && u32(b, at + 4) == 2; })) {
                 const qsizetype page = qsizetype(p) * kPage;
                 const int rows = static_cast<std::uint8_t>(b[page + 12]) |
                                  static_cast<std::uint8_t>(b[page + 13]) << 8;
                 for (int r = 0; r < rows; ++r)
                     b[page + 15 + 2 * r] = static_cast<char>(b[page + 15 + 2 * r] | 0xC0);
             }
         }},
        {"wrong version byte", [](QByteArray& b) { b[0x14] = 0x07; }},
        {"another table only",
         [](QByteArray& b) {
             b.replace(QByteArray("Article"), QByteArray("Artikel"));
             b.replace(QByteArray("A\0r\0t\0i\0c\0l\0e\0", 14),
                       QByteArray("A\0r\0t\0i\0k\0e\0l\0", 14));
         }},
        {"missing column", renameColumn},
        {"column of another type",
         [&](QByteArray& b) {
             // The third column descriptor (内容) says LONG instead of MEMO.
             const qsizetype tdef = qsizetype(articleTdef(b)) * kPage;
             const int realIndexes = static_cast<int>(u32(b, tdef + 0x33));
             const qsizetype columns = tdef + 0x3F + 12 * realIndexes;
             if (b[columns + 2 * 25] != '\x0C')
                 return; // left whole, so the test fails and shows it
             b[columns + 2 * 25] = 0x04;
         }},
        {"memo length far past the file",
         [](QByteArray& b) {
             const qsizetype at = b.indexOf(QByteArray("\xA0\x0F\x00\x40", 4));
             if (at < 0) return; // left whole, so the test fails and shows it
             b[at] = b[at + 1] = b[at + 2] = '\xFF';
         }},
        {"looping memo chain",
         [](QByteArray& b) {
             const qsizetype header = b.indexOf(QByteArray("\x50\x46\x00\x00", 4));
             if (header < 0) return; // left whole, so the test fails and shows it
             const std::uint32_t first = u32(b, header + 4);
             const std::uint32_t second =
                 u32(b, rowStart(b, first >> 8, static_cast<int>(first & 0xFF)));
             if (second == 0) return; // left whole, so the test fails and shows it
             putU32(b, rowStart(b, second >> 8, static_cast<int>(second & 0xFF)), first);
         }},
    };
}

} // namespace damage
