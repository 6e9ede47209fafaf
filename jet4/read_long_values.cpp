// Reading memo and OLE values: kept in the row, on one LVAL row, or on a chain of them.
#include "jet4/reader.h"

namespace jet4 {

using namespace detail;
namespace lv = format::longValue;

namespace {

// Where a memo fault was found: the row holding the memo.
struct MemoPlace {
    unsigned row;
    std::uint32_t page;
    [[noreturn]] void bad(const char* why) const {
        fail("a memo in row " + std::to_string(row) + " of " + pageText(page) + " " + why);
    }
};

// A chain of LVAL rows, each led by the pointer to the next, must hold exactly `length`
// bytes; a loop is caught by a step count no file can need. Appends to `scratch` if any.
void readChain(const FileImage& file, std::uint32_t pointer, std::size_t length,
               std::string* scratch, const MemoPlace& place) {
    const auto bad = [&](const char* why) { place.bad(why); };
    if (length > file.size) bad("claims more bytes than the file holds");
    if (scratch) {
        scratch->clear();
        scratch->reserve(length);
    }
    std::size_t remaining = length;
    std::uint32_t next = pointer;
    std::uint64_t steps = 0;
    const std::uint64_t maxSteps = static_cast<std::uint64_t>(file.pages) * format::data::kMaxRows;
    while (remaining > 0) {
        if (next == 0) bad("chain ends before its length");
        if (++steps > maxSteps) bad("chain loops");
        const RowSpan s = pointedRow(file, next, "a memo chain");
        if (s.slot & format::data::kRowDeleted || s.end - s.begin < lv::kChainLink)
            bad("chain has a broken link");
        next = load32(s.page + s.begin);
        const std::size_t chunk = s.end - s.begin - lv::kChainLink;
        if (chunk > remaining) bad("chain holds more bytes than its length");
        if (scratch)
            scratch->append(reinterpret_cast<const char*>(s.page + s.begin + lv::kChainLink),
                            chunk);
        remaining -= chunk;
    }
    if (next != 0) bad("chain goes on past its length");
}

} // namespace

std::string_view RowView::longValue(const std::uint8_t* field, std::size_t size,
                                    std::string* scratch) const {
    const FileImage& file = *table_->file;
    if (size == 0) return {};
    const MemoPlace place{rowNumber_, page_};
    if (size < lv::kHeader)
        fail("a memo field in row " + std::to_string(rowNumber_) + " of " + pageText(page_) +
             " is shorter than its header");
    const std::uint32_t word = load32(field + lv::kLengthWord);
    const std::size_t length = word & lv::kLengthMask;
    const std::uint32_t pointer = load32(field + lv::kPointer);
    const auto bad = [&](const char* why) { place.bad(why); };
    if ((word & ~lv::kLengthMask) == lv::kInline) {
        if (length > size - lv::kHeader) bad("is longer than its field");
        return {reinterpret_cast<const char*>(field + lv::kHeader), length};
    }
    if ((word & ~lv::kLengthMask) == lv::kSingle) {
        const RowSpan s = pointedRow(file, pointer, "a memo");
        if (s.slot & format::data::kRowDeleted) bad("points at a deleted row");
        if (s.end - s.begin < length) bad("is longer than its stored row");
        return {reinterpret_cast<const char*>(s.page + s.begin), length};
    }
    if ((word & ~lv::kLengthMask) != 0) bad("has an unknown storage type");
    readChain(file, pointer, length, scratch, place);
    return scratch ? std::string_view(*scratch) : std::string_view();
}

} // namespace jet4
