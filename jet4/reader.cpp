// The reader. Every offset and length taken from the file is checked before use; a
// page number is checked against the page count, a row against its page, a field
// against its row. Chains that a file could make endless are bounded by the page count.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace jet4 {

using namespace detail;

namespace detail {

// Memory to read a file into. A few megabytes of fresh 4 KiB pages cost more to fault in
// than the read itself (about 15 ms for the 4 MB dictionary, against under 1 ms), so a
// large buffer is an anonymous mapping in whole 2 MiB blocks that may get huge pages; the
// last block's unused part is the price.
class ReadBuffer {
  public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() {
        if (mapped_) ::munmap(mapped_, mappedSize_);
    }

    std::uint8_t* allocate(std::size_t size) {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
#ifdef MADV_HUGEPAGE
        if (size >= kHuge / 2 && size <= SIZE_MAX - 2 * kHuge) {
            const std::size_t length = (size + kHuge - 1) / kHuge * kHuge;
            const std::size_t reserve = length + kHuge;
            void* base = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (base != MAP_FAILED) {
                // Keep the 2 MiB-aligned part only.
                auto* start = static_cast<std::uint8_t*>(base);
                auto* aligned = reinterpret_cast<std::uint8_t*>(
                    (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) / kHuge * kHuge);
                const auto head = static_cast<std::size_t>(aligned - start);
                if (head) ::munmap(start, head);
                if (reserve - head > length) ::munmap(aligned + length, reserve - head - length);
                ::madvise(aligned, length, MADV_HUGEPAGE); // a hint only
                mapped_ = aligned;
                mappedSize_ = length;
                return aligned;
            }
        }
#endif
        heap_.reset(new std::uint8_t[size ? size : 1]);
        return heap_.get();
    }

  private:
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// The whole file in memory: a vector handed over, or a buffer read from a file.
struct FileImage {
    std::vector<std::uint8_t> owned;
    ReadBuffer raw;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t pages = 0;

    const std::uint8_t* page(std::uint32_t number, const char* what) const {
        if (number >= pages)
            fail(std::string(what) + " points at page " + std::to_string(number) +
                 ", past the end of the file (" + std::to_string(pages) + " pages)");
        return data + static_cast<std::size_t>(number) * kPageSize;
    }
};

} // namespace detail

namespace {

std::string pageText(std::uint32_t page) {
    return "page " + std::to_string(page);
}

// A bounds-checked view of a table definition.
struct DefinitionBuffer {
    std::vector<std::uint8_t> data;
    std::uint32_t firstPage = 0;

