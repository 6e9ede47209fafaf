// The on-disk records of a Jet 4 file, each described once: where each field lies and
// how large each record is. The reader takes its fields from these offsets and the
// writer puts them there, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet4::format {

inline constexpr std::size_t kPageSize = 4096;
// Access 2000 databases are at most 2 GiB.
inline constexpr std::uint64_t kLargestFile = std::uint64_t{2} << 30;

enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01, // rows of a table, page maps, or long values (LVAL)
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageBitmap = 0x05,
};

// Every page but the header starts with its type and 0x01.
inline constexpr std::size_t kPageTypeAt = 0;
inline constexpr std::size_t kPageMarkAt = 1;
inline constexpr std::uint8_t kPageMark = 0x01;

// A pointer to a row: the page number in the upper 24 bits, the row in the low 8.
inline constexpr std::uint32_t rowPointer(std::uint32_t page, unsigned row) {
    return page << 8 | row;
}
inline constexpr std::uint32_t pointerPage(std::uint32_t pointer) {
    return pointer >> 8;
}
inline constexpr unsigned pointerRow(std::uint32_t pointer) {
    return pointer & 0xFF;
}

// Page 0, the database header. The 128 bytes from kMaskStart are stored XORed with a
// fixed keystream; the fields below them are given at their offsets in the page.
namespace header {
inline constexpr std::size_t kSignature = 0x04; // "Standard Jet DB" and a NUL
inline constexpr std::size_t kVersion = 0x14;   // 0x01: Jet 4
inline constexpr std::uint8_t kJet4 = 0x01;
inline constexpr std::size_t kMaskStart = 0x18;
inline constexpr std::size_t kMaskSize = 128;
inline constexpr std::size_t kConstant = 0x18;    // 22 bytes, the same in every file
inline constexpr std::size_t kCodePage = 0x3C;    // u16
inline constexpr std::size_t kDatabaseKey = 0x3E; // u32, non-zero when encrypted
inline constexpr std::size_t kPassword = 0x42;    // 40 bytes
inline constexpr std::size_t kPasswordSize = 40;
inline constexpr std::size_t kStamp = 0x6A;        // u16, differs between files
inline constexpr std::size_t kSortOrder = 0x6E;    // u32: LCID, then a version byte
inline constexpr std::size_t kCreationDate = 0x72; // double, days since 1899-12-30
inline constexpr std::size_t kVersionText = 0x98;  // unmasked, "4.0" at +4
inline constexpr std::size_t kTrailer = 0xE00;     // to the end of the page
} // namespace header

// Data pages, page-map pages and LVAL pages: rows packed from the end of the page down,
// their offsets in a table after the header.
namespace data {
inline constexpr std::size_t kFreeSpace = 2; // u16
inline constexpr std::size_t kOwner = 4;     // u32 definition page, 0, or "LVAL"
inline constexpr std::size_t kRowCount = 12; // u16
inline constexpr std::size_t kRowTable = 14; // u16 per row, row 0 first
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowOverflow = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr int kMaxRows = 255;
inline constexpr std::size_t kMaxRowSize = 4060;
} // namespace data

