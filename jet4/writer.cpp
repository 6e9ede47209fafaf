// The general writer. Each table is first planned (rows encoded, long values split
// into LVAL rows, rows packed into pages, index trees shaped), then pages are numbered
// group by group, then every page is filled in with the final page numbers.
#include "writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "internal.h"

namespace jet4::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Page = std::array<std::uint8_t, kPageSize>;

constexpr std::size_t kMaxRowSize = 4060;
constexpr std::size_t kIndexSpace = kPageSize - kIndexEntries;
constexpr std::size_t kInlineMapBytes = 64;
constexpr std::size_t kMapRowSize = 69;
constexpr std::size_t kReferenceMapPointers = 17;
// Pages that keep at least this much room are listed in the free-space maps.
constexpr std::size_t kFreeSpaceWorthListing = 64;

bool isFixed(ColumnType t) {
    switch (t) {
    case ColumnType::Binary:
    case ColumnType::Text:
    case ColumnType::OLE:
    case ColumnType::Memo:
        return false;
    default:
        return true;
    }
}

bool isLong(ColumnType t) {
    return t == ColumnType::Memo || t == ColumnType::OLE;
}

int fixedSize(ColumnType t) {
    return typeFixedSize(t).value_or(0);
}

void appendBe(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A row of an LVAL page. Rows of a chain start with the pointer to the next one.
struct LvalRow {
    Bytes bytes;
    int next = -1; // index of the next chunk of a chain
    std::uint32_t page = 0;
    unsigned row = 0;
    std::uint32_t pointer() const { return page << 8 | row; }
};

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
    const IndexSpec* spec = nullptr;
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
    const TableSpec* spec = nullptr;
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

using PageResolver = std::map<std::string, std::uint32_t>;

// --- rows -------------------------------------------------------------------------------

std::int64_t integerOf(const Cell& cell, const PageResolver& pages, const std::string& where) {
    if (cell.kind == Cell::Kind::Integer) return cell.integer;
    if (cell.kind == Cell::Kind::TablePage) {
        const auto it = pages.find(cell.table);
        return it == pages.end() ? 0 : it->second;
    }
    fail(where + ": expected an integer");
}

void checkRange(std::int64_t v, std::int64_t lo, std::int64_t hi, const std::string& where) {
    if (v < lo || v > hi) fail(where + ": value " + std::to_string(v) + " is out of range");
}

Bytes longValueField(Bytes data, TablePlan& plan, int column, RowImage& image) {
    Bytes field(kLongValueHeader, 0);
    const std::size_t length = data.size();
    if (length > kLongValueLengthMask) fail("a long value is too long");
    auto& rows = plan.lval[column];
    if (length <= kInlineLongValueMax) {
        store32(field.data(), static_cast<std::uint32_t>(length) | kLongValueInline);
        field.insert(field.end(), data.begin(), data.end());
    } else if (length <= kSingleLongValueMax) {
        store32(field.data(), static_cast<std::uint32_t>(length) | kLongValueSingle);
        image.links.push_back({0, column, static_cast<int>(rows.size())});
        rows.push_back({std::move(data)});
    } else {
        store32(field.data(), static_cast<std::uint32_t>(length));
        image.links.push_back({0, column, static_cast<int>(rows.size())});
        for (std::size_t at = 0; at < length; at += kChainChunk) {
            const std::size_t take = std::min(kChainChunk, length - at);
            LvalRow chunk;
            chunk.bytes.assign(4, 0);
            chunk.bytes.insert(chunk.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                               data.begin() + static_cast<std::ptrdiff_t>(at + take));
            if (at + take < length) chunk.next = static_cast<int>(rows.size() + 1);
            rows.push_back(std::move(chunk));
        }
    }
    return field;
}

void encodeRows(TablePlan& plan, const PageResolver& pages) {
    const TableSpec& spec = *plan.spec;
    const std::size_t n = spec.columns.size();
    int fixedArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ColumnSpec& c = spec.columns[i];
        if (isFixed(c.type)) {
            plan.fixedOffset.push_back(fixedArea);
            plan.varIndex.push_back(-1);
            fixedArea += fixedSize(c.type);
        } else {
            plan.fixedOffset.push_back(-1);
            plan.varIndex.push_back(plan.varColumns++);
        }
    }
    const std::size_t maskSize = (n + 7) / 8;
    for (std::size_t r = 0; r < spec.rows.size(); ++r) {
        const auto& cells = spec.rows[r];
        const std::string where = "table " + spec.name + " row " + std::to_string(r);
        if (cells.size() != n)
            fail(where + " has " + std::to_string(cells.size()) + " values for " +
                 std::to_string(n) + " columns");
        RowImage image;
        Bytes& b = image.bytes;
        b.assign(2 + static_cast<std::size_t>(fixedArea), 0);
        store16(b.data(), static_cast<std::uint16_t>(n));
        std::vector<bool> present(n, false);
        std::vector<Bytes> variable(static_cast<std::size_t>(plan.varColumns));
        for (std::size_t i = 0; i < n; ++i) {
            const ColumnSpec& c = spec.columns[i];
            const Cell& cell = cells[i];
            const std::string at = where + " column " + utf16ToUtf8(c.name);
            if (cell.kind == Cell::Kind::Null) continue;
            if (c.type == ColumnType::Boolean) {
                present[i] = integerOf(cell, pages, at) != 0;
                continue;
            }
            present[i] = true;
            if (isFixed(c.type)) {
                std::uint8_t* p = b.data() + 2 + plan.fixedOffset[i];
                switch (c.type) {
                case ColumnType::Byte: {
                    const auto v = integerOf(cell, pages, at);
                    checkRange(v, 0, 255, at);
                    p[0] = static_cast<std::uint8_t>(v);
                    break;
                }
                case ColumnType::Int: {
                    const auto v = integerOf(cell, pages, at);
                    checkRange(v, -32768, 32767, at);
                    store16(p, static_cast<std::uint16_t>(v));
                    break;
                }
                case ColumnType::Long: {
                    const auto v = integerOf(cell, pages, at);
                    checkRange(v, INT32_MIN, INT32_MAX, at);
                    store32(p, static_cast<std::uint32_t>(v));
                    break;
                }
                case ColumnType::Money: {
                    // An integer is the exact count of 1/10000 units; a real is rounded.
                    std::int64_t units = cell.integer;
                    if (cell.kind == Cell::Kind::Real) {
                        const double scaled = std::round(cell.real * 10000.0);
                        if (!(std::fabs(scaled) < 0x1p63)) fail(at + ": value is out of range");
                        units = static_cast<std::int64_t>(scaled);
                    } else if (cell.kind != Cell::Kind::Integer) {
                        fail(at + ": expected a number");
                    }
                    store32(p, static_cast<std::uint32_t>(units));
                    store32(p + 4,
                            static_cast<std::uint32_t>(static_cast<std::uint64_t>(units) >> 32));
                    break;
                }
                case ColumnType::Float: {
                    if (cell.kind != Cell::Kind::Real) fail(at + ": expected a real number");
                    const float f = static_cast<float>(cell.real);
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    store32(p, bits);
                    break;
                }
                case ColumnType::Double:
                case ColumnType::DateTime: {
                    if (cell.kind != Cell::Kind::Real) fail(at + ": expected a real number");
                    std::uint64_t bits;
                    std::memcpy(&bits, &cell.real, 8);
                    store32(p, static_cast<std::uint32_t>(bits));
                    store32(p + 4, static_cast<std::uint32_t>(bits >> 32));
                    break;
                }
                default: // GUID, Numeric: the stored bytes
                    if (cell.kind != Cell::Kind::Bytes ||
                        cell.bytes.size() != static_cast<std::size_t>(fixedSize(c.type)))
                        fail(at + ": expected " + std::to_string(fixedSize(c.type)) + " bytes");
                    std::memcpy(p, cell.bytes.data(), cell.bytes.size());
                }
                continue;
            }
            const auto v = static_cast<std::size_t>(plan.varIndex[i]);
            switch (c.type) {
            case ColumnType::Text:
                if (cell.kind != Cell::Kind::Text) fail(at + ": expected text");
                if (cell.text.size() * 2 > static_cast<std::size_t>(c.length))
                    fail(at + ": text of " + std::to_string(cell.text.size()) +
                         " characters is longer than the column's " + std::to_string(c.length / 2));
                variable[v] = encodeStoredText(cell.text, c.compressed);
                break;
            case ColumnType::Binary:
                if (cell.kind != Cell::Kind::Bytes) fail(at + ": expected bytes");
                if (cell.bytes.size() > static_cast<std::size_t>(c.length))
                    fail(at + ": value is longer than the column");
                variable[v] = cell.bytes;
                break;
            default: { // Memo, OLE
                Bytes data;
                if (c.type == ColumnType::Memo) {
                    if (cell.kind != Cell::Kind::Text) fail(at + ": expected text");
                    data = encodeStoredText(cell.text, c.compressed && cell.text.size() <=
                                                                           kCompressedMemoMaxChars);
                } else {
                    if (cell.kind != Cell::Kind::Bytes) fail(at + ": expected bytes");
                    data = cell.bytes;
                }
                variable[v] = longValueField(std::move(data), plan, static_cast<int>(i), image);
            }
            }
        }
        // Variable data in slot order, then eod, the offsets last to first, the count.
        std::vector<std::uint16_t> offsets;
        for (std::size_t v = 0; v < variable.size(); ++v) {
            offsets.push_back(static_cast<std::uint16_t>(b.size()));
            // A long value's LVAL pointer sits 4 bytes into its field.
            for (auto& link : image.links)
                if (plan.varIndex[static_cast<std::size_t>(link.column)] == static_cast<int>(v))
                    link.at = b.size() + 4;
            b.insert(b.end(), variable[v].begin(), variable[v].end());
        }
        if (plan.varColumns > 0) {
            const auto eod = static_cast<std::uint16_t>(b.size());
            b.push_back(0);
            b.push_back(0);
            store16(b.data() + b.size() - 2, eod);
            for (std::size_t v = offsets.size(); v-- > 0;) {
                b.push_back(0);
                b.push_back(0);
                store16(b.data() + b.size() - 2, offsets[v]);
            }
            b.push_back(0);
            b.push_back(0);
            store16(b.data() + b.size() - 2, static_cast<std::uint16_t>(plan.varColumns));
        }
        for (std::size_t k = 0; k < maskSize; ++k) {
            std::uint8_t m = 0;
            for (std::size_t bit = 0; bit < 8 && k * 8 + bit < n; ++bit)
                if (present[k * 8 + bit]) m = static_cast<std::uint8_t>(m | (1u << bit));
            b.push_back(m);
        }
        if (b.size() > kMaxRowSize)
            fail(where + " needs " + std::to_string(b.size()) + " bytes, more than a row can hold");
        plan.rows.push_back(std::move(image));
    }
}