    void need(std::size_t offset, std::size_t size) const {
        if (offset > data.size() || size > data.size() - offset)
            fail("table definition at " + pageText(firstPage) + " is truncated");
    }
    std::uint8_t u8(std::size_t offset) const {
        need(offset, 1);
        return data[offset];
    }
    std::uint16_t u16(std::size_t offset) const {
        need(offset, 2);
        return load16(data.data() + offset);
    }
    std::uint32_t u32(std::size_t offset) const {
        need(offset, 4);
        return load32(data.data() + offset);
    }
    std::string name(std::size_t& offset) const {
        const std::size_t size = u16(offset);
        need(offset + 2, size);
        std::string out;
        appendStoredText(data.data() + offset + 2, size, out);
        offset += 2 + size;
        return out;
    }
};

// Reads a definition and its continuation pages: the first page whole, then each
// further page without its 8-byte header.
DefinitionBuffer readDefinition(const FileImage& file, std::uint32_t first) {
    DefinitionBuffer def;
    def.firstPage = first;
    std::vector<bool> seen(file.pages, false);
    std::uint32_t page = first;
    bool head = true;
    while (true) {
        const std::uint8_t* p = file.page(page, "a table definition");
        if (p[0] != kPageTableDef)
            fail(pageText(page) + " should hold a table definition but has page type " +
                 std::to_string(p[0]));
        if (seen[page])
            fail("the table definition at " + pageText(first) + " loops back to " + pageText(page));
        seen[page] = true;
        def.data.insert(def.data.end(), p + (head ? 0 : 8), p + kPageSize);
        head = false;
        page = load32(p + 4);
        if (page == 0) break;
    }
    return def;
}

int fixedSize(const Column& c) {
    return typeFixedSize(c.type).value_or(c.length);
}

// The row that a row+page pointer names: its bytes within the page.
struct RowSpan {
    const std::uint8_t* page;
    std::size_t begin;
    std::size_t end;
    std::uint16_t slot;
};

RowSpan rowSpan(const std::uint8_t* p, std::uint32_t pageNumber, unsigned row) {
    const unsigned rows = load16(p + kDataRowCount);
    if (kDataRowTable + 2 * rows > kPageSize)
        fail(pageText(pageNumber) + " claims " + std::to_string(rows) + " rows, too many to fit");
    if (row >= rows)
        fail("row " + std::to_string(row) + " of " + pageText(pageNumber) +
             " does not exist (the page has " + std::to_string(rows) + ")");
    const std::uint16_t slot = load16(p + kDataRowTable + 2 * row);
    const std::size_t begin = slot & kRowOffsetMask;
    const std::size_t end =
        row == 0 ? kPageSize : (load16(p + kDataRowTable + 2 * (row - 1)) & kRowOffsetMask);
    if (begin < kDataRowTable + 2 * rows || end > kPageSize || begin > end)
        fail("row " + std::to_string(row) + " of " + pageText(pageNumber) +
             " lies outside its page");
    return {p, begin, end, slot};
}

RowSpan pointedRow(const FileImage& file, std::uint32_t pointer, const char* what) {
    const std::uint32_t pageNumber = pointer >> 8;
    const std::uint8_t* p = file.page(pageNumber, what);
    if (p[0] != kPageData)
        fail(std::string(what) + " points at " + pageText(pageNumber) +
             ", which is not a data page");
    return rowSpan(p, pageNumber, pointer & 0xFF);
}

// Pages listed by a usage map row, in ascending order.
std::vector<std::uint32_t> readUsageMap(const FileImage& file, std::uint32_t pointer,
                                        const std::string& owner) {
    const std::string what = "the page map of " + owner;
    if (pointer == 0) fail(owner + " has no page map");
    const RowSpan map = pointedRow(file, pointer, what.c_str());
    if (map.slot & kRowDeleted) fail(what + " is a deleted row");
    const std::uint8_t* row = map.page + map.begin;
    const std::size_t size = map.end - map.begin;
    if (size < 1) fail(what + " is empty");
    std::vector<std::uint32_t> pages;
    const auto add = [&](std::uint64_t page) {
        if (page >= file.pages)
            fail(what + " lists page " + std::to_string(page) + ", past the end of the file (" +
                 std::to_string(file.pages) + " pages)");
        pages.push_back(static_cast<std::uint32_t>(page));
    };
    if (row[0] == 0) {
        if (size < 5) fail(what + " is too short");
        const std::uint64_t start = load32(row + 1);
        for (std::size_t i = 5; i < size; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if (row[i] >> bit & 1) add(start + (i - 5) * 8 + bit);
    } else if (row[0] == 1) {
        const std::size_t count = (size - 1) / 4;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t bitmapPage = load32(row + 1 + 4 * k);
            if (bitmapPage == 0) continue;
            const std::uint8_t* b = file.page(bitmapPage, what.c_str());
            if (b[0] != kPageUsageBitmap)
                fail(what + " refers to " + pageText(bitmapPage) + ", which is not a bitmap page");
            const std::uint64_t base = static_cast<std::uint64_t>(k) * kPagesPerBitmapPage;
            for (std::size_t i = 4; i < kPageSize; ++i)
                if (b[i])
                    for (int bit = 0; bit < 8; ++bit)
                        if (b[i] >> bit & 1) add(base + (i - 4) * 8 + bit);
        }
    } else {
        fail(what + " has unknown map type " + std::to_string(row[0]));
    }
    return pages;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tables

struct Table::Impl {
    std::shared_ptr<const FileImage> file;
    std::string name;
    std::uint32_t definitionPage = 0;
    std::uint32_t rowCount = 0;
    std::uint32_t autoNumber = 0;
    int variableColumns = 0;
    std::vector<Column> columns;
    std::vector<int> sizes; // fixed size per column
    std::vector<IndexInfo> indexes;
    std::vector<std::uint32_t> dataPages;
};

namespace {

std::shared_ptr<Table::Impl> loadTable(std::shared_ptr<const FileImage> file, std::uint32_t page,
                                       const std::string& name) {
    auto t = std::make_shared<Table::Impl>();
    t->file = file;
    t->name = name;
    t->definitionPage = page;
    const DefinitionBuffer def = readDefinition(*file, page);
    const std::string owner = "table '" + name + "'";

    t->rowCount = def.u32(0x10);
    t->autoNumber = def.u32(0x14);
    t->variableColumns = def.u16(0x2B);
    const std::size_t columnCount = def.u16(0x2D);
    const std::size_t logicalIndexes = def.u32(0x2F);
    const std::size_t realIndexes = def.u32(0x33);
    const std::uint32_t ownedMap = def.u32(0x37);

    // Counts are checked against the buffer before anything is sized by them.
    std::size_t pos = 0x3F;
    def.need(pos, realIndexes * 12);
    pos += realIndexes * 12;
    def.need(pos, columnCount * 25);
    t->columns.resize(columnCount);
    for (std::size_t i = 0; i < columnCount; ++i) {
        const std::size_t b = pos + 25 * i;
        Column& c = t->columns[i];
        c.type = static_cast<ColumnType>(def.u8(b));
        c.number = def.u16(b + 5);
        c.varIndex = def.u16(b + 7);
        c.columnId = def.u16(b + 9);
        if (c.type == ColumnType::Numeric) {
            c.precision = def.u8(b + 11);
            c.scale = def.u8(b + 12);
        } else {
            c.sortOrder = def.u16(b + 11);
        }
        c.flags = def.u8(b + 15);
        c.extFlags = def.u8(b + 16);
        c.fixedOffset = def.u16(b + 21);
        c.length = def.u16(b + 23);
        c.fixed = (c.flags & 0x01) != 0;
        c.autoNumber = (c.flags & 0x44) != 0;
    }
    pos += columnCount * 25;
    for (auto& c : t->columns)
        c.name = def.name(pos);

    struct RealIndex {
        std::vector<int> columns;
        std::vector<bool> ascending;
        std::uint32_t map, root;
        std::uint8_t flags;
    };
    def.need(pos, realIndexes * 52);
    std::vector<RealIndex> real(realIndexes);
    for (auto& r : real) {
        for (int k = 0; k < 10; ++k) {
            const std::uint16_t column = def.u16(pos + 4 + 3 * k);
            if (column != 0xFFFF) {
                r.columns.push_back(column);
                r.ascending.push_back(def.u8(pos + 6 + 3 * k) != 0);
            }
        }
        r.map = def.u32(pos + 34);
        r.root = def.u32(pos + 38);
        r.flags = def.u8(pos + 46);
        pos += 52;
    }
    def.need(pos, logicalIndexes * 28);
    t->indexes.resize(logicalIndexes);
    for (auto& index : t->indexes) {
        const std::uint32_t realNumber = def.u32(pos + 8);
        if (realNumber >= real.size())
            fail(owner + " has an index on physical index " + std::to_string(realNumber) + " of " +
                 std::to_string(real.size()));
        const RealIndex& r = real[realNumber];
        index.columns = r.columns;
        index.ascending = r.ascending;
        index.flags = r.flags;
        index.rootPage = r.root;
        index.usageMapPointer = r.map;
        index.primaryKey = def.u8(pos + 23) == 1;
        pos += 28;
    }
    for (auto& index : t->indexes)
        index.name = def.name(pos);

    std::stable_sort(t->columns.begin(), t->columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    for (const auto& c : t->columns)
        t->sizes.push_back(fixedSize(c));
    t->dataPages = readUsageMap(*file, ownedMap, owner);
    return t;
}

} // namespace

Table::Table(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
const std::string& Table::name() const {
    return impl_->name;
}
const std::vector<Column>& Table::columns() const {
    return impl_->columns;
}
const std::vector<IndexInfo>& Table::indexes() const {
    return impl_->indexes;
}
std::uint32_t Table::definitionPage() const {
    return impl_->definitionPage;
}
std::uint32_t Table::storedRowCount() const {
    return impl_->rowCount;
}
std::uint32_t Table::autoNumberValue() const {
    return impl_->autoNumber;
}
const std::vector<std::uint32_t>& Table::dataPages() const {
    return impl_->dataPages;
}

namespace {

const std::uint8_t* ownDataPage(const Table::Impl& t, std::uint32_t number, const char* what) {
    const std::uint8_t* p = t.file->page(number, what);
    if (p[0] != kPageData || load32(p + 4) != t.definitionPage)
        fail(pageText(number) + ", listed for table '" + t.name +
             "', is not one of its data pages");
    return p;
}

} // namespace

// Points the view at row r of a data page of the table, following an overflow pointer.
// False for a deleted slot, which scans pass over.
// With `direct`, a row that was moved here is read too: readRow gets the place a scan's
// RowView reported, which is where the moved row lies.
bool Table::viewRow(const std::uint8_t* p, std::uint32_t pageNumber, unsigned r, RowView& view,
                    bool direct) const {
    const Impl& t = *impl_;
    RowSpan span = rowSpan(p, pageNumber, r);
    const bool deleted = direct ? (span.slot & kRowDeleted) && (span.slot & kRowOverflow)
                                : (span.slot & kRowDeleted) != 0;
    if (deleted) return false; // deleted, or moved and reached through its pointer
    std::uint32_t rowPage = pageNumber;
    unsigned rowNumber = r;
    if (span.slot & kRowOverflow) {
        if (span.end - span.begin < 4)
            fail("overflow pointer in row " + std::to_string(r) + " of " + pageText(pageNumber) +
                 " is cut short");
        const std::uint32_t pointer = load32(p + span.begin);
        rowPage = pointer >> 8;
        rowNumber = pointer & 0xFF;
        const std::uint8_t* target = ownDataPage(t, rowPage, "an overflow row pointer");
        span = rowSpan(target, rowPage, rowNumber);
    }
    const std::uint8_t* row = span.page + span.begin;
    const std::size_t length = span.end - span.begin;
    const auto bad = [&] {
        fail("row " + std::to_string(rowNumber) + " of " + pageText(rowPage) + " is malformed");
    };
    if (length < 2) bad();
    const std::size_t columnsInRow = load16(row);
    const std::size_t maskSize = (columnsInRow + 7) / 8;
    if (length < 2 + maskSize) bad();
    view.table_ = &t;
    view.row_ = row;
    view.length_ = length;
    view.columnsInRow_ = columnsInRow;
    view.nullMask_ = row + length - maskSize;
    view.page_ = rowPage;
    view.rowNumber_ = static_cast<std::uint8_t>(rowNumber);
    if (t.variableColumns > 0) {
        if (length < 2 + maskSize + 2) bad();
        const std::size_t varCount = load16(row + length - maskSize - 2);
        if (length < 2 + maskSize + 2 + 2 * varCount + 2) bad();
        view.varCount_ = varCount;
        view.varTable_ = length - maskSize - 4;
        const std::size_t eodAt = length - maskSize - 2 - 2 * varCount - 2;
        view.eod_ = load16(row + eodAt);
        if (view.eod_ > eodAt) bad();
    } else {
        view.varCount_ = 0;
        view.eod_ = length - maskSize;
    }
    return true;
}

void Table::scan(const std::function<void(const RowView&)>& visit) const {
    RowView view;
    for (const std::uint32_t pageNumber : impl_->dataPages) {
        const std::uint8_t* p = ownDataPage(*impl_, pageNumber, "a table's page map");
        const unsigned rows = load16(p + kDataRowCount);
        for (unsigned r = 0; r < rows; ++r)
            if (viewRow(p, pageNumber, r, view, false)) visit(view);
    }
}

void Table::readRow(std::uint32_t page, unsigned rowNumber,
                    const std::function<void(const RowView&)>& visit) const {
    const std::uint8_t* p = ownDataPage(*impl_, page, "a row location");
    if (rowNumber >= load16(p + kDataRowCount))
        fail("row " + std::to_string(rowNumber) + " of " + pageText(page) + " does not exist");
    RowView view;
    if (!viewRow(p, page, rowNumber, view, true))
        fail("row " + std::to_string(rowNumber) + " of " + pageText(page) + " is deleted");
    visit(view);
}

// ---------------------------------------------------------------------------------------
// Rows

std::size_t RowView::size() const {
    return table_->columns.size();
}

bool RowView::present(std::size_t position) const {
    const int n = table_->columns[position].number;
    return static_cast<std::size_t>(n) < columnsInRow_ && (nullMask_[n / 8] >> (n % 8) & 1);
}

bool RowView::varSpan(int varIndex, std::size_t& begin, std::size_t& end) const {
    const auto v = static_cast<std::size_t>(varIndex);
    if (v >= varCount_) return false;
    begin = load16(row_ + varTable_ - 2 * v);
    end = v + 1 < varCount_ ? load16(row_ + varTable_ - 2 * (v + 1)) : eod_;
    if (begin < 2 || begin > end || end > eod_)
        fail("row " + std::to_string(rowNumber_) + " of " + pageText(page_) +
             " has variable offsets out of order");
    return true;
}

const std::uint8_t* RowView::fixedData(const Column& c, std::size_t size) const {
    const std::size_t begin = 2 + static_cast<std::size_t>(c.fixedOffset);
    if (begin + size > eod_)
        fail("column '" + c.name + "' runs past row " + std::to_string(rowNumber_) + " of " +
             pageText(page_));
    return row_ + begin;
}

bool RowView::isNull(std::size_t position) const {
    if (position >= size())
        fail("column position " + std::to_string(position) + " is out of range");
    const Column& c = table_->columns[position];
    if (c.type == ColumnType::Boolean) return static_cast<std::size_t>(c.number) >= columnsInRow_;
    if (!present(position)) return true;
    if (c.fixed) return false;
    std::size_t begin, end;
    return !varSpan(c.varIndex, begin, end);
}

std::string_view RowView::longValue(const std::uint8_t* field, std::size_t size,
                                    std::string* scratch) const {
    const FileImage& file = *table_->file;
    if (size == 0) return {};
    if (size < kLongValueHeader)
        fail("a memo field in row " + std::to_string(rowNumber_) + " of " + pageText(page_) +
             " is shorter than its header");
    const std::uint32_t word = load32(field);
    const std::size_t length = word & kLongValueLengthMask;
    const std::uint32_t pointer = load32(field + 4);
    const auto bad = [&](const std::string& why) {
        fail("a memo in row " + std::to_string(rowNumber_) + " of " + pageText(page_) + " " + why);
    };
    switch (word >> 30) {
    case 2: // inline
        if (length > size - kLongValueHeader) bad("is longer than its field");
        return {reinterpret_cast<const char*>(field + kLongValueHeader), length};
    case 1: { // one row of an LVAL page
        const RowSpan s = pointedRow(file, pointer, "a memo");
        if (s.slot & kRowDeleted) bad("points at a deleted row");
        if (s.end - s.begin < length) bad("is longer than its stored row");
        return {reinterpret_cast<const char*>(s.page + s.begin), length};
    }
    case 0: { // a chain of LVAL rows, each led by the pointer to the next
        if (length > file.size) bad("claims more bytes than the file holds");
        if (scratch) {
            scratch->clear();
            scratch->reserve(length);
        }
        std::size_t remaining = length;
        std::uint32_t next = pointer;
        std::uint64_t steps = 0;
        const std::uint64_t maxSteps = static_cast<std::uint64_t>(file.pages) * kMaxRowsPerPage;
        while (remaining > 0) {
            if (next == 0) bad("chain ends before its length");
            if (++steps > maxSteps) bad("chain loops");
            const RowSpan s = pointedRow(file, next, "a memo chain");
            if (s.slot & kRowDeleted || s.end - s.begin < 4) bad("chain has a broken link");
            next = load32(s.page + s.begin);
            const std::size_t chunk = s.end - s.begin - 4;
            if (chunk > remaining) bad("chain holds more bytes than its length");
            if (scratch)
                scratch->append(reinterpret_cast<const char*>(s.page + s.begin + 4), chunk);
            remaining -= chunk;
        }
        if (next != 0) bad("chain goes on past its length");
        return scratch ? std::string_view(*scratch) : std::string_view();
    }
    default:
        bad("has an unknown storage type");
        return {};
    }
}

// Where a column's bytes lie in this row: the fixed area, or its variable slot.
void RowView::storedBytes(std::size_t position, const std::uint8_t*& data,
                          std::size_t& size) const {
    const Column& c = table_->columns[position];
    if (c.fixed) {
        size = static_cast<std::size_t>(table_->sizes[position]);
        data = fixedData(c, size);
    } else {
        std::size_t begin, end;
        varSpan(c.varIndex, begin, end);
        data = row_ + begin;
        size = end - begin;
    }
}

bool RowView::appendText(std::size_t position, std::string& out) const {
    return readText(position, &out);
}

bool RowView::checkText(std::size_t position) const {
    return readText(position, nullptr);
}

bool RowView::readText(std::size_t position, std::string* out) const {
    if (isNull(position)) return false;
    const Column& c = table_->columns[position];
    const std::uint8_t* data;
    std::size_t size;
    storedBytes(position, data, size);
    if (c.type == ColumnType::Memo) {
        if (c.fixed) fail("column '" + c.name + "' is a long value in the fixed area");
        std::string scratch;
        const std::string_view raw = longValue(data, size, out ? &scratch : nullptr);
        if (out)
            appendStoredText(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), *out);
    } else if (c.type == ColumnType::Text) {
        if (out) appendStoredText(data, size, *out);
    } else {
        fail("column '" + c.name + "' does not hold text");
    }
    return true;
}

Value RowView::value(std::size_t position) const {
    Value v;
    if (isNull(position)) return v;
    const Column& c = table_->columns[position];
    if (c.type == ColumnType::Boolean) {
        v.kind = Value::Kind::Integer;
        v.integer = present(position) ? 1 : 0;
        return v;
    }
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        v.kind = Value::Kind::Text;
        appendText(position, v.text);
        return v;
    }
    // The stored bytes: in the fixed area, or in a variable slot when the column lacks
    // the fixed flag (the engine stores some numeric system columns that way).
    const std::uint8_t* data;
    std::size_t size;
    storedBytes(position, data, size);
    const auto need = [&](std::size_t n) {
        if (size < n)
            fail("column '" + c.name + "' holds " + std::to_string(size) + " bytes in row " +
                 std::to_string(rowNumber_) + " of " + pageText(page_) +
                 ", fewer than its type needs");
    };
    const auto integer = [&](std::int64_t x) {
        v.kind = Value::Kind::Integer;
        v.integer = x;
    };
    const auto real = [&](double x) {
        v.kind = Value::Kind::Real;
        v.real = x;
    };
    switch (c.type) {
    case ColumnType::Byte:
        need(1);
        integer(data[0]);
        return v;
    case ColumnType::Int:
        need(2);
        integer(static_cast<std::int16_t>(load16(data)));
        return v;
    case ColumnType::Long:
        need(4);
        integer(static_cast<std::int32_t>(load32(data)));
        return v;
    case ColumnType::Money: {
        need(8);
        const auto units = static_cast<std::int64_t>(load64(data));
        real(static_cast<double>(units) / 10000.0);
        v.integer = units; // exact, where the double is not beyond 2^53 units
        return v;
    }
    case ColumnType::Float: {
        need(4);
        const std::uint32_t bits = load32(data);
        float f;
        std::memcpy(&f, &bits, 4);
        real(f);
        return v;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
        need(8);
        const std::uint64_t bits = load64(data);
        double d;
        std::memcpy(&d, &bits, 8);
        real(d);
        return v;
    }
    case ColumnType::OLE: {
        v.kind = Value::Kind::Bytes;
        if (c.fixed) fail("column '" + c.name + "' is a long value in the fixed area");
        std::string scratch;
        const std::string_view raw = longValue(data, size, &scratch);
        v.text.assign(raw.data(), raw.size());
        return v;
    }
    default:
        v.kind = Value::Kind::Bytes;
        v.text.assign(reinterpret_cast<const char*>(data), size);
        return v;
    }
}

// ---------------------------------------------------------------------------------------
// The database

struct Database::Impl {
    std::shared_ptr<const FileImage> file;
    std::uint16_t codePage = 0;
    std::uint32_t sortOrder = 0;
    struct Entry {
        std::int32_t id;
        std::string name;
        int type;
        std::uint32_t flags;
    };
    std::vector<Entry> catalog;

    bool isTable(const Entry& e) const { return (e.type & 0x7F) == 1; }
    bool isSystem(const Entry& e) const { return (e.flags & 0x80000002u) != 0; }
};

Database::Database(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Database Database::openFile(const std::string& path) {
    // POSIX reads into an uninitialised buffer: a large file costs one copy, no more.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open '" + path + "': " + std::strerror(errno));
    auto file = std::make_shared<FileImage>();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("'" + path + "' is not a readable file");
    }
    file->size = static_cast<std::size_t>(info.st_size);
    std::uint8_t* buffer = file->raw.allocate(file->size);
    std::size_t got = 0;
    while (got < file->size) {
        const ssize_t n = ::read(fd, buffer + got, file->size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("cannot read '" + path + "'");
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file->data = buffer;
    return load(std::move(file));
}

Database Database::fromBytes(std::vector<std::uint8_t> bytes) {
    auto file = std::make_shared<FileImage>();
    file->owned = std::move(bytes);
    file->data = file->owned.data();
    file->size = file->owned.size();
    return load(std::move(file));
}

Database Database::load(std::shared_ptr<FileImage> file) {
    const std::uint8_t* bytes = file->data;
    const std::size_t size = file->size;
    if (size < kPageSize)
        fail("the file is shorter than one page (" + std::to_string(size) + " bytes)");
    if (size % kPageSize != 0)
        fail("the file size " + std::to_string(size) + " is not a whole number of 4096-byte pages");
    if (size / kPageSize > 0xFFFFFF) fail("the file has more pages than a page pointer can name");
    static const char kSignature[] = "Standard Jet DB";
    if (bytes[0] != kPageHeader || std::memcmp(bytes + 4, kSignature, 16) != 0)
        fail("not a Jet database (the header signature is missing)");
    if (bytes[0x14] != 0x01)
        fail("not an Access 2000 (Jet 4) file: version byte " + std::to_string(bytes[0x14]));
    std::array<std::uint8_t, 128> plain{};
    const auto mask = headerMask();
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = bytes[kHeaderMaskStart + i] ^ mask[i];
    const auto field = [&](std::size_t offset) { return plain.data() + offset - kHeaderMaskStart; };
    if (load32(field(0x3E)) != 0) fail("the database is encrypted, which is not supported");
    file->pages = static_cast<std::uint32_t>(size / kPageSize);

    auto impl = std::make_shared<Impl>();
    impl->file = file;
    impl->codePage = load16(field(0x3C));
    impl->sortOrder = load32(field(0x6E));
    if (file->pages < 3)
        fail("the file has no system catalog (" + std::to_string(file->pages) + " pages)");

    const Table catalog(loadTable(file, 2, "MSysObjects"));
    const auto columnOf = [&](const char* name, std::initializer_list<ColumnType> types) {
        const auto& cs = catalog.columns();
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (equalsIgnoringAsciiCase(cs[i].name, name)) {
                if (std::find(types.begin(), types.end(), cs[i].type) == types.end())
                    fail(std::string("the catalog column ") + name + " has an unexpected type");
                return i;
            }
        fail(std::string("the catalog has no column ") + name);
    };
    const std::size_t idColumn = columnOf("Id", {ColumnType::Long});
    const std::size_t nameColumn = columnOf("Name", {ColumnType::Text, ColumnType::Memo});
    const std::size_t typeColumn = columnOf("Type", {ColumnType::Int, ColumnType::Long});
    const std::size_t flagsColumn = columnOf("Flags", {ColumnType::Long});
    catalog.scan([&](const RowView& row) {
        const Value id = row.value(idColumn);
        const Value name = row.value(nameColumn);
        if (id.isNull() || name.isNull()) return;
        const Value type = row.value(typeColumn);
        const Value flags = row.value(flagsColumn);
        impl->catalog.push_back({static_cast<std::int32_t>(id.integer), name.text,
                                 type.isNull() ? 0 : static_cast<int>(type.integer),
                                 flags.isNull() ? 0u : static_cast<std::uint32_t>(flags.integer)});
    });
    return Database(impl);
}

std::vector<std::string> Database::tableNames() const {
    std::vector<std::string> names;
    for (const auto& e : impl_->catalog)
        if (impl_->isTable(e) && !impl_->isSystem(e)) names.push_back(e.name);
    return names;
}

std::vector<std::string> Database::systemTableNames() const {
    std::vector<std::string> names;
    for (const auto& e : impl_->catalog)
        if (impl_->isTable(e) && impl_->isSystem(e)) names.push_back(e.name);
    return names;
}

Table Database::table(const std::string& name) const {
    const Impl::Entry* found = nullptr;
    for (const auto& e : impl_->catalog)
        if (impl_->isTable(e) && e.name == name) {
            found = &e;
            break;
        }
    if (!found)
        for (const auto& e : impl_->catalog)
            if (impl_->isTable(e) && equalsIgnoringAsciiCase(e.name, name)) {
                found = &e;
                break;
            }
    if (!found) fail("the database has no table named '" + name + "'");
    return Table(
        loadTable(impl_->file, static_cast<std::uint32_t>(found->id) & 0x00FFFFFF, found->name));
}

std::uint32_t Database::pageCount() const {
    return impl_->file->pages;
}
std::uint16_t Database::codePage() const {
    return impl_->codePage;
}
std::uint32_t Database::sortOrder() const {
    return impl_->sortOrder;
}

// ---------------------------------------------------------------------------------------

const char* typeName(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
        return "BOOLEAN";
    case ColumnType::Byte:
        return "BYTE";
    case ColumnType::Int:
        return "INT";
    case ColumnType::Long:
        return "LONG";
    case ColumnType::Money:
        return "MONEY";
    case ColumnType::Float:
        return "FLOAT";
    case ColumnType::Double:
        return "DOUBLE";
    case ColumnType::DateTime:
        return "DATETIME";
    case ColumnType::Binary:
        return "BINARY";
    case ColumnType::Text:
        return "TEXT";
    case ColumnType::OLE:
        return "OLE";
    case ColumnType::Memo:
        return "MEMO";
    case ColumnType::GUID:
        return "GUID";
    case ColumnType::Numeric:
        return "NUMERIC";
    }
    return "UNKNOWN";
}

std::string formatNumeric(std::string_view stored, int scale) {
    if (stored.size() != 17) fail("a numeric value must have 17 bytes");
    // A sign byte, then a 128-bit magnitude as four 32-bit little-endian words,
    // the most significant word first.
    const auto* b = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::uint32_t words[4]; // most significant first
    for (int w = 0; w < 4; ++w)
        words[w] = load32(b + 1 + 4 * w);
    std::string digits;
    bool zero = false;
    while (!zero) {
        std::uint64_t rest = 0;
        zero = true;
        for (auto& w : words) {
            const std::uint64_t cur = (rest << 32) | w;
            w = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
            if (w) zero = false;
        }
        digits.push_back(static_cast<char>('0' + rest));
    }
    while (digits.size() <= static_cast<std::size_t>(std::max(scale, 0)))
        digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    if (b[0] & 0x80) digits.insert(digits.begin(), '-');
    return digits;
}

} // namespace jet4
