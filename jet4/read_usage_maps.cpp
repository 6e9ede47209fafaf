// Reading page maps: inline bitmaps and references to bitmap pages.
#include "jet4/reader.h"

namespace jet4::detail {

namespace um = format::usageMap;

namespace {

// Gathers page numbers and rejects those outside the file. It keeps references to the file and to
// the description, so both must outlive it.
class PageList {
  public:
    PageList(const FileImage& file, const std::string& what) : file_(file), what_(what) {}
    // The 64-bit parameter lets a start page near the 32-bit limit plus a bit offset be compared
    // whole, instead of wrapping to a small number that looks valid.
    void add(std::uint64_t page) {
        if (page >= file_.pages)
            fail(what_ + " lists page " + std::to_string(page) + ", past the end of the file (" +
                 std::to_string(file_.pages) + " pages)");
        pages.push_back(static_cast<std::uint32_t>(page));
    }
    // Every set bit of `bytes`, bit i naming page first + i.
    void addBits(const std::uint8_t* bytes, std::size_t size, std::uint64_t first) {
        // With `first` 100, a value of 0x05 in byte 2 has bits 0 and 2 set and adds pages 116 and
        // 118. Zero bytes are skipped whole.
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i])
                for (int bit = 0; bit < 8; ++bit)
                    if (bytes[i] >> bit & 1) add(first + i * 8 + static_cast<unsigned>(bit));
    }
    std::vector<std::uint32_t> pages;

  private:
    const FileImage& file_;
    const std::string& what_;
};

void readReferenceMap(const FileImage& file, const std::uint8_t* row, std::size_t size,
                      const std::string& what, PageList& list) {
    // Trailing bytes too few for a 4-byte pointer are ignored by the division.
    const std::size_t count = (size - um::kPointers) / 4;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t bitmapPage = load32(row + um::kPointers + 4 * k);
        // A zero pointer means no listed pages in that range. The loop goes on because the start
        // page comes from `k`, so later bitmaps keep their places.
        if (bitmapPage == 0) continue;
        const std::uint8_t* b = file.page(bitmapPage, what.c_str());
        if (b[format::kPageTypeAt] != format::kPageUsageBitmap)
            fail(what + " refers to " + pageText(bitmapPage) + ", which is not a bitmap page");
        list.addBits(b + um::kPageBitmap, format::kPageSize - um::kPageBitmap,
                     static_cast<std::uint64_t>(k) * um::kPagesPerBitmapPage);
    }
}

} // namespace

std::vector<std::uint32_t> readUsageMap(const FileImage& file, std::uint32_t pointer,
                                        const std::string& owner) {
    const std::string what = "the page map of " + owner;
    if (pointer == 0) fail(owner + " has no page map");
    const RowSpan map = pointedRow(file, pointer, what.c_str());
    if (map.slot & format::data::kRowDeleted) fail(what + " is a deleted row");
    const std::uint8_t* row = map.page + map.begin;
    const std::size_t size = map.end - map.begin;
    if (size < 1) fail(what + " is empty");
    PageList list(file, what);
    if (row[um::kType] == um::kInline) {
        // Checked before the subtraction below, which is unsigned and would wrap to a huge bitmap
        // size.
        if (size < um::kBitmap) fail(what + " is too short");
        list.addBits(row + um::kBitmap, size - um::kBitmap, load32(row + um::kFirstPage));
    } else if (row[um::kType] == um::kReference) {
        readReferenceMap(file, row, size, what, list);
    } else {
        fail(what + " has unknown map type " + std::to_string(row[um::kType]));
    }
    // A member of a local object is not moved implicitly on return, so without std::move the
    // vector would be copied.
    return std::move(list.pages);
}

} // namespace jet4::detail
