// The writer: lays out any set of tables, with their rows, long values, indexes and page
// maps, in a fresh file. tools/mkdb writes the carried database's table with it; tests
// make files with other column types.
#pragma once

#include <cstdint>
#include <vector>

#include "jet4/layout.h"

namespace jet4::detail {

std::vector<std::uint8_t> writeFile(const FileLayout& layout);

// A new database holding these user tables and the system catalog around them. Each
// table's name goes into the catalog's name index, so it may use only the characters
// whose index codes are known. The same tables and seed give the same bytes.
std::vector<std::uint8_t> writeDatabase(std::vector<TableLayout> userTables, std::uint64_t seed);

} // namespace jet4::detail