// --- page packing ---------------------------------------------------------------------

void packDataPages(TablePlan& plan) {
    std::size_t used = 0;
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const std::size_t need = plan.rows[r].bytes.size() + 2;
        if (plan.dataPages.empty() || plan.dataPages.back().size() == kMaxRowsPerPage ||
            kDataRowTable + used + need > kPageSize) {
            plan.dataPages.emplace_back();
            used = 0;
        }
        plan.dataPages.back().push_back(r);
        used += need;
    }
}

void packLvalPages(TablePlan& plan) {
    // First fit over the most recent pages: LVAL rows need no order.
    constexpr std::size_t kWindow = 16;
    for (auto& [column, rows] : plan.lval) {
        auto& pages = plan.lvalPages[column];
        std::vector<std::size_t> used;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::size_t need = rows[r].bytes.size() + 2;
            std::size_t chosen = pages.size();
            for (std::size_t p = pages.size() > kWindow ? pages.size() - kWindow : 0;
                 p < pages.size(); ++p)
                if (pages[p].size() < kMaxRowsPerPage &&
                    kDataRowTable + used[p] + need <= kPageSize) {
                    chosen = p;
                    break;
                }
            if (chosen == pages.size()) {
                pages.emplace_back();
                used.push_back(0);
            }
            pages[chosen].push_back(r);
            used[chosen] += need;
        }
    }
}

