// Reading table definitions: the header, column records, index records and names.
#include <algorithm>

#include "jet4/columns.h"
#include "jet4/reader.h"
#include "jet4/text.h"

namespace jet4 {

using namespace detail;
namespace fmt = format;

namespace {

// A definition gathered from its pages, every read checked against its length.
struct DefinitionBuffer {
    std::vector<std::uint8_t> data;
    std::uint32_t firstPage = 0;

    // The offset is tested first so that the subtraction cannot wrap. Comparing `offset + size`
    // with the length instead could overflow for huge values and let them pass.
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
    // A u16 byte length and UCS-2 name at `offset`, which moves past it.
    std::string name(std::size_t& offset) const {
        const std::size_t size = u16(offset);
        need(offset + 2, size);
        std::string out;
        appendStoredText(data.data() + offset + 2, size, out);
        // The offset moves by the 2-byte prefix plus the text, so names stored back to back can be
        // read by calling this repeatedly with the same variable.
        offset += 2 + size;
        return out;
    }
};

// The first page whole, then each further page without its header.
DefinitionBuffer readDefinition(const FileImage& file, std::uint32_t first) {
    DefinitionBuffer def;
    def.firstPage = first;
    // One flag per page of the file. A page met twice means the next-page links form a cycle,
    // which would otherwise grow the buffer without end.
    std::vector<bool> seen(file.pages, false);
    std::uint32_t page = first;
    for (bool head = true;; head = false) {
        const std::uint8_t* p = file.page(page, "a table definition");
        if (p[fmt::kPageTypeAt] != fmt::kPageTableDef)
            fail(pageText(page) + " should hold a table definition but has page type " +
                 std::to_string(p[fmt::kPageTypeAt]));
        if (seen[page])
            fail("the table definition at " + pageText(first) + " loops back to " + pageText(page));
        seen[page] = true;
        // Dropping the header of continuation pages joins the records seamlessly, so a record that
        // straddles two pages can be read at plain consecutive offsets.
        def.data.insert(def.data.end(), p + (head ? 0 : fmt::tdef::kContinuationHeader),
                        p + fmt::kPageSize);
        // The link is taken from the page just appended, not from the buffer, where only the first
        // page's link sits at this offset. Zero ends the chain.
        page = load32(p + fmt::tdef::kNextPage);
        if (page == 0) return def;
    }
}

Column readColumn(const DefinitionBuffer& def, std::size_t at) {
    namespace fc = fmt::column;
    Column c;
    c.type = static_cast<ColumnType>(def.u8(at + fc::kType));
    c.number = def.u16(at + fc::kNumber);
    c.varIndex = def.u16(at + fc::kVarIndex);
    c.columnId = def.u16(at + fc::kColumnId);
    // Precision and scale are read for Numeric columns only and the sort order for the others
    // only; the fields not read keep the defaults of Column.
    if (c.type == ColumnType::Numeric) {
        c.precision = def.u8(at + fc::kPrecision);
        c.scale = def.u8(at + fc::kScale);
    } else {
        c.sortOrder = def.u16(at + fc::kSortOrder);
    }
    c.flags = def.u8(at + fc::kFlags);
    c.extFlags = def.u8(at + fc::kExtFlags);
    c.fixedOffset = def.u16(at + fc::kFixedOffset);
    c.length = def.u16(at + fc::kLength);
    // This flag decides where RowView::storedBytes looks for the value: at `fixedOffset` in the
    // fixed area, or in variable slot `varIndex`.
    c.fixed = (c.flags & fc::kFlagFixed) != 0;
    c.autoNumber = (c.flags & (fc::kFlagAutoLong | fc::kFlagAutoGuid)) != 0;
    return c;
}

// A physical index. Logical indexes name one by its position in the vector that readRecords
// builds, so that vector must keep the file's order.
struct RealIndex {
    std::vector<int> columns;
    std::vector<bool> ascending;
    std::uint32_t map = 0, root = 0;
    std::uint8_t flags = 0;
};

RealIndex readRealIndex(const DefinitionBuffer& def, std::size_t at) {
    namespace fr = fmt::realIndex;
    RealIndex r;
    for (std::size_t k = 0; k < fr::kSlots; ++k) {
        const std::size_t slot = at + fr::kColumns + fr::kSlotSize * k;
        const std::uint16_t column = def.u16(slot);
        // An empty slot is skipped rather than ending the loop, so later slots still count. Both
        // vectors grow together, which keeps `ascending[i]` the direction of `columns[i]`.
        if (column == fr::kNoColumn) continue;
        r.columns.push_back(column);
        r.ascending.push_back(def.u8(slot + fr::kSlotOrder) != 0);
    }
    r.map = def.u32(at + fr::kUsageMap);
    r.root = def.u32(at + fr::kRootPage);
    r.flags = def.u8(at + fr::kFlags);
    return r;
}

IndexInfo readLogicalIndex(const DefinitionBuffer& def, std::size_t at,
                           const std::vector<RealIndex>& real, const std::string& owner) {
    namespace fl = fmt::logicalIndex;
    const std::uint32_t realNumber = def.u32(at + fl::kRealNumber);
    // The number comes from the file and is used as a subscript below. With 2 physical indexes, 0
    // and 1 are accepted and 2 is rejected.
    if (realNumber >= real.size())
        fail(owner + " has an index on physical index " + std::to_string(realNumber) + " of " +
             std::to_string(real.size()));
    // Several logical indexes may name the same physical one; each gets its own copy of the
    // columns, root page and map pointer. Only the primary key mark comes from the logical record
    // itself.
    const RealIndex& r = real[realNumber];
    IndexInfo index;
    index.columns = r.columns;
    index.ascending = r.ascending;
    index.flags = r.flags;
    index.rootPage = r.root;
    index.usageMapPointer = r.map;
    index.primaryKey = def.u8(at + fl::kIndexType) == fl::kPrimaryKey;
    return index;
}

// The records after the header, in their order; counts are checked against the buffer
// before anything is sized by them.
void readRecords(const DefinitionBuffer& def, Table::Impl& t, const std::string& owner) {
    const std::size_t columnCount = def.u16(fmt::tdef::kColumnCount);
    const std::size_t logicalCount = def.u32(fmt::tdef::kLogicalIndexCount);
    const std::size_t realCount = def.u32(fmt::tdef::kRealIndexCount);
    std::size_t pos = fmt::tdef::kSize;
    // These per-index entries are stepped over without being read, but they must be present, since
    // the column records start right after them.
    def.need(pos, realCount * fmt::tdef::kIndexCountSize);
    pos += realCount * fmt::tdef::kIndexCountSize;

    def.need(pos, columnCount * fmt::column::kSize);
    for (std::size_t i = 0; i < columnCount; ++i, pos += fmt::column::kSize)
        t.columns.push_back(readColumn(def, pos));
    // The names follow the last column record as one run in record order. They have variable
    // length, so the position of everything after them is known only once all have been read.
    for (auto& c : t.columns)
        c.name = def.name(pos);

    def.need(pos, realCount * fmt::realIndex::kSize);
    // The physical indexes have to be read before the logical ones, which check their numbers
    // against this vector and copy from it.
    std::vector<RealIndex> real;
    for (std::size_t i = 0; i < realCount; ++i, pos += fmt::realIndex::kSize)
        real.push_back(readRealIndex(def, pos));
    def.need(pos, logicalCount * fmt::logicalIndex::kSize);
    for (std::size_t i = 0; i < logicalCount; ++i, pos += fmt::logicalIndex::kSize)
        t.indexes.push_back(readLogicalIndex(def, pos, real, owner));
    // Index names form a second run after the logical records and are matched to them purely by
    // order.
    for (auto& index : t.indexes)
        index.name = def.name(pos);
}

} // namespace

namespace detail {

std::string pageText(std::uint32_t page) {
    return "page " + std::to_string(page);
}

std::shared_ptr<Table::Impl> loadTable(const std::shared_ptr<const FileImage>& file,
                                       std::uint32_t page, const std::string& name) {
    auto t = std::make_shared<Table::Impl>();
    t->file = file;
    t->name = name;
    t->definitionPage = page;
    const DefinitionBuffer def = readDefinition(*file, page);
    const std::string owner = "table '" + name + "'";
    t->rowCount = def.u32(fmt::tdef::kRowCount);
    t->autoNumber = def.u32(fmt::tdef::kAutoNumber);
    t->variableColumns = def.u16(fmt::tdef::kVariableColumns);
    const std::uint32_t ownedMap = def.u32(fmt::tdef::kOwnedPagesMap);
    readRecords(def, *t, owner);
    // Sorting must wait until readRecords has handed out the names, which go by file order. From
    // here on a column's position in this vector is the position RowView takes, and it can differ
    // from the column's number.
    std::stable_sort(t->columns.begin(), t->columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    // Filled after the sort because `sizes` runs parallel to `columns`. A type without a fixed
    // size of its own falls back on the length in its column record.
    for (const auto& c : t->columns)
        t->sizes.push_back(typeFixedSize(c.type).value_or(c.length));
    // Table::scan visits pages in the order of this list. A map that cannot be read makes the
    // whole load fail, so no table is returned with a partial list.
    t->dataPages = readUsageMap(*file, ownedMap, owner);
    return t;
}

} // namespace detail

// The implementation is shared and const. The accessors below that return references point into
// it, so those references last only as long as something still owns it.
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
// This is the count kept in the definition header; no rows are counted here.
std::uint32_t Table::storedRowCount() const {
    return impl_->rowCount;
}
std::uint32_t Table::autoNumberValue() const {
    return impl_->autoNumber;
}
const std::vector<std::uint32_t>& Table::dataPages() const {
    return impl_->dataPages;
}

} // namespace jet4
