// The writer's inner parts, shared by its files. Each table is first planned (rows
// encoded, long values split into LVAL rows, rows packed into pages, index trees
// shaped), then pages are numbered group by group, then every page is filled in.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jet4/bytes.h"
#include "jet4/format.h"
#include "jet4/layout.h"

namespace jet4::detail {

using Bytes = std::vector<std::uint8_t>;
// Table names to their definition pages, for TablePage cells.
using PageResolver = std::map<std::string, std::uint32_t>;

// A row of an LVAL page. Rows of a chain start with the pointer to the next one.
struct LvalRow {
    Bytes bytes;
    int next = -1; // index of the next chunk of a chain
    std::uint32_t page = 0;
    unsigned row = 0;
    std::uint32_t pointer() const { return format::rowPointer(page, row); }
};

// An encoded row, and where its long-value fields must point once pages are numbered.
struct RowImage {
    Bytes bytes;
    struct Link {
        std::size_t at; // offset of the 4-byte LVAL pointer in the row
        int column;
        int lval;
    };
    std::vector<Link> links;
    std::uint32_t page = 0;
    unsigned row = 0;
};

struct IndexEntry {
    Bytes key; // without the row pointer
    std::size_t row;
};

struct IndexNode {
    int level = 0;                  // 0 = leaf
    std::vector<std::size_t> items; // leaf: entry numbers; node: child node numbers
    std::uint32_t page = 0;
    int prev = -1, next = -1;
    bool rightmost = false;
};

struct IndexPlan {
    const IndexDef* def = nullptr;
    std::vector<IndexEntry> entries; // sorted
    std::vector<IndexNode> nodes;
    int root = 0;
    int finalLeaf = 0;
    std::vector<int> pageOrder; // node numbers in page order, root first
};

struct UsageMap {
    std::vector<std::uint32_t> pages;
    bool reference = false;
    std::vector<std::uint32_t> bitmapPages; // reference maps: one per 32736-page span
    unsigned row = 0;                       // row on the group's map page
};

struct TablePlan {
    const TableLayout* layout = nullptr;
    std::vector<int> fixedOffset; // per column; -1 for variable columns
    std::vector<int> varIndex;    // per column; -1 for fixed columns
    int varColumns = 0;
    std::vector<RowImage> rows;
    std::map<int, std::vector<LvalRow>> lval; // per long column
    std::vector<std::vector<std::size_t>> dataPages;
    std::map<int, std::vector<std::vector<std::size_t>>> lvalPages;
    std::vector<IndexPlan> indexes;

    std::uint32_t definitionPage = 0;
    std::vector<std::uint32_t> dataPageNumbers;
    std::map<int, std::vector<std::uint32_t>> lvalPageNumbers;
    UsageMap owned, free;
    std::vector<UsageMap> indexMaps;
    std::map<int, std::pair<UsageMap, UsageMap>> longMaps; // owned, free
};

// The pages of the file being written, zeroed when added.
struct PageImages {
    std::vector<std::array<std::uint8_t, format::kPageSize>> pages;
    std::uint32_t add();
    std::uint8_t* at(std::uint32_t page) { return pages[page].data(); }
};

// Rows (write_rows.cpp)
std::int64_t integerOf(const Cell& cell, const PageResolver& pages, const std::string& where);
void encodeRows(TablePlan& plan, const PageResolver& pages);
void packDataPages(TablePlan& plan);
// Writes rows on a data or LVAL page, packed from the end of the page.
void fillRowPage(std::uint8_t* page, const std::uint8_t owner[4],
                 const std::vector<const Bytes*>& rows);
std::uint16_t rowPageFree(const std::vector<const Bytes*>& rows);

// Long values (write_long_values.cpp)
// The field of a memo or OLE value in its row; LVAL rows go to the plan.
Bytes longValueField(Bytes data, TablePlan& plan, int column, RowImage& image);
void packLvalPages(TablePlan& plan);
// Points row fields and chain links at their LVAL rows, once pages are numbered.
void linkLongValues(TablePlan& plan);

// Indexes (write_indexes.cpp)
void planIndex(TablePlan& plan, IndexPlan& ix, const PageResolver& pages);
void writeIndex(const TablePlan& plan, const IndexPlan& ix, PageImages& out);

// Page maps (write_usage_maps.cpp)
// Plans the maps of a group's tables, numbering their bitmap pages from `next`; returns
// the next free page number.
std::uint32_t planGroupMaps(std::vector<TablePlan>& group, std::uint32_t next);
// The map rows of a table in row order, and its bitmap pages filled in.
std::vector<Bytes> writeTableMaps(const TablePlan& plan, PageImages& out);
Bytes usageMapRow(const UsageMap& map);

// Definitions (write_definitions.cpp)
Bytes tableDefinition(const TablePlan& plan, std::uint32_t mapPage, std::uint16_t sortLcid);

} // namespace jet4::detail