// --- indexes --------------------------------------------------------------------------

// Index bytes of a text as the engine writes them for ASCII names, in the sort orders
// 1033 and 2052 alike: one code per character (two for the underscore), then 01 00.
// Every code was read from the keys of engine-made files (see README); upper and lower
// case share a code. A character without a known code is refused rather than guessed.
std::optional<std::array<std::uint8_t, 2>> textKeyCode(char16_t c) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    static constexpr std::uint8_t kLetters[26] = {
        0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
        0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x00, 0x00, 0x75, 0x76, 0x00};
    static constexpr std::uint8_t kDigits[10] = {0x00, 0x38, 0x3A, 0x3C, 0x3E,
                                                 0x00, 0x00, 0x00, 0x00, 0x00};
    std::uint8_t code = 0;
    if (c >= u'a' && c <= u'z') code = kLetters[c - u'a'];
    if (c >= u'0' && c <= u'9') code = kDigits[c - u'0'];
    if (c == u'_') return std::array<std::uint8_t, 2>{0x2B, 0x03};
    if (code == 0) return std::nullopt;
    return std::array<std::uint8_t, 2>{code, 0x00};
}

void appendTextKey(Bytes& key, const std::u16string& text) {
    for (char16_t c : text) {
        const auto code = textKeyCode(c);
        if (!code) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
            fail(std::string("no index key is known for the character U+") + hex);
        }
        key.push_back((*code)[0]);
        if ((*code)[1]) key.push_back((*code)[1]);
    }
    key.push_back(0x01);
    key.push_back(0x00);
}

Bytes indexKey(const TablePlan& plan, const IndexSpec& index, std::size_t row,
               const PageResolver& pages) {
    Bytes key;
    for (int column : index.columns) {
        const ColumnSpec& c = plan.spec->columns[static_cast<std::size_t>(column)];
        const Cell& cell = plan.spec->rows[row][static_cast<std::size_t>(column)];
        if (cell.kind == Cell::Kind::Null) {
            key.push_back(0x00);
            continue;
        }
        key.push_back(0x7F);
        const std::string at = "index " + utf16ToUtf8(index.name);
        switch (c.type) {
        case ColumnType::Byte:
            appendBe(key, static_cast<std::uint64_t>(integerOf(cell, pages, at)), 1);
            break;
        case ColumnType::Int:
            appendBe(key, static_cast<std::uint16_t>(integerOf(cell, pages, at)) ^ 0x8000u, 2);
            break;
        case ColumnType::Long:
            appendBe(key, static_cast<std::uint32_t>(integerOf(cell, pages, at)) ^ 0x80000000u, 4);
            break;
        case ColumnType::Text:
            appendTextKey(key, cell.text);
            break;
        default:
            fail(at + ": columns of this type cannot be indexed by this writer");
        }
    }
    return key;
}

