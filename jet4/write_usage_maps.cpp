// Writing page maps: which pages each table, index and long-value column owns, and
// which of them have room; inline, or by reference to bitmap pages placed last.
#include <algorithm>
#include <set>

#include "jet4/columns.h"
#include "jet4/plan.h"

namespace jet4::detail {

namespace um = format::usageMap;

namespace {

// Pages that keep at least this much room are listed in the free-space maps.
constexpr std::size_t kFreeSpaceWorthListing = 64;

class MapPlanner {
  public:
    explicit MapPlanner(std::uint32_t next) : next_(next) {}

    // Gives the map its row on the map page, chooses its kind and numbers its bitmap
    // pages. A map whose pages span more than an inline bitmap refers to bitmap pages.
    UsageMap place(std::vector<std::uint32_t> pages, bool forceReference = false) {
        UsageMap map;
        map.pages = std::move(pages);
        map.row = row_++;
        map.reference =
            forceReference ||
            (!map.pages.empty() && map.pages.back() - map.pages.front() >= um::kBitmapBytes * 8);
        if (!map.reference) return map;
        std::set<std::uint32_t> spans;
        for (std::uint32_t page : map.pages)
            spans.insert(page / um::kPagesPerBitmapPage);
        if (!spans.empty() && *spans.rbegin() >= um::kPointerCount)
            fail("the file is too large for a page map");
        map.bitmapPages.assign(spans.empty() ? 0 : *spans.rbegin() + 1, 0);
        for (std::uint32_t span : spans)
            map.bitmapPages[span] = next_++;
        return map;
    }
    std::uint32_t next() const { return next_; }
    unsigned rows() const { return row_; }

  private:
    std::uint32_t next_;
    unsigned row_ = 0;
};

// The pages of `numbers` whose rows leave room worth listing.
template <typename RowBytes>
std::vector<std::uint32_t> pagesWithRoom(const std::vector<std::vector<std::size_t>>& pages,
                                         const std::vector<std::uint32_t>& numbers,
                                         RowBytes rowBytes) {
    std::vector<std::uint32_t> free;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<const Bytes*> rows;
        for (std::size_t r : pages[p])
            rows.push_back(&rowBytes(r));
        if (rowPageFree(rows) >= kFreeSpaceWorthListing) free.push_back(numbers[p]);
    }
    return free;
}

void planTableMaps(TablePlan& t, MapPlanner& planner) {
    t.owned = planner.place(t.dataPageNumbers, t.layout->referenceOwnedMap);
    t.free = planner.place(
        pagesWithRoom(t.dataPages, t.dataPageNumbers,
                      [&](std::size_t r) -> const Bytes& { return t.rows[r].bytes; }));
    t.indexMaps.clear();
    for (auto& ix : t.indexes) {
        std::vector<std::uint32_t> pages;
        for (const auto& node : ix.nodes)
            pages.push_back(node.page);
        std::sort(pages.begin(), pages.end());
        t.indexMaps.push_back(planner.place(std::move(pages)));
    }
    t.longMaps.clear();
    for (std::size_t c = 0; c < t.layout->columns.size(); ++c) {
        if (!isLongValue(t.layout->columns[c].type)) continue;
        const int column = static_cast<int>(c);
        const auto& numbers = t.lvalPageNumbers[column];
        UsageMap owned = planner.place(numbers);
        UsageMap free = planner.place(
            pagesWithRoom(t.lvalPages[column], numbers,
                          [&](std::size_t r) -> const Bytes& { return t.lval[column][r].bytes; }));
        t.longMaps[column] = {std::move(owned), std::move(free)};
    }
}

void fillBitmapPages(const UsageMap& map, PageImages& out) {
    for (std::size_t k = 0; k < map.bitmapPages.size(); ++k) {
        if (!map.bitmapPages[k]) continue;
        std::uint8_t* b = out.at(map.bitmapPages[k]);
        b[format::kPageTypeAt] = format::kPageUsageBitmap;
        b[format::kPageMarkAt] = format::kPageMark;
        for (std::uint32_t page : map.pages)
            if (page / um::kPagesPerBitmapPage == k) {
                const std::uint32_t bit = page % um::kPagesPerBitmapPage;
                std::uint8_t& byte = b[um::kPageBitmap + bit / 8];
                byte = static_cast<std::uint8_t>(byte | (1u << (bit % 8)));
            }
    }
}

} // namespace

std::uint32_t planGroupMaps(std::vector<TablePlan>& group, std::uint32_t next) {
    MapPlanner planner(next);
    for (auto& t : group)
        planTableMaps(t, planner);
    const unsigned rows = planner.rows();
    if (rows > format::data::kMaxRows ||
        rows * (um::kRowSize + 2) + format::data::kRowTable > format::kPageSize)
        fail("too many page maps for one map page");
    return planner.next();
}

Bytes usageMapRow(const UsageMap& map) {
    Bytes row(um::kRowSize, 0);
    if (map.reference) {
        row[um::kType] = um::kReference;
        for (std::size_t k = 0; k < map.bitmapPages.size() && k < um::kPointerCount; ++k)
            store32(row.data() + um::kPointers + 4 * k, map.bitmapPages[k]);
        return row;
    }
    row[um::kType] = um::kInline;
    const std::uint32_t start = map.pages.empty() ? 0 : map.pages.front();
    store32(row.data() + um::kFirstPage, start);
    for (std::uint32_t page : map.pages) {
        const std::uint32_t bit = page - start;
        std::uint8_t& byte = row[um::kBitmap + bit / 8];
        byte = static_cast<std::uint8_t>(byte | (1u << (bit % 8)));
    }
    return row;
}

std::vector<Bytes> writeTableMaps(const TablePlan& plan, PageImages& out) {
    std::vector<const UsageMap*> maps = {&plan.owned, &plan.free};
    for (const auto& m : plan.indexMaps)
        maps.push_back(&m);
    for (const auto& [column, pair] : plan.longMaps) {
        maps.push_back(&pair.first);
        maps.push_back(&pair.second);
    }
    std::sort(maps.begin(), maps.end(),
              [](const UsageMap* a, const UsageMap* b) { return a->row < b->row; });
    std::vector<Bytes> rows;
    for (const UsageMap* m : maps) {
        rows.push_back(usageMapRow(*m));
        if (m->reference) fillBitmapPages(*m, out);
    }
    return rows;
}

} // namespace jet4::detail
