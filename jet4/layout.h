// What the writer is given: tables as columns, indexes and rows of cells, grouped as
// their pages are to lie in the file. Shared by the writer's entry points (writer.h)
// and its inner parts (plan.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jet4/jet4.h"

namespace jet4::detail {

// A value to store: Integer for Boolean, Byte, Int, Long and (as the exact count of
// 1/10000 units) Money; Real for Float, Double, DateTime and Money; Text for Text and
// Memo; Bytes for Binary, OLE, GUID (16) and Numeric (17 stored bytes). TablePage stands for the
// definition page of the table named in `text`, known only once pages are placed (the catalog's Id
// column).
struct Cell {
    enum class Kind { Null, Integer, Real, Text, Bytes, TablePage } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::u16string text;
    std::vector<std::uint8_t> bytes;
    std::string table;

    static Cell null() { return {}; }
    static Cell of(std::int64_t v) {
        Cell c;
        c.kind = Kind::Integer;
        c.integer = v;
        return c;
    }
    static Cell ofReal(double v) {
        Cell c;
        c.kind = Kind::Real;
        c.real = v;
        return c;
    }
    static Cell ofText(std::u16string v) {
        Cell c;
        c.kind = Kind::Text;
        c.text = std::move(v);
        return c;
    }
    static Cell ofBytes(std::vector<std::uint8_t> v) {
        Cell c;
        c.kind = Kind::Bytes;
        c.bytes = std::move(v);
        return c;
    }
    static Cell pageOf(std::string tableName) {
        Cell c;
        c.kind = Kind::TablePage;
        c.table = std::move(tableName);
        return c;
    }
};

struct ColumnDef {
    std::u16string name;
    ColumnType type = ColumnType::Long;
    int length = 0;          // bytes; TEXT 2 per character, BINARY up to 255; others implied
    bool compressed = false; // TEXT/MEMO: store in compressed Unicode where it applies
    bool autoLong = false;
    bool system = false; // maintained and hidden by the engine (flag 0x10)
    bool sid = false;    // holds a security identifier (flag 0x20)
    int precision = 18;  // NUMERIC
    int scale = 0;       // NUMERIC
};

struct IndexDef {
    std::u16string name;
    std::vector<int> columns; // positions, all ascending
    std::uint8_t flags = 0x80;
    bool primaryKey = false;
};

struct TableLayout {
    std::string name; // for TablePage cells and messages
    bool system = false;
    bool referenceOwnedMap = false; // owned-pages map as a reference map (type 1)
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    std::vector<std::vector<Cell>> rows;
    std::uint32_t autoNumber = 0;
    std::vector<std::uint8_t> properties; // the catalog row's property blob (user tables)
};

// Tables of one group share a page of usage maps. Within a group the pages come in
// this order: definitions, the map page, index pages, data pages, long-value pages.
struct PageGroup {
    std::vector<TableLayout> tables;
};

struct FileLayout {
    std::vector<PageGroup> groups; // the first table of the first group must be the catalog
    std::uint16_t codePage = 936;
    std::uint16_t sortLcid = 2052; // the header's sort order and every column's collation
    double creationDate = 0;       // days since 1899-12-30
    std::uint16_t headerStamp = 0; // the 2-byte field at 0x6A
};

// Longest memo text stored in compressed Unicode.
inline constexpr std::size_t kCompressedMemoMaxChars = 1024;

} // namespace jet4::detail