void planIndex(TablePlan& plan, IndexPlan& ix, const PageResolver& pages) {
    const IndexSpec& spec = *ix.spec;
    for (std::size_t r = 0; r < plan.rows.size(); ++r)
        ix.entries.push_back({indexKey(plan, spec, r, pages), r});
    std::stable_sort(ix.entries.begin(), ix.entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
    if (spec.flags & 0x01)
        for (std::size_t i = 1; i < ix.entries.size(); ++i)
            if (ix.entries[i].key == ix.entries[i - 1].key)
                fail("table " + plan.spec->name + ": the unique index " + utf16ToUtf8(spec.name) +
                     " would hold the same value twice");

    // Leaves, filled in order.
    std::vector<int> level;
    std::size_t used = kIndexSpace;
    for (std::size_t e = 0; e < ix.entries.size(); ++e) {
        const std::size_t size = ix.entries[e].key.size() + 4;
        if (used + size > kIndexSpace) {
            ix.nodes.push_back({});
            level.push_back(static_cast<int>(ix.nodes.size() - 1));
            used = 0;
        }
        ix.nodes.back().items.push_back(e);
        used += size;
    }
    if (level.empty()) {
        ix.nodes.push_back({});
        level.push_back(0);
    }
    ix.finalLeaf = level.back();
    // Node levels. A node entry repeats the last entry of its child plus the child's
    // page; the last leaf has no entry and hangs from the right edge as the tail.
    const auto entrySize = [&](int node) {
        int cur = node;
        while (ix.nodes[static_cast<std::size_t>(cur)].level > 0)
            cur = static_cast<int>(ix.nodes[static_cast<std::size_t>(cur)].items.back());
        const auto& leaf = ix.nodes[static_cast<std::size_t>(cur)];
        return ix.entries[leaf.items.back()].key.size() + 4 + 4; // key, row pointer, child
    };
    int depth = 0;
    while (level.size() > 1) {
        ++depth;
        std::vector<int> children = level;
        if (depth == 1) children.pop_back(); // the tail leaf
        std::vector<int> parents;
        used = kIndexSpace;
        for (int child : children) {
            const std::size_t size = entrySize(child);
            if (used + size > kIndexSpace) {
                IndexNode node;
                node.level = depth;
                ix.nodes.push_back(node);
                parents.push_back(static_cast<int>(ix.nodes.size() - 1));
                used = 0;
            }
            ix.nodes.back().items.push_back(static_cast<std::size_t>(child));
            used += size;
        }
        level = parents;
    }
    ix.root = level.back();
    // Links along each level and the right edge.
    std::map<int, std::vector<int>> byLevel;
    for (std::size_t i = 0; i < ix.nodes.size(); ++i)
        byLevel[ix.nodes[i].level].push_back(static_cast<int>(i));
    for (auto& [lvl, ids] : byLevel) {
        for (std::size_t k = 0; k < ids.size(); ++k) {
            IndexNode& node = ix.nodes[static_cast<std::size_t>(ids[k])];
            node.prev = k > 0 ? ids[k - 1] : -1;
            node.next = k + 1 < ids.size() ? ids[k + 1] : -1;
            node.rightmost = k + 1 == ids.size();
        }
    }
    ix.pageOrder.push_back(ix.root);
    for (std::size_t i = 0; i < ix.nodes.size(); ++i)
        if (static_cast<int>(i) != ix.root) ix.pageOrder.push_back(static_cast<int>(i));
}

TablePlan planTable(const TableSpec& spec, const PageResolver& pages) {
    TablePlan plan;
    plan.spec = &spec;
    encodeRows(plan, pages);
    packDataPages(plan);
    packLvalPages(plan);
    for (const auto& index : spec.indexes) {
        for (int column : index.columns)
            if (column < 0 || static_cast<std::size_t>(column) >= spec.columns.size())
                fail("table " + spec.name + ": an index names a column it does not have");
        IndexPlan ix;
        ix.spec = &index;
        planIndex(plan, ix, pages);
        plan.indexes.push_back(std::move(ix));
    }
    return plan;
}

// --- page images ----------------------------------------------------------------------

struct Output {
    std::vector<Page> pages;
    std::uint32_t allocate() {
        pages.emplace_back();
        pages.back().fill(0);
        return static_cast<std::uint32_t>(pages.size() - 1);
    }
    std::uint8_t* at(std::uint32_t page) { return pages[page].data(); }
};

// Writes rows on a data or LVAL page, packed from the end of the page.
void fillRowPage(std::uint8_t* p, const std::uint8_t owner[4],
                 const std::vector<const Bytes*>& rows) {
    p[0] = kPageData;
    p[1] = 0x01;
    std::memcpy(p + 4, owner, 4);
    store16(p + kDataRowCount, static_cast<std::uint16_t>(rows.size()));
    std::size_t top = kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        top -= rows[i]->size();
        std::memcpy(p + top, rows[i]->data(), rows[i]->size());
        store16(p + kDataRowTable + 2 * i, static_cast<std::uint16_t>(top));
    }
    store16(p + 2, static_cast<std::uint16_t>(top - (kDataRowTable + 2 * rows.size())));
}

std::uint16_t rowPageFree(const std::vector<const Bytes*>& rows) {
    std::size_t used = kDataRowTable;
    for (const Bytes* r : rows)
        used += r->size() + 2;
    return static_cast<std::uint16_t>(kPageSize - used);
}

