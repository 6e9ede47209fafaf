// Writing rows: the fixed area, the variable data and the row's tail; data pages.
#include <cmath>
#include <cstring>

#include "jet4/columns.h"
#include "jet4/plan.h"
#include "jet4/text.h"

namespace jet4::detail {

namespace fd = format::data;

std::int64_t integerOf(const Cell& cell, const PageResolver& pages, const std::string& where) {
    if (cell.kind == Cell::Kind::Integer) return cell.integer;
    if (cell.kind == Cell::Kind::TablePage) {
        const auto it = pages.find(cell.table);
        return it == pages.end() ? 0 : it->second;
    }
    fail(where + ": expected an integer");
}

namespace {

void checkRange(std::int64_t v, std::int64_t lo, std::int64_t hi, const std::string& where) {
    if (v < lo || v > hi) fail(where + ": value " + std::to_string(v) + " is out of range");
}

double realOf(const Cell& cell, const std::string& where) {
    if (cell.kind != Cell::Kind::Real) fail(where + ": expected a real number");
    return cell.real;
}

// An integer is the exact count of 1/10000 units; a real is rounded.
std::int64_t moneyUnits(const Cell& cell, const std::string& where) {
    if (cell.kind == Cell::Kind::Integer) return cell.integer;
    const double scaled = std::round(realOf(cell, where) * 10000.0);
    if (!(std::fabs(scaled) < 0x1p63)) fail(where + ": value is out of range");
    return static_cast<std::int64_t>(scaled);
}

// Numbered columns: an offset in the fixed area, or a slot among the variable ones.
void layOutColumns(TablePlan& plan) {
    int fixedArea = 0;
    for (const ColumnDef& c : plan.layout->columns)
        if (isFixedType(c.type)) {
            plan.fixedOffset.push_back(fixedArea);
            plan.varIndex.push_back(-1);
            fixedArea += typeFixedSize(c.type).value_or(0);
        } else {
            plan.fixedOffset.push_back(-1);
            plan.varIndex.push_back(plan.varColumns++);
        }
}

int fixedAreaSize(const TableLayout& layout) {
    int size = 0;
    for (const ColumnDef& c : layout.columns)
        if (isFixedType(c.type)) size += typeFixedSize(c.type).value_or(0);
    return size;
}

void putFixed(const ColumnDef& c, const Cell& cell, std::uint8_t* p, const PageResolver& pages,
              const std::string& at) {
    switch (c.type) {
    case ColumnType::Byte: {
        const auto v = integerOf(cell, pages, at);
        checkRange(v, 0, 255, at);
        p[0] = static_cast<std::uint8_t>(v);
        return;
    }
    case ColumnType::Int: {
        const auto v = integerOf(cell, pages, at);
        checkRange(v, -32768, 32767, at);
        store16(p, static_cast<std::uint16_t>(v));
        return;
    }
    case ColumnType::Long: {
        const auto v = integerOf(cell, pages, at);
        checkRange(v, INT32_MIN, INT32_MAX, at);
        store32(p, static_cast<std::uint32_t>(v));
        return;
    }
    case ColumnType::Money:
        store64(p, static_cast<std::uint64_t>(moneyUnits(cell, at)));
        return;
    case ColumnType::Float: {
        const float f = static_cast<float>(realOf(cell, at));
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        store32(p, bits);
        return;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
        const double d = realOf(cell, at);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        store64(p, bits);
        return;
    }
    default: { // GUID, Numeric: the stored bytes
        const auto size = static_cast<std::size_t>(typeFixedSize(c.type).value_or(0));
        if (cell.kind != Cell::Kind::Bytes || cell.bytes.size() != size)
            fail(at + ": expected " + std::to_string(size) + " bytes");
        std::memcpy(p, cell.bytes.data(), size);
    }
    }
}

Bytes variableBytes(const ColumnDef& c, const Cell& cell, TablePlan& plan, int column,
                    RowImage& image, const std::string& at) {
    switch (c.type) {
    case ColumnType::Text:
        if (cell.kind != Cell::Kind::Text) fail(at + ": expected text");
        if (cell.text.size() * 2 > static_cast<std::size_t>(c.length))
            fail(at + ": text of " + std::to_string(cell.text.size()) +
                 " characters is longer than the column's " + std::to_string(c.length / 2));
        return encodeStoredText(cell.text, c.compressed);
    case ColumnType::Binary:
        if (cell.kind != Cell::Kind::Bytes) fail(at + ": expected bytes");
        if (cell.bytes.size() > static_cast<std::size_t>(c.length))
            fail(at + ": value is longer than the column");
        return cell.bytes;
    case ColumnType::Memo:
        if (cell.kind != Cell::Kind::Text) fail(at + ": expected text");
        return longValueField(
            encodeStoredText(cell.text,
                             c.compressed && cell.text.size() <= kCompressedMemoMaxChars),
            plan, column, image);
    default: // OLE
        if (cell.kind != Cell::Kind::Bytes) fail(at + ": expected bytes");
        return longValueField(cell.bytes, plan, column, image);
    }
}

void appendU16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Variable data in slot order, then end-of-data, the offsets last to first, the count,
// and the null mask.
void appendVariableAndTail(const TablePlan& plan, RowImage& image,
                           const std::vector<Bytes>& variable, const std::vector<bool>& present) {
    Bytes& b = image.bytes;
    std::vector<std::uint16_t> offsets;
    for (std::size_t v = 0; v < variable.size(); ++v) {
        offsets.push_back(static_cast<std::uint16_t>(b.size()));
        for (auto& link : image.links)
            if (plan.varIndex[static_cast<std::size_t>(link.column)] == static_cast<int>(v))
                link.at = b.size() + format::longValue::kPointer;
        b.insert(b.end(), variable[v].begin(), variable[v].end());
    }
    if (plan.varColumns > 0) {
        appendU16(b, static_cast<std::uint16_t>(b.size()));
        for (std::size_t v = offsets.size(); v-- > 0;)
            appendU16(b, offsets[v]);
        appendU16(b, static_cast<std::uint16_t>(plan.varColumns));
    }
    for (std::size_t k = 0; k < format::row::maskSize(present.size()); ++k) {
        std::uint8_t m = 0;
        for (std::size_t bit = 0; bit < 8 && k * 8 + bit < present.size(); ++bit)
            if (present[k * 8 + bit]) m = static_cast<std::uint8_t>(m | (1u << bit));
        b.push_back(m);
    }
}

RowImage encodeRow(TablePlan& plan, const std::vector<Cell>& cells, int fixedArea,
                   const PageResolver& pages, const std::string& where) {
    const TableLayout& layout = *plan.layout;
    const std::size_t n = layout.columns.size();
    if (cells.size() != n)
        fail(where + " has " + std::to_string(cells.size()) + " values for " + std::to_string(n) +
             " columns");
    RowImage image;
    image.bytes.assign(format::row::kFixedArea + static_cast<std::size_t>(fixedArea), 0);
    store16(image.bytes.data() + format::row::kColumnCount, static_cast<std::uint16_t>(n));
    std::vector<bool> present(n, false);
    std::vector<Bytes> variable(static_cast<std::size_t>(plan.varColumns));
    for (std::size_t i = 0; i < n; ++i) {
        const ColumnDef& c = layout.columns[i];
        const Cell& cell = cells[i];
        const std::string at = where + " column " + utf16ToUtf8(c.name);
        if (cell.kind == Cell::Kind::Null) continue;
        present[i] = c.type != ColumnType::Boolean || integerOf(cell, pages, at) != 0;
        if (c.type == ColumnType::Boolean) continue;
        if (isFixedType(c.type))
            putFixed(c, cell, image.bytes.data() + format::row::kFixedArea + plan.fixedOffset[i],
                     pages, at);
        else
            variable[static_cast<std::size_t>(plan.varIndex[i])] =
                variableBytes(c, cell, plan, static_cast<int>(i), image, at);
    }
    appendVariableAndTail(plan, image, variable, present);
    if (image.bytes.size() > fd::kMaxRowSize)
        fail(where + " needs " + std::to_string(image.bytes.size()) +
             " bytes, more than a row can hold");
    return image;
}

} // namespace

void encodeRows(TablePlan& plan, const PageResolver& pages) {
    layOutColumns(plan);
    const int fixedArea = fixedAreaSize(*plan.layout);
    const auto& rows = plan.layout->rows;
    for (std::size_t r = 0; r < rows.size(); ++r)
        plan.rows.push_back(encodeRow(plan, rows[r], fixedArea, pages,
                                      "table " + plan.layout->name + " row " + std::to_string(r)));
}

void packDataPages(TablePlan& plan) {
    std::size_t used = 0;
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const std::size_t need = plan.rows[r].bytes.size() + 2;
        if (plan.dataPages.empty() || plan.dataPages.back().size() == fd::kMaxRows ||
            fd::kRowTable + used + need > format::kPageSize) {
            plan.dataPages.emplace_back();
            used = 0;
        }
        plan.dataPages.back().push_back(r);
        used += need;
    }
}

void fillRowPage(std::uint8_t* p, const std::uint8_t owner[4],
                 const std::vector<const Bytes*>& rows) {
    p[format::kPageTypeAt] = format::kPageData;
    p[format::kPageMarkAt] = format::kPageMark;
    std::memcpy(p + fd::kOwner, owner, 4);
    store16(p + fd::kRowCount, static_cast<std::uint16_t>(rows.size()));
    std::size_t top = format::kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        top -= rows[i]->size();
        std::memcpy(p + top, rows[i]->data(), rows[i]->size());
        store16(p + fd::kRowTable + 2 * i, static_cast<std::uint16_t>(top));
    }
    store16(p + fd::kFreeSpace,
            static_cast<std::uint16_t>(top - (fd::kRowTable + 2 * rows.size())));
}

std::uint16_t rowPageFree(const std::vector<const Bytes*>& rows) {
    std::size_t used = fd::kRowTable;
    for (const Bytes* r : rows)
        used += r->size() + 2;
    return static_cast<std::uint16_t>(format::kPageSize - used);
}

std::uint32_t PageImages::add() {
    pages.emplace_back();
    pages.back().fill(0);
    return static_cast<std::uint32_t>(pages.size() - 1);
}

} // namespace jet4::detail
