// The reader's inner parts, shared by its files: a table as loaded from its
// definition, rows named by pointers, page maps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet4/bytes.h"
#include "jet4/file_image.h"
#include "jet4/format.h"
#include "jet4/jet4.h"

namespace jet4 {

struct Table::Impl {
    std::shared_ptr<const detail::FileImage> file;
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

namespace detail {

std::string pageText(std::uint32_t page);

// The bytes of one row within its page, and its slot in the row table.
struct RowSpan {
    const std::uint8_t* page;
    std::size_t begin;
    std::size_t end;
    std::uint16_t slot;
};

// Row `row` of a data page; Error if the page has no such row or it lies outside.
RowSpan rowSpan(const std::uint8_t* page, std::uint32_t pageNumber, unsigned row);
// The row a row pointer names, on a data page; `what` names the pointer in errors.
RowSpan pointedRow(const FileImage& file, std::uint32_t pointer, const char* what);
// A page of the table's own data; Error for any other page.
const std::uint8_t* ownDataPage(const Table::Impl& table, std::uint32_t number, const char* what);

// Pages a page map lists, in ascending order; `owner` names it in errors.
std::vector<std::uint32_t> readUsageMap(const FileImage& file, std::uint32_t pointer,
                                        const std::string& owner);

// Loads the definition at `page` of the table called `name`, and its page map.
std::shared_ptr<Table::Impl> loadTable(const std::shared_ptr<const FileImage>& file,
                                       std::uint32_t page, const std::string& name);

} // namespace detail
} // namespace jet4