Bytes usageMapRow(const UsageMap& map) {
    Bytes row(kMapRowSize, 0);
    if (map.reference) {
        row[0] = 1;
        for (std::size_t k = 0; k < map.bitmapPages.size() && k < kReferenceMapPointers; ++k)
            store32(row.data() + 1 + 4 * k, map.bitmapPages[k]);
        return row;
    }
    row[0] = 0;
    const std::uint32_t start = map.pages.empty() ? 0 : map.pages.front();
    store32(row.data() + 1, start);
    for (std::uint32_t page : map.pages) {
        const std::uint32_t bit = page - start;
        row[5 + bit / 8] = static_cast<std::uint8_t>(row[5 + bit / 8] | (1u << (bit % 8)));
    }
    return row;
}

void chooseMapKind(UsageMap& map, bool forceReference) {
    map.reference = forceReference || (!map.pages.empty() &&
                                       map.pages.back() - map.pages.front() >= kInlineMapBytes * 8);
}

struct Writer {
    const FileSpec& spec;
    std::vector<std::vector<TablePlan>> plans; // per group
    std::vector<std::uint32_t> mapPages;       // per group
    PageResolver resolver;
    Output out;

    explicit Writer(const FileSpec& s) : spec(s) {}

    void plan() {
        plans.clear();
        for (const auto& group : spec.groups) {
            plans.emplace_back();
            for (const auto& table : group.tables)
                plans.back().push_back(planTable(table, resolver));
        }
    }

    // Numbers every planned page; returns the table pages it arrived at.
    PageResolver number() {
        std::uint32_t next = 2; // 0 header, 1 the database's page map
        PageResolver result;
        mapPages.clear();
        for (auto& group : plans) {
            for (auto& t : group) {
                t.definitionPage = next++;
                result[t.spec->name] = t.definitionPage;
            }
            mapPages.push_back(next++);
            for (auto& t : group)
                for (auto& ix : t.indexes)
                    for (int node : ix.pageOrder)
                        ix.nodes[static_cast<std::size_t>(node)].page = next++;
            for (auto& t : group) {
                t.dataPageNumbers.clear();
                for (std::size_t p = 0; p < t.dataPages.size(); ++p) {
                    t.dataPageNumbers.push_back(next);
                    for (std::size_t r = 0; r < t.dataPages[p].size(); ++r) {
                        t.rows[t.dataPages[p][r]].page = next;
                        t.rows[t.dataPages[p][r]].row = static_cast<unsigned>(r);
                    }
                    ++next;
                }
            }
            for (auto& t : group) {
                t.lvalPageNumbers.clear();
                for (auto& [column, pages] : t.lvalPages)
                    for (std::size_t p = 0; p < pages.size(); ++p) {
                        t.lvalPageNumbers[column].push_back(next);
                        for (std::size_t r = 0; r < pages[p].size(); ++r) {
                            LvalRow& row = t.lval[column][pages[p][r]];
                            row.page = next;
                            row.row = static_cast<unsigned>(r);
                        }
                        ++next;
                    }
            }
        }
        totalBeforeBitmaps = next;
        return result;
    }
    std::uint32_t totalBeforeBitmaps = 0;

    // Maps and their bitmap pages, which go after everything else.
    void planMaps() {
        std::uint32_t next = totalBeforeBitmaps;
        const auto bitmaps = [&](UsageMap& map) {
            if (!map.reference) return;
            std::set<std::uint32_t> spans;
            for (std::uint32_t page : map.pages)
                spans.insert(page / kPagesPerBitmapPage);
            if (!spans.empty() && *spans.rbegin() >= kReferenceMapPointers)
                fail("the file is too large for a page map");
            map.bitmapPages.assign(spans.empty() ? 0 : *spans.rbegin() + 1, 0);
            for (std::uint32_t span : spans)
                map.bitmapPages[span] = next++;
        };
        for (auto& group : plans) {
            unsigned row = 0;
            for (auto& t : group) {
                t.owned = {};
                t.owned.pages = t.dataPageNumbers;
                t.owned.row = row++;
                chooseMapKind(t.owned, t.spec->referenceOwnedMap);
                bitmaps(t.owned);
                t.free = {};
                for (std::size_t p = 0; p < t.dataPages.size(); ++p) {
                    std::vector<const Bytes*> rows;
                    for (std::size_t r : t.dataPages[p])
                        rows.push_back(&t.rows[r].bytes);
                    if (rowPageFree(rows) >= kFreeSpaceWorthListing)
                        t.free.pages.push_back(t.dataPageNumbers[p]);
                }
                t.free.row = row++;
                chooseMapKind(t.free, false);
                bitmaps(t.free);
                t.indexMaps.clear();
                for (auto& ix : t.indexes) {
                    UsageMap m;
                    for (const auto& node : ix.nodes)
                        m.pages.push_back(node.page);
                    std::sort(m.pages.begin(), m.pages.end());
                    m.row = row++;
                    chooseMapKind(m, false);
                    bitmaps(m);
                    t.indexMaps.push_back(std::move(m));
                }
                t.longMaps.clear();
                for (std::size_t c = 0; c < t.spec->columns.size(); ++c) {
                    if (!isLong(t.spec->columns[c].type)) continue;
                    const int column = static_cast<int>(c);
                    UsageMap owned, free;
                    owned.pages = t.lvalPageNumbers[column];
                    owned.row = row++;
                    const auto& pages = t.lvalPages[column];
                    for (std::size_t p = 0; p < pages.size(); ++p) {
                        std::vector<const Bytes*> rows;
                        for (std::size_t r : pages[p])
                            rows.push_back(&t.lval[column][r].bytes);
                        if (rowPageFree(rows) >= kFreeSpaceWorthListing)
                            free.pages.push_back(owned.pages[p]);
                    }
                    free.row = row++;
                    chooseMapKind(owned, false);
                    chooseMapKind(free, false);
                    bitmaps(owned);
                    bitmaps(free);
                    t.longMaps[column] = {std::move(owned), std::move(free)};
                }
            }
            if (row > kMaxRowsPerPage || row * (kMapRowSize + 2) + kDataRowTable > kPageSize)
                fail("too many page maps for one map page");
        }
        total = next;
    }
    std::uint32_t total = 0;

