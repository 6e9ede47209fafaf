// The general writer: plans every table, numbers the pages group by group, then fills
// every page in with the final page numbers.
#include "jet4/writer.h"

#include <cstring>
#include <functional>

#include "jet4/header.h"
#include "jet4/plan.h"
#include "jet4/text.h"

namespace jet4::detail {

namespace {

TablePlan planTable(const TableLayout& layout, const PageResolver& pages) {
    TablePlan plan;
    plan.layout = &layout;
    encodeRows(plan, pages);
    packDataPages(plan);
    packLvalPages(plan);
    for (const auto& index : layout.indexes) {
        for (int column : index.columns)
            if (column < 0 || static_cast<std::size_t>(column) >= layout.columns.size())
                fail("table " + layout.name + ": an index names a column it does not have");
        IndexPlan ix;
        ix.def = &index;
        planIndex(plan, ix, pages);
        plan.indexes.push_back(std::move(ix));
    }
    return plan;
}

// Numbers a row's pages (data or LVAL) from `next`, telling each row where it lies.
template <typename RowAt>
std::vector<std::uint32_t> numberRowPages(const std::vector<std::vector<std::size_t>>& pages,
                                          std::uint32_t& next, RowAt rowAt) {
    std::vector<std::uint32_t> numbers;
    for (const auto& page : pages) {
        numbers.push_back(next);
        for (std::size_t r = 0; r < page.size(); ++r) {
            auto& row = rowAt(page[r]);
            row.page = next;
            row.row = static_cast<unsigned>(r);
        }
        ++next;
    }
    return numbers;
}

std::vector<const Bytes*> rowsOf(const std::vector<std::size_t>& page,
                                 const std::function<const Bytes&(std::size_t)>& bytes) {
    std::vector<const Bytes*> rows;
    rows.reserve(page.size());
    for (std::size_t r : page)
        rows.push_back(&bytes(r));
    return rows;
}

class Writer {
  public:
    explicit Writer(const FileLayout& layout) : layout_(layout) {}

    std::vector<std::uint8_t> write() {
        settlePageNumbers();
        std::uint32_t total = firstBitmapPage_;
        for (auto& group : plans_)
            total = planGroupMaps(group, total);
        for (std::uint32_t i = 0; i < total; ++i)
            out_.add();
        writeHeader(out_.at(0), {layout_.codePage, 0, layout_.sortLcid, layout_.creationDate,
                                 layout_.headerStamp});
        writeDatabaseMap(total);
        for (std::size_t g = 0; g < plans_.size(); ++g)
            writeGroup(g);
        std::vector<std::uint8_t> bytes;
        bytes.reserve(out_.pages.size() * format::kPageSize);
        for (const auto& page : out_.pages)
            bytes.insert(bytes.end(), page.begin(), page.end());
        return bytes;
    }

  private:
    // Page numbers feed the catalog's rows (and their index order), so plan until the
    // numbering stops changing; the second round normally settles it.
    void settlePageNumbers() {
        std::uint32_t guess = 2; // distinct first guesses keep unique indexes unique
        for (const auto& group : layout_.groups)
            for (const auto& table : group.tables)
                resolver_[table.name] = guess++;
        for (int round = 0;; ++round) {
            plan();
            const PageResolver found = number();
            if (found == resolver_) break;
            if (round == 3) fail("page numbering did not settle");
            resolver_ = found;
        }
        if (plans_.empty() || plans_[0].empty() || plans_[0][0].definitionPage != 2)
            fail("the catalog must be the first table");
    }

    void plan() {
        plans_.clear();
        for (const auto& group : layout_.groups) {
            plans_.emplace_back();
            for (const auto& table : group.tables)
                plans_.back().push_back(planTable(table, resolver_));
        }
    }

