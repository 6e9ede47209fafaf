// Pieces shared by the reader and the writer: page constants, little-endian access,
// the header mask and the text encodings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet4.h"

namespace jet4::detail {

inline constexpr std::size_t kPageSize = 4096;
// Access 2000 databases are at most 2 GiB.
inline constexpr std::uint64_t kLargestFile = std::uint64_t{2} << 30;

enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageBitmap = 0x05,
};

// Data and LVAL pages: type, 0x01, free space, owner, stamp, row count, row offsets.
inline constexpr std::size_t kDataRowCount = 12;
inline constexpr std::size_t kDataRowTable = 14;
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowOverflow = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr int kMaxRowsPerPage = 255;

// Index pages: the entry bitmap and the first entry.
inline constexpr std::size_t kIndexPrefixLength = 0x18;
inline constexpr std::size_t kIndexLevel = 0x1A;
inline constexpr std::size_t kIndexBitmap = 0x1B;
inline constexpr std::size_t kIndexEntries = 0x1E0;

// Tag that heads table definitions, column blocks and logical index blocks, and the
// one that heads physical index blocks.
inline constexpr std::uint32_t kDefinitionTag = 0x0659;
inline constexpr std::uint32_t kIndexColumnsTag = 0x0783;

// Pages mapped by one type 0x05 page (4092 bitmap bytes).
inline constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;

// Memo and OLE header in a row.
inline constexpr std::size_t kLongValueHeader = 12;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;
inline constexpr std::uint32_t kLongValueSingle = 0x40000000u;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFFu;

inline std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t load64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load32(p)) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
}
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store32be(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

[[noreturn]] void fail(const std::string& message);

// The RC4 keystream that masks the 128 header bytes at 0x18.
std::array<std::uint8_t, 128> headerMask();
inline constexpr std::size_t kHeaderMaskStart = 0x18;

// Appends the UTF-8 form of stored text: UCS-2LE, or the compressed form that starts
// with FF FE and switches between 1-byte and 2-byte characters at each 0x00.
// Bytes a value of a fixed-size type takes in a row (Boolean none: it lives in the null
// mask); nothing for the types whose size the column definition gives.
std::optional<int> typeFixedSize(ColumnType type);

void appendStoredText(const std::uint8_t* data, std::size_t size, std::string& out);

// UTF-8 to UTF-16 and back; invalid UTF-8 raises Error.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// The stored bytes of a text: compressed when allowed and every character is in
// 0x01..0xFF and there are more than two of them, else plain UCS-2LE.
std::vector<std::uint8_t> encodeStoredText(std::u16string_view text, bool allowCompression);

} // namespace jet4::detail
