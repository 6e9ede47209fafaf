// The text form jet4dump prints, shared with the tests that compare readers:
//   #TABLE <name>
//   #COL <position> <name> <TYPE> <length in bytes as stored> <auto|->
//   #ROWS <n>
//   one line per row, values tab-separated, \N for NULL, with \\ \t \n \r escaped.
#pragma once

#include <ostream>
#include <string>

#include "jet4/jet4.h"

namespace jet4 {

// One value as a dump cell (without escaping): integers in decimal, reals in their
// shortest round-trip form, Money with four decimals, DateTime as
// "YYYY-MM-DD HH:MM:SS", GUID in braces, Numeric in decimal, other bytes in hex.
std::string formatValue(const Column& column, const Value& value);

// Escapes backslash, tab, LF and CR.
std::string escapeCell(const std::string& text);

void dumpTable(const Table& table, std::ostream& out);

} // namespace jet4