    // Numbers every planned page but the bitmap pages of maps; returns the table pages
    // it arrived at. Within a group: definitions, the map page, index pages, data pages,
    // LVAL pages.
    PageResolver number() {
        std::uint32_t next = 2; // 0 header, 1 the database's page map
        PageResolver result;
        mapPages_.clear();
        for (auto& group : plans_) {
            for (auto& t : group) {
                t.definitionPage = next++;
                result[t.layout->name] = t.definitionPage;
            }
            mapPages_.push_back(next++);
            for (auto& t : group)
                for (auto& ix : t.indexes)
                    for (int node : ix.pageOrder)
                        ix.nodes[static_cast<std::size_t>(node)].page = next++;
            for (auto& t : group)
                t.dataPageNumbers = numberRowPages(
                    t.dataPages, next, [&](std::size_t r) -> RowImage& { return t.rows[r]; });
            for (auto& t : group) {
                t.lvalPageNumbers.clear();
                for (auto& [column, pages] : t.lvalPages) {
                    auto& rows = t.lval[column];
                    t.lvalPageNumbers[column] = numberRowPages(
                        pages, next, [&](std::size_t r) -> LvalRow& { return rows[r]; });
                }
            }
        }
        firstBitmapPage_ = next;
        return result;
    }

    // The database's own map: set bits are free pages, here every page past the end.
    void writeDatabaseMap(std::uint32_t total) {
        namespace um = format::usageMap;
        Bytes row(um::kRowSize, 0);
        for (std::uint32_t page = total; page < um::kBitmapBytes * 8; ++page)
            row[um::kBitmap + page / 8] =
                static_cast<std::uint8_t>(row[um::kBitmap + page / 8] | (1u << (page % 8)));
        const std::uint8_t owner[4] = {0, 0, 0, 0};
        fillRowPage(out_.at(1), owner, {&row});
    }

    void writeTable(TablePlan& t, std::uint32_t mapPage) {
        linkLongValues(t);
        std::uint8_t owner[4];
        store32(owner, t.definitionPage);
        for (std::size_t p = 0; p < t.dataPages.size(); ++p)
            fillRowPage(out_.at(t.dataPageNumbers[p]), owner,
                        rowsOf(t.dataPages[p],
                               [&](std::size_t r) -> const Bytes& { return t.rows[r].bytes; }));
        const auto* lvalOwner =
            reinterpret_cast<const std::uint8_t*>(format::longValue::kPageOwner);
        for (auto& [column, pages] : t.lvalPages)
            for (std::size_t p = 0; p < pages.size(); ++p)
                fillRowPage(out_.at(t.lvalPageNumbers[column][p]), lvalOwner,
                            rowsOf(pages[p], [&, c = column](std::size_t r) -> const Bytes& {
                                return t.lval[c][r].bytes;
                            }));
        for (const auto& ix : t.indexes)
            writeIndex(t, ix, out_);
        const Bytes def = tableDefinition(t, mapPage, layout_.sortLcid);
        std::memcpy(out_.at(t.definitionPage), def.data(), def.size());
    }

    void writeGroup(std::size_t g) {
        std::vector<Bytes> mapRows;
        for (auto& t : plans_[g]) {
            for (auto& row : writeTableMaps(t, out_))
                mapRows.push_back(std::move(row));
            writeTable(t, mapPages_[g]);
        }
        std::vector<const Bytes*> rows;
        rows.reserve(mapRows.size());
        for (const auto& r : mapRows)
            rows.push_back(&r);
        const std::uint8_t owner[4] = {0, 0, 0, 0};
        fillRowPage(out_.at(mapPages_[g]), owner, rows);
    }

    const FileLayout& layout_;
    std::vector<std::vector<TablePlan>> plans_; // per group
    std::vector<std::uint32_t> mapPages_;       // per group
    std::uint32_t firstBitmapPage_ = 0;
    PageResolver resolver_;
    PageImages out_;
};

} // namespace

std::vector<std::uint8_t> writeFile(const FileLayout& layout) {
    return Writer(layout).write();
}

} // namespace jet4::detail