// A table definition: the header below, then per real index a 12-byte count block, the
// column records, the column names, the real-index records, the logical-index records,
// the index names and the long-value map list. A definition longer than a page goes on
// on further definition pages, each after its own 8-byte header.
namespace tdef {
inline constexpr std::size_t kFreeSpace = 2; // u16
inline constexpr std::size_t kNextPage = 4;  // u32, 0 for none
inline constexpr std::size_t kContinuationHeader = 8;
inline constexpr std::size_t kLength = 0x08;         // u32, bytes of the definition
inline constexpr std::size_t kTag = 0x0C;            // u32 kDefinitionTag
inline constexpr std::size_t kRowCount = 0x10;       // u32
inline constexpr std::size_t kAutoNumber = 0x14;     // u32, the next autonumber
inline constexpr std::size_t kAutoNumberFlag = 0x18; // u8, 1 when a column is one
inline constexpr std::size_t kTableType = 0x28;      // u8
inline constexpr std::uint8_t kUserTable = 0x4E;
inline constexpr std::uint8_t kSystemTable = 0x53;
inline constexpr std::size_t kMaxColumns = 0x29;        // u16, deleted ones included
inline constexpr std::size_t kVariableColumns = 0x2B;   // u16
inline constexpr std::size_t kColumnCount = 0x2D;       // u16
inline constexpr std::size_t kLogicalIndexCount = 0x2F; // u32
inline constexpr std::size_t kRealIndexCount = 0x33;    // u32
inline constexpr std::size_t kOwnedPagesMap = 0x37;     // u32 row pointer
inline constexpr std::size_t kFreeSpaceMap = 0x3B;      // u32 row pointer
inline constexpr std::size_t kSize = 0x3F;
// Per real index: u32 0, u32 row count, u32 0.
inline constexpr std::size_t kIndexCountSize = 12;
inline constexpr std::size_t kIndexCountRows = 4;
// The long-value map list: per memo or OLE column a u16 column number and the pointers
// to its owned and free page maps; kListEnd closes it.
inline constexpr std::size_t kLongValueMapSize = 10;
inline constexpr std::size_t kLongValueMapColumn = 0; // u16
inline constexpr std::size_t kLongValueMapOwned = 2;  // u32 row pointer
inline constexpr std::size_t kLongValueMapFree = 6;   // u32 row pointer
inline constexpr std::uint16_t kListEnd = 0xFFFF;
} // namespace tdef

// Tag that heads table definitions, column records and logical-index records.
inline constexpr std::uint32_t kDefinitionTag = 0x0659;

namespace column {
inline constexpr std::size_t kSize = 25;
inline constexpr std::size_t kType = 0;         // u8 ColumnType
inline constexpr std::size_t kTag = 1;          // u32 kDefinitionTag
inline constexpr std::size_t kNumber = 5;       // u16 position
inline constexpr std::size_t kVarIndex = 7;     // u16 slot in the variable-offset table
inline constexpr std::size_t kColumnId = 9;     // u16
inline constexpr std::size_t kSortOrder = 11;   // u16 LCID, then u16 0 (text and others)
inline constexpr std::size_t kPrecision = 11;   // u8 (NUMERIC)
inline constexpr std::size_t kScale = 12;       // u8 (NUMERIC)
inline constexpr std::size_t kFlags = 15;       // u8
inline constexpr std::size_t kExtFlags = 16;    // u8
inline constexpr std::size_t kFixedOffset = 21; // u16, fixed columns
inline constexpr std::size_t kLength = 23;      // u16 bytes
inline constexpr std::uint8_t kFlagFixed = 0x01;
inline constexpr std::uint8_t kFlagUpdatable = 0x02;
inline constexpr std::uint8_t kFlagAutoLong = 0x04;
inline constexpr std::uint8_t kFlagSystem = 0x10;
inline constexpr std::uint8_t kFlagSid = 0x20;
inline constexpr std::uint8_t kFlagAutoGuid = 0x40;
inline constexpr std::uint8_t kExtCompressed = 0x01;
} // namespace column

namespace realIndex {
inline constexpr std::size_t kSize = 52;
inline constexpr std::uint32_t kTagValue = 0x0783;
inline constexpr std::size_t kTag = 0;     // u32 kTagValue
inline constexpr std::size_t kColumns = 4; // kSlots x (u16 column number, u8 order)
inline constexpr std::size_t kSlots = 10;
inline constexpr std::size_t kSlotSize = 3;
inline constexpr std::size_t kSlotOrder = 2;
inline constexpr std::uint16_t kNoColumn = 0xFFFF;
inline constexpr std::uint8_t kAscending = 0x01;
inline constexpr std::size_t kUsageMap = 34; // u32 row pointer
inline constexpr std::size_t kRootPage = 38; // u32
inline constexpr std::size_t kFlags = 46;    // u8: 0x01 unique, 0x02 ignore nulls, ...
} // namespace realIndex

