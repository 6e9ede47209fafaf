// Reading rows: data pages and their row tables, overflow rows, the row header, and
// where each column's bytes lie in a row.
#include "jet4/reader.h"

namespace jet4 {

using namespace detail;
namespace fmt = format;
namespace fd = format::data;

namespace detail {

RowSpan rowSpan(const std::uint8_t* p, std::uint32_t pageNumber, unsigned row) {
    const unsigned rows = load16(p + fd::kRowCount);
    if (fd::kRowTable + 2 * rows > fmt::kPageSize)
        fail(pageText(pageNumber) + " claims " + std::to_string(rows) + " rows, too many to fit");
    if (row >= rows)
        fail("row " + std::to_string(row) + " of " + pageText(pageNumber) +
             " does not exist (the page has " + std::to_string(rows) + ")");
    const std::uint16_t slot = load16(p + fd::kRowTable + 2 * row);
    const std::size_t begin = slot & fd::kRowOffsetMask;
    const std::size_t end = row == 0
                                ? fmt::kPageSize
                                : (load16(p + fd::kRowTable + 2 * (row - 1)) & fd::kRowOffsetMask);
    if (begin < fd::kRowTable + 2 * rows || end > fmt::kPageSize || begin > end)
        fail("row " + std::to_string(row) + " of " + pageText(pageNumber) +
             " lies outside its page");
    return {p, begin, end, slot};
}

RowSpan pointedRow(const FileImage& file, std::uint32_t pointer, const char* what) {
    const std::uint32_t pageNumber = fmt::pointerPage(pointer);
    const std::uint8_t* p = file.page(pageNumber, what);
    if (p[fmt::kPageTypeAt] != fmt::kPageData)
        fail(std::string(what) + " points at " + pageText(pageNumber) +
             ", which is not a data page");
    return rowSpan(p, pageNumber, fmt::pointerRow(pointer));
}

const std::uint8_t* ownDataPage(const Table::Impl& t, std::uint32_t number, const char* what) {
    const std::uint8_t* p = t.file->page(number, what);
    if (p[fmt::kPageTypeAt] != fmt::kPageData || load32(p + fd::kOwner) != t.definitionPage)
        fail(pageText(number) + ", listed for table '" + t.name +
             "', is not one of its data pages");
    return p;
}

} // namespace detail

namespace {

// Follows an overflow slot to the row it points at, which must be the table's.
RowSpan followOverflow(const Table::Impl& t, const RowSpan& span, std::uint32_t pageNumber,
                       unsigned r, std::uint32_t& rowPage, unsigned& rowNumber) {
    if (span.end - span.begin < 4)
        fail("overflow pointer in row " + std::to_string(r) + " of " + pageText(pageNumber) +
             " is cut short");
    const std::uint32_t pointer = load32(span.page + span.begin);
    rowPage = fmt::pointerPage(pointer);
    rowNumber = fmt::pointerRow(pointer);
    const std::uint8_t* target = ownDataPage(t, rowPage, "an overflow row pointer");
    return rowSpan(target, rowPage, rowNumber);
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
    const bool deleted = direct ? (span.slot & fd::kRowDeleted) && (span.slot & fd::kRowOverflow)
                                : (span.slot & fd::kRowDeleted) != 0;
    if (deleted) return false; // deleted, or moved and reached through its pointer
    std::uint32_t rowPage = pageNumber;
    unsigned rowNumber = r;
    if (span.slot & fd::kRowOverflow)
        span = followOverflow(t, span, pageNumber, r, rowPage, rowNumber);
    view.table_ = &t;
    view.page_ = rowPage;
    view.rowNumber_ = static_cast<std::uint8_t>(rowNumber);
    view.parse(span.page + span.begin, span.end - span.begin, t.variableColumns > 0);
    return true;
}

// The row header, read from both ends: the column count, the null mask, and the
// variable-offset table with its end-of-data mark.
void RowView::parse(const std::uint8_t* row, std::size_t length, bool hasVariable) {
    const auto bad = [&] {
        fail("row " + std::to_string(rowNumber_) + " of " + pageText(page_) + " is malformed");
    };
    if (length < 2) bad();
    const std::size_t columnsInRow = load16(row + fmt::row::kColumnCount);
    const std::size_t maskSize = fmt::row::maskSize(columnsInRow);
    if (length < 2 + maskSize) bad();
    row_ = row;
    length_ = length;
    columnsInRow_ = columnsInRow;
    nullMask_ = row + length - maskSize;
    if (!hasVariable) {
        varCount_ = 0;
        eod_ = length - maskSize;
        return;
    }
    if (length < 2 + maskSize + 2) bad();
    const std::size_t varCount = load16(row + length - maskSize - 2);
    if (length < 2 + maskSize + 2 + 2 * varCount + 2) bad();
    varCount_ = varCount;
    varTable_ = length - maskSize - 4;
    const std::size_t eodAt = length - maskSize - 2 - 2 * varCount - 2;
    eod_ = load16(row + eodAt);
    if (eod_ > eodAt) bad();
}

void Table::scan(const std::function<void(const RowView&)>& visit) const {
    const FileImage& file = *impl_->file;
    const FileImage::Use use(file);
    RowView view;
    for (const std::uint32_t pageNumber : impl_->dataPages) {
        const char* const what = "a table's page map";
        const unsigned rows = load16(ownDataPage(*impl_, pageNumber, what) + fd::kRowCount);
        for (unsigned r = 0; r < rows; ++r) {
            // Asked for again at every row: after a visit the cache may let a page go.
            const std::uint8_t* p = ownDataPage(*impl_, pageNumber, what);
            if (viewRow(p, pageNumber, r, view, false)) visit(view);
            file.settle();
        }
    }
}

void Table::readRow(std::uint32_t page, unsigned rowNumber,
                    const std::function<void(const RowView&)>& visit) const {
    const FileImage::Use use(*impl_->file);
    const std::uint8_t* p = ownDataPage(*impl_, page, "a row location");
    if (rowNumber >= load16(p + fd::kRowCount))
        fail("row " + std::to_string(rowNumber) + " of " + pageText(page) + " does not exist");
    RowView view;
    if (!viewRow(p, page, rowNumber, view, true))
        fail("row " + std::to_string(rowNumber) + " of " + pageText(page) + " is deleted");
    visit(view);
}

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
    const std::size_t begin = fmt::row::kFixedArea + static_cast<std::size_t>(c.fixedOffset);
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

// Where a column's bytes lie in this row: the fixed area, or its variable slot.
void RowView::storedBytes(std::size_t position, const std::uint8_t*& data,
                          std::size_t& size) const {
    const Column& c = table_->columns[position];
    if (c.fixed) {
        size = static_cast<std::size_t>(table_->sizes[position]);
        data = fixedData(c, size);
    } else {
        std::size_t begin = 0, end = 0; // a slot the row lacks holds nothing
        varSpan(c.varIndex, begin, end);
        data = row_ + begin;
        size = end - begin;
    }
}

} // namespace jet4
