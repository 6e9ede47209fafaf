// Writing table definitions: each record laid out at its named offsets.
#include "jet4/columns.h"
#include "jet4/plan.h"

namespace jet4::detail {

namespace fmt = format;

namespace {

// Adds a zeroed record of `size` bytes to the definition and returns where it starts.
std::uint8_t* addRecord(Bytes& d, std::size_t size) {
    // Growing the vector may move its bytes, so a pointer from an earlier call is invalid after
    // this one. Finish filling a record before adding the next.
    d.resize(d.size() + size, 0);
    return d.data() + d.size() - size;
}

// The length in front counts bytes, not characters: a two-letter name stores 4, then its two
// units.
void addName(Bytes& d, const std::u16string& name) {
    std::uint8_t* p = addRecord(d, 2 + 2 * name.size());
    store16(p, static_cast<std::uint16_t>(name.size() * 2));
    for (std::size_t i = 0; i < name.size(); ++i)
        store16(p + 2 + 2 * i, name[i]);
}

// The table's page maps are all rows of the one page mapPage, so the map's row number is enough to
// tell them apart.
std::uint32_t mapPointer(std::uint32_t mapPage, const UsageMap& map) {
    return fmt::rowPointer(mapPage, map.row);
}

// Must come first, on an empty buffer, because its offsets count from the start of the page. The
// length and free space fields stay zero until tableDefinition knows the final size.
void putHeader(Bytes& d, const TablePlan& t, std::uint32_t mapPage) {
    namespace ft = fmt::tdef;
    const TableLayout& s = *t.layout;
    std::uint8_t* p = addRecord(d, ft::kSize);
    p[fmt::kPageTypeAt] = fmt::kPageTableDef;
    p[fmt::kPageMarkAt] = fmt::kPageMark;
    store32(p + ft::kTag, fmt::kDefinitionTag);
    store32(p + ft::kRowCount, static_cast<std::uint32_t>(s.rows.size()));
    store32(p + ft::kAutoNumber, s.autoNumber);
    // The flag is set when at least one column is an autoLong, whatever the value of s.autoNumber.
    bool autoNumber = false;
    for (const auto& c : s.columns)
        autoNumber = autoNumber || c.autoLong;
    p[ft::kAutoNumberFlag] = autoNumber ? 0x01 : 0x00;
    p[ft::kTableType] = s.system ? ft::kSystemTable : ft::kUserTable;
    store16(p + ft::kMaxColumns, static_cast<std::uint16_t>(s.columns.size()));
    store16(p + ft::kVariableColumns, static_cast<std::uint16_t>(t.varColumns));
    store16(p + ft::kColumnCount, static_cast<std::uint16_t>(s.columns.size()));
    store32(p + ft::kLogicalIndexCount, static_cast<std::uint32_t>(s.indexes.size()));
    store32(p + ft::kRealIndexCount, static_cast<std::uint32_t>(s.indexes.size()));
    store32(p + ft::kOwnedPagesMap, mapPointer(mapPage, t.owned));
    store32(p + ft::kFreeSpaceMap, mapPointer(mapPage, t.free));
    // One count record per index follows the header directly, before the first column. Each holds
    // the full row count, since rows with NULL keys get index entries too.
    for (std::size_t i = 0; i < s.indexes.size(); ++i)
        store32(addRecord(d, ft::kIndexCountSize) + ft::kIndexCountRows,
                static_cast<std::uint32_t>(s.rows.size()));
}

// Column i uses its position as both number and id, and indexes refer to columns by that same
// position. Reordering layout->columns therefore changes what they point to.
void putColumn(Bytes& d, const TablePlan& t, std::size_t i, std::uint16_t sortLcid) {
    namespace fc = fmt::column;
    const ColumnDef& c = t.layout->columns[i];
    const bool fixed = isFixedType(c.type);
    std::uint8_t* p = addRecord(d, fc::kSize);
    p[fc::kType] = static_cast<std::uint8_t>(c.type);
    store32(p + fc::kTag, fmt::kDefinitionTag);
    store16(p + fc::kNumber, static_cast<std::uint16_t>(i));
    // Only variable columns have a place among the variable ones; fixed columns store 0 here and a
    // real offset in kFixedOffset below.
    store16(p + fc::kVarIndex, fixed ? 0 : static_cast<std::uint16_t>(t.varIndex[i]));
    store16(p + fc::kColumnId, static_cast<std::uint16_t>(i));
    // Numeric columns store precision and scale instead of the sort order.
    if (c.type == ColumnType::Numeric) {
        p[fc::kPrecision] = static_cast<std::uint8_t>(c.precision);
        p[fc::kScale] = static_cast<std::uint8_t>(c.scale);
    } else {
        store16(p + fc::kSortOrder, sortLcid); // the engine writes it on every column
    }
    std::uint8_t flags = fc::kFlagUpdatable;
    if (fixed) flags |= fc::kFlagFixed;
    if (c.autoLong) flags |= fc::kFlagAutoLong;
    if (c.system) flags |= fc::kFlagSystem;
    if (c.sid) flags |= fc::kFlagSid;
    p[fc::kFlags] = flags;
    p[fc::kExtFlags] = c.compressed ? fc::kExtCompressed : 0x00;
    store16(p + fc::kFixedOffset, fixed ? static_cast<std::uint16_t>(t.fixedOffset[i]) : 0);
    // The declared length is kept only for variable types that are not long values. Fixed types
    // take the size of their type, with Boolean set to 1, and long values store 0.
    int length = c.length;
    if (fixed)
        length = c.type == ColumnType::Boolean ? 1 : typeFixedSize(c.type).value_or(0);
    else if (isLongValue(c.type))
        length = 0;
    store16(p + fc::kLength, static_cast<std::uint16_t>(length));
}

void putRealIndex(Bytes& d, const IndexDef& def, std::uint32_t map, std::uint32_t root) {
    namespace fr = fmt::realIndex;
    std::uint8_t* p = addRecord(d, fr::kSize);
    store32(p + fr::kTag, fr::kTagValue);
    // All slots are written, also the unused ones: 0 is a valid column number, so a slot left
    // zeroed would name the first column.
    for (std::size_t k = 0; k < fr::kSlots; ++k) {
        std::uint8_t* slot = p + fr::kColumns + fr::kSlotSize * k;
        const bool used = k < def.columns.size();
        store16(slot, used ? static_cast<std::uint16_t>(def.columns[k]) : fr::kNoColumn);
        slot[fr::kSlotOrder] = used ? fr::kAscending : 0x00;
    }
    store32(p + fr::kUsageMap, map);
    store32(p + fr::kRootPage, root);
    // Bit 0x01 of these flags is the one sortEntries tests before it refuses repeated keys.
    p[fr::kFlags] = def.flags;
}

void putLogicalIndex(Bytes& d, const IndexDef& def, std::size_t number) {
    namespace fl = fmt::logicalIndex;
    std::uint8_t* p = addRecord(d, fl::kSize);
    store32(p + fl::kTag, fmt::kDefinitionTag);
    // Logical and real indexes are paired one to one, so both fields get the same number. This
    // holds only while tableDefinition writes both lists in the same order.
    store32(p + fl::kNumber, static_cast<std::uint32_t>(number));
    store32(p + fl::kRealNumber, static_cast<std::uint32_t>(number));
    // Zero would be the number of the first index, so all ones stands for no related index.
    store32(p + fl::kRelatedIndex, 0xFFFFFFFFu);
    // What the engine writes in the cascade bytes of an index that is not a foreign key.
    p[fl::kCascadeUpdate] = 0x04;
    p[fl::kCascadeDelete] = 0x04;
    p[fl::kIndexType] = def.primaryKey ? fl::kPrimaryKey : 0x00;
}

void putLongValueMaps(Bytes& d, const TablePlan& t, std::uint32_t mapPage) {
    // Each entry names a column and its two maps, first the owned pages and then those with free
    // space.
    for (const auto& [column, maps] : t.longMaps) {
        std::uint8_t* p = addRecord(d, fmt::tdef::kLongValueMapSize);
        store16(p + fmt::tdef::kLongValueMapColumn, static_cast<std::uint16_t>(column));
        store32(p + fmt::tdef::kLongValueMapOwned, mapPointer(mapPage, maps.first));
        store32(p + fmt::tdef::kLongValueMapFree, mapPointer(mapPage, maps.second));
    }
    // The end mark is written even when the table has no long value columns.
    store16(addRecord(d, 2), fmt::tdef::kListEnd);
}

} // namespace

// The records have no directory, so their order is part of the format: header, columns, column
// names, real indexes, logical indexes, index names, long value maps. The plan must be complete
// beforehand, with its map rows, variable and fixed positions, and index pages already assigned.
Bytes tableDefinition(const TablePlan& plan, std::uint32_t mapPage, std::uint16_t sortLcid) {
    const TableLayout& s = *plan.layout;
    Bytes d;
    putHeader(d, plan, mapPage);
    for (std::size_t i = 0; i < s.columns.size(); ++i)
        putColumn(d, plan, i, sortLcid);
    // Names follow as a separate list after all column records and are matched to them by order
    // alone.
    for (const auto& c : s.columns)
        addName(d, c.name);
    for (std::size_t i = 0; i < s.indexes.size(); ++i) {
        const IndexPlan& ix = plan.indexes[i];
        // Copies the page number of the root node, so planIndex must have chosen the root and the
        // nodes must have their pages before this runs.
        putRealIndex(d, s.indexes[i], mapPointer(mapPage, plan.indexMaps[i]),
                     ix.nodes[static_cast<std::size_t>(ix.root)].page);
    }
    for (std::size_t i = 0; i < s.indexes.size(); ++i)
        putLogicalIndex(d, s.indexes[i], i);
    for (const auto& ix : s.indexes)
        addName(d, ix.name);
    putLongValueMaps(d, plan, mapPage);
    // Keeps room for the continuation header as well, and ensures the free space computed below
    // cannot go below zero. A definition that fits exactly leaves 0.
    if (d.size() + fmt::tdef::kContinuationHeader > fmt::kPageSize)
        fail("the definition of table " + s.name + " does not fit in one page");
    // Filled in last, through a fresh d.data(), because the size is only final now and the header
    // may have moved as the buffer grew.
    store32(d.data() + fmt::tdef::kLength, static_cast<std::uint32_t>(d.size()));
    store16(d.data() + fmt::tdef::kFreeSpace,
            static_cast<std::uint16_t>(fmt::kPageSize - d.size() - fmt::tdef::kContinuationHeader));
    return d;
}

} // namespace jet4::detail