namespace logicalIndex {
inline constexpr std::size_t kSize = 28;
inline constexpr std::size_t kTag = 0;            // u32 kDefinitionTag
inline constexpr std::size_t kNumber = 4;         // u32
inline constexpr std::size_t kRealNumber = 8;     // u32
inline constexpr std::size_t kRelatedType = 12;   // u8
inline constexpr std::size_t kRelatedIndex = 13;  // i32, -1 for none
inline constexpr std::size_t kRelatedTable = 17;  // u32
inline constexpr std::size_t kCascadeUpdate = 21; // u8
inline constexpr std::size_t kCascadeDelete = 22; // u8
inline constexpr std::size_t kIndexType = 23;     // u8
inline constexpr std::uint8_t kPrimaryKey = 0x01;
} // namespace logicalIndex

// Index node and leaf pages: a header, an entry bitmap, then the entries.
namespace index {
inline constexpr std::size_t kFreeSpace = 2;       // u16
inline constexpr std::size_t kOwner = 4;           // u32 definition page
inline constexpr std::size_t kPrevPage = 12;       // u32
inline constexpr std::size_t kNextPage = 16;       // u32
inline constexpr std::size_t kTailPage = 20;       // u32, nodes on the right edge
inline constexpr std::size_t kPrefixLength = 0x18; // u16
inline constexpr std::size_t kLevel = 0x1A;        // u8
inline constexpr std::size_t kBitmap = 0x1B;       // bit i: an entry starts at kEntries + i
inline constexpr std::size_t kEntries = 0x1E0;
inline constexpr std::size_t kSpace = kPageSize - kEntries;
inline constexpr std::uint8_t kPresent = 0x7F; // leads the key of a non-NULL ascending value
inline constexpr std::uint8_t kNull = 0x00;
} // namespace index

// Page maps: a row on a data page listing pages, either inline as a bitmap from a first
// page, or by reference to bitmap pages (type 0x05) of kPagesPerBitmapPage pages each.
namespace usageMap {
inline constexpr std::size_t kType = 0; // u8
inline constexpr std::uint8_t kInline = 0;
inline constexpr std::uint8_t kReference = 1;
inline constexpr std::size_t kFirstPage = 1; // u32 (inline)
inline constexpr std::size_t kBitmap = 5;    // (inline)
inline constexpr std::size_t kBitmapBytes = 64;
inline constexpr std::size_t kRowSize = kBitmap + kBitmapBytes;
inline constexpr std::size_t kPointers = 1; // u32 per bitmap page (reference)
inline constexpr std::size_t kPointerCount = 17;
inline constexpr std::size_t kPageBitmap = 4; // in a bitmap page, after type, mark, 2 zeros
inline constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - kPageBitmap) * 8;
} // namespace usageMap

// A memo or OLE field in a row: a length word, a pointer to the (first) LVAL row and
// four zero bytes; an inline value follows it. A chain's LVAL rows each start with the
// pointer to the next.
namespace longValue {
inline constexpr std::size_t kHeader = 12;
inline constexpr std::size_t kLengthWord = 0; // u32: length in the low 30 bits
inline constexpr std::size_t kPointer = 4;    // u32 row pointer
inline constexpr std::uint32_t kInline = 0x80000000u;
inline constexpr std::uint32_t kSingle = 0x40000000u;
inline constexpr std::uint32_t kLengthMask = 0x3FFFFFFFu;
inline constexpr std::size_t kChainLink = 4;
inline constexpr std::size_t kInlineMax = 64;
inline constexpr std::size_t kSingleMax = 4076;
inline constexpr std::size_t kChainChunk = 4072;
inline constexpr char kPageOwner[4] = {'L', 'V', 'A', 'L'};
} // namespace longValue

// A row: u16 column count, the fixed area, the variable data, then from the end back:
// the null mask (one bit per column, 1 = present), u16 variable count, u16 offsets last
// to first and u16 end-of-data before them.
namespace row {
inline constexpr std::size_t kColumnCount = 0;
inline constexpr std::size_t kFixedArea = 2;
inline constexpr std::size_t maskSize(std::size_t columns) {
    return (columns + 7) / 8;
}
} // namespace row

} // namespace jet4::format