    std::uint32_t mapPointer(std::size_t group, const UsageMap& map) const {
        return mapPages[group] << 8 | map.row;
    }

    Bytes definition(std::size_t group, const TablePlan& t) const {
        const TableSpec& s = *t.spec;
        Bytes d(0x3F, 0);
        d[0] = kPageTableDef;
        d[1] = 0x01;
        store32(d.data() + 0x0C, kDefinitionTag);
        store32(d.data() + 0x10, static_cast<std::uint32_t>(s.rows.size()));
        store32(d.data() + 0x14, s.autoNumber);
        bool autoNumber = false;
        for (const auto& c : s.columns)
            autoNumber = autoNumber || c.autoLong;
        d[0x18] = autoNumber ? 0x01 : 0x00;
        d[0x28] = s.system ? 0x53 : 0x4E;
        store16(d.data() + 0x29, static_cast<std::uint16_t>(s.columns.size()));
        store16(d.data() + 0x2B, static_cast<std::uint16_t>(t.varColumns));
        store16(d.data() + 0x2D, static_cast<std::uint16_t>(s.columns.size()));
        store32(d.data() + 0x2F, static_cast<std::uint32_t>(s.indexes.size()));
        store32(d.data() + 0x33, static_cast<std::uint32_t>(s.indexes.size()));
        store32(d.data() + 0x37, mapPointer(group, t.owned));
        store32(d.data() + 0x3B, mapPointer(group, t.free));
        const auto put8 = [&](std::uint8_t v) { d.push_back(v); };
        const auto put16 = [&](std::uint16_t v) {
            d.push_back(0);
            d.push_back(0);
            store16(d.data() + d.size() - 2, v);
        };
        const auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                d.push_back(0);
            store32(d.data() + d.size() - 4, v);
        };
        const auto putName = [&](const std::u16string& name) {
            put16(static_cast<std::uint16_t>(name.size() * 2));
            for (char16_t u : name)
                put16(u);
        };
        for (std::size_t i = 0; i < s.indexes.size(); ++i) {
            put32(0);
            put32(static_cast<std::uint32_t>(s.rows.size()));
            put32(0);
        }
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            const ColumnSpec& c = s.columns[i];
            const bool fixed = isFixed(c.type);
            put8(static_cast<std::uint8_t>(c.type));
            put32(kDefinitionTag);
            put16(static_cast<std::uint16_t>(i));
            put16(fixed ? 0 : static_cast<std::uint16_t>(t.varIndex[i]));
            put16(static_cast<std::uint16_t>(i));
            if (c.type == ColumnType::Numeric) {
                put8(static_cast<std::uint8_t>(c.precision));
                put8(static_cast<std::uint8_t>(c.scale));
                put16(0);
            } else {
                put16(spec.sortLcid); // collation; the engine writes it on every column
                put16(0);
            }
            std::uint8_t flags = 0x02;
            if (fixed) flags |= 0x01;
            if (c.autoLong) flags |= 0x04;
            if (c.system) flags |= 0x10;
            if (c.sid) flags |= 0x20;
            put8(flags);
            put8(c.compressed ? 0x01 : 0x00);
            put32(0);
            put16(fixed ? static_cast<std::uint16_t>(t.fixedOffset[i]) : 0);
            int length = c.length;
            if (fixed)
                length = c.type == ColumnType::Boolean ? 1 : fixedSize(c.type);
            else if (isLong(c.type))
                length = 0;
            put16(static_cast<std::uint16_t>(length));
        }
        for (const auto& c : s.columns)
            putName(c.name);
        for (std::size_t i = 0; i < s.indexes.size(); ++i) {
            const IndexSpec& ix = s.indexes[i];
            put32(kIndexColumnsTag);
            for (std::size_t k = 0; k < 10; ++k) {
                if (k < ix.columns.size()) {
                    put16(static_cast<std::uint16_t>(ix.columns[k]));
                    put8(0x01);
                } else {
                    put16(0xFFFF);
                    put8(0x00);
                }
            }
            put32(mapPointer(group, t.indexMaps[i]));
            put32(t.indexes[i].nodes[static_cast<std::size_t>(t.indexes[i].root)].page);
            put32(0);
            put8(ix.flags);
            put8(0);
            put32(0);
        }
        for (std::size_t i = 0; i < s.indexes.size(); ++i) {
            const IndexSpec& ix = s.indexes[i];
            put32(kDefinitionTag);
            put32(static_cast<std::uint32_t>(i));
            put32(static_cast<std::uint32_t>(i));
            put8(0);
            put32(0xFFFFFFFFu);
            put32(0);
            put8(0x04); // what the engine writes in the cascade bytes of an index that is
            put8(0x04); // not a foreign key
            put8(ix.primaryKey ? 0x01 : 0x00);
            put32(0);
        }
        for (const auto& ix : s.indexes)
            putName(ix.name);
        for (const auto& [column, maps] : t.longMaps) {
            put16(static_cast<std::uint16_t>(column));
            put32(mapPointer(group, maps.first));
            put32(mapPointer(group, maps.second));
        }
        put16(0xFFFF);
        if (d.size() + 8 > kPageSize)
            fail("the definition of table " + s.name + " does not fit in one page");
        store32(d.data() + 0x08, static_cast<std::uint32_t>(d.size()));
        store16(d.data() + 2, static_cast<std::uint16_t>(kPageSize - d.size() - 8));
        return d;
    }

    void writeIndex(const TablePlan& t, const IndexPlan& ix) {
        // Full entries: the key, then the row's page (3 bytes) and row, big-endian.
        std::vector<Bytes> full;
        for (const auto& e : ix.entries) {
            Bytes b = e.key;
            const RowImage& row = t.rows[e.row];
            appendBe(b, row.page, 3);
            b.push_back(static_cast<std::uint8_t>(row.row));
            full.push_back(std::move(b));
        }
        // The last full entry under each node, for the node entries above it.
        std::vector<const Bytes*> last(ix.nodes.size(), nullptr);
        for (std::size_t i = 0; i < ix.nodes.size(); ++i)
            if (ix.nodes[i].level == 0 && !ix.nodes[i].items.empty())
                last[i] = &full[ix.nodes[i].items.back()];
        for (int lvl = 1;; ++lvl) {
            bool any = false;
            for (std::size_t i = 0; i < ix.nodes.size(); ++i)
                if (ix.nodes[i].level == lvl) {
                    any = true;
                    last[i] = last[ix.nodes[i].items.back()];
                }
            if (!any) break;
        }
        const std::uint32_t tail = ix.nodes[static_cast<std::size_t>(ix.finalLeaf)].page;
        for (std::size_t i = 0; i < ix.nodes.size(); ++i) {
            const IndexNode& node = ix.nodes[i];
            std::uint8_t* p = out.at(node.page);
            p[0] = node.level == 0 ? kPageIndexLeaf : kPageIndexNode;
            p[1] = 0x01;
            store32(p + 4, t.definitionPage);
            const auto pageOf = [&](int n) {
                return n < 0 ? 0u : ix.nodes[static_cast<std::size_t>(n)].page;
            };
            store32(p + 12, pageOf(node.prev));
            store32(p + 16, pageOf(node.next));
            store32(p + 20, node.level > 0 && node.rightmost ? tail : 0);
            store16(p + kIndexPrefixLength, 0);
            p[kIndexLevel] = static_cast<std::uint8_t>(node.level);
            std::size_t offset = 0;
            for (std::size_t item : node.items) {
                Bytes entry;
                if (node.level == 0) {
                    entry = full[item];
                } else {
                    entry = *last[item];
                    appendBe(entry, ix.nodes[item].page, 4);
                }
                std::memcpy(p + kIndexEntries + offset, entry.data(), entry.size());
                offset += entry.size();
                // Mark where the next entry starts, or where the data ends.
                p[kIndexBitmap + offset / 8] =
                    static_cast<std::uint8_t>(p[kIndexBitmap + offset / 8] | (1u << (offset % 8)));
            }
            store16(p + 2, static_cast<std::uint16_t>(kIndexSpace - offset));
        }
    }

    void header() {
        std::uint8_t* p = out.at(0);
        p[0] = kPageHeader;
        p[1] = 0x01;
        std::memcpy(p + 4, "Standard Jet DB", 16);
        p[0x14] = 0x01;
        std::array<std::uint8_t, 128> plain{};
        const auto field = [&](std::size_t offset) {
            return plain.data() + offset - kHeaderMaskStart;
        };
        // Constant in every file examined; its meaning is unknown.
        const std::uint8_t fixedStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                           0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                           0x04, 0x00, 0x00, 0x00, 0x05, 0x00};
        std::memcpy(field(0x18), fixedStart, sizeof fixedStart);
        store16(field(0x3C), spec.codePage);
        // An empty password is stored as the mask made from the creation date.
        const auto dateMask =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(spec.creationDate)));
        for (std::size_t i = 0; i < 40; i += 4)
            store32(field(0x42 + i), dateMask);
        store16(field(0x6A), spec.headerStamp);
        store16(field(0x6E), spec.sortLcid);
        std::uint64_t dateBits;
        std::memcpy(&dateBits, &spec.creationDate, 8);
        store32(field(0x72), static_cast<std::uint32_t>(dateBits));
        store32(field(0x76), static_cast<std::uint32_t>(dateBits >> 32));
        const auto mask = headerMask();
        for (std::size_t i = 0; i < plain.size(); ++i)
            p[kHeaderMaskStart + i] = plain[i] ^ mask[i];
        const std::uint8_t version[] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
        std::memcpy(p + 0x98, version, sizeof version);
        p[0xE00] = 0x01;
        p[0xE01] = 0x01;
        p[0xE02] = 0x00;
        p[0xE03] = 0x01;
        for (std::size_t i = 0xE04; i < kPageSize; i += 2) {
            p[i] = 0x00;
            p[i + 1] = 0x01;
        }
    }

    std::vector<std::uint8_t> write() {
        // Page numbers feed the catalog's rows (and their index order), so plan until
        // the numbering stops changing; the second round normally settles it.
        std::uint32_t guess = 2; // distinct first guesses keep unique indexes unique
        for (const auto& group : spec.groups)
            for (const auto& table : group.tables)
                resolver[table.name] = guess++;
        for (int round = 0;; ++round) {
            plan();
            const PageResolver found = number();
            if (found == resolver) break;
            if (round == 3) fail("page numbering did not settle");
            resolver = found;
        }
        if (plans.empty() || plans[0].empty() || plans[0][0].definitionPage != 2)
            fail("the catalog must be the first table");
        planMaps();
        for (std::uint32_t i = 0; i < total; ++i)
            out.allocate();
        header();

        // The database's own map: set bits are free pages, here every page past the end.
        {
            Bytes row(kMapRowSize, 0);
            for (std::uint32_t page = total; page < kInlineMapBytes * 8; ++page)
                row[5 + page / 8] =
                    static_cast<std::uint8_t>(row[5 + page / 8] | (1u << (page % 8)));
            const std::uint8_t owner[4] = {0, 0, 0, 0};
            fillRowPage(out.at(1), owner, {&row});
        }

        for (std::size_t g = 0; g < plans.size(); ++g) {
            std::vector<Bytes> mapRows;
            for (auto& t : plans[g]) {
                // LVAL pointers into rows and chain links.
                for (auto& [column, rows] : t.lval)
                    for (auto& r : rows)
                        if (r.next >= 0)
                            store32(r.bytes.data(),
                                    rows[static_cast<std::size_t>(r.next)].pointer());
                for (auto& row : t.rows)
                    for (const auto& link : row.links)
                        store32(row.bytes.data() + link.at,
                                t.lval[link.column][static_cast<std::size_t>(link.lval)].pointer());
                std::uint8_t owner[4];
                store32(owner, t.definitionPage);
                for (std::size_t p = 0; p < t.dataPages.size(); ++p) {
                    std::vector<const Bytes*> rows;
                    for (std::size_t r : t.dataPages[p])
                        rows.push_back(&t.rows[r].bytes);
                    fillRowPage(out.at(t.dataPageNumbers[p]), owner, rows);
                }
                const std::uint8_t lvalTag[4] = {'L', 'V', 'A', 'L'};
                for (auto& [column, pages] : t.lvalPages)
                    for (std::size_t p = 0; p < pages.size(); ++p) {
                        std::vector<const Bytes*> rows;
                        for (std::size_t r : pages[p])
                            rows.push_back(&t.lval[column][r].bytes);
                        fillRowPage(out.at(t.lvalPageNumbers[column][p]), lvalTag, rows);
                    }
                for (const auto& ix : t.indexes)
                    writeIndex(t, ix);
                // Map rows in the order their row numbers were given.
                std::vector<const UsageMap*> maps = {&t.owned, &t.free};
                for (const auto& m : t.indexMaps)
                    maps.push_back(&m);
                for (const auto& [column, pair] : t.longMaps) {
                    maps.push_back(&pair.first);
                    maps.push_back(&pair.second);
                }
                std::sort(maps.begin(), maps.end(),
                          [](const UsageMap* a, const UsageMap* b) { return a->row < b->row; });
                for (const UsageMap* m : maps) {
                    mapRows.push_back(usageMapRow(*m));
                    if (m->reference)
                        for (std::size_t k = 0; k < m->bitmapPages.size(); ++k) {
                            if (!m->bitmapPages[k]) continue;
                            std::uint8_t* b = out.at(m->bitmapPages[k]);
                            b[0] = kPageUsageBitmap;
                            b[1] = 0x01;
                            for (std::uint32_t page : m->pages)
                                if (page / kPagesPerBitmapPage == k) {
                                    const std::uint32_t bit = page % kPagesPerBitmapPage;
                                    b[4 + bit / 8] = static_cast<std::uint8_t>(b[4 + bit / 8] |
                                                                               (1u << (bit % 8)));
                                }
                        }
                }
                const Bytes def = definition(g, t);
                std::memcpy(out.at(t.definitionPage), def.data(), def.size());
            }
            std::vector<const Bytes*> rows;
            for (const auto& r : mapRows)
                rows.push_back(&r);
            const std::uint8_t owner[4] = {0, 0, 0, 0};
            fillRowPage(out.at(mapPages[g]), owner, rows);
        }

        std::vector<std::uint8_t> bytes;
        bytes.reserve(out.pages.size() * kPageSize);
        for (const auto& page : out.pages)
            bytes.insert(bytes.end(), page.begin(), page.end());
        return bytes;
    }
};

} // namespace

std::vector<std::uint8_t> writeFile(const FileSpec& spec) {
    Writer writer(spec);
    return writer.write();
}

} // namespace jet4::detail
