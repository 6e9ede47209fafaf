// Every Jet 4 column type with its boundary values, NULL and long values: one table per
// type, each with a row number `n` and the column `value`, and the dump cell every reader
// should print for each value.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "jet4/columns.h"
#include "jet4/text.h"
#include "jet4/writer.h"
#include "tests/jet4/TestSupport.h"

namespace jet4test {

using jet4::detail::Cell;

// A value written, the dump cell our reader prints for it (unescaped), and what each
// oracle prints where it falls short of that (empty: the same).
struct TypeValue {
    Cell cell;
    std::string dump;
    std::string mdbtools = {};
    std::string mdbReader = {};
};

struct TypeCase {
    std::string table;
    jet4::ColumnType type;
    int length = 0; // TEXT and BINARY, in bytes
    int precision = 18, scale = 0;
    std::vector<TypeValue> values;
};

enum class Reader { Ours, Mdbtools, MdbReader };

inline Cell bytesOf(std::size_t n, unsigned salt = 0) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + salt + i / 256);
    return Cell::ofBytes(std::move(b));
}

inline std::string hexOf(const Cell& c) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : c.bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

inline std::size_t zeroAt(const Cell& c) {
    return static_cast<std::size_t>(std::find(c.bytes.begin(), c.bytes.end(), 0) - c.bytes.begin());
}

// The 17 stored bytes of a Numeric: a sign byte, then the magnitude as four 32-bit
// little-endian words, the most significant word first. The magnitude is given in decimal
// digits, as it can be wider than any standard integer.
inline Cell numeric(bool negative, std::string_view digits) {
    std::array<std::uint32_t, 4> words{}; // least significant first
    for (const char d : digits) {
        auto carry = static_cast<std::uint64_t>(d - '0');
        for (auto& word : words) {
            const std::uint64_t v = std::uint64_t{word} * 10 + carry;
            word = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
    }
    std::vector<std::uint8_t> b(17, 0);
    b[0] = negative ? 0x80 : 0x00;
    for (int w = 0; w < 4; ++w) {
        const std::uint32_t word = words[static_cast<std::size_t>(3 - w)];
        for (int i = 0; i < 4; ++i)
            b[1 + 4 * w + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    return Cell::ofBytes(std::move(b));
}

inline Cell text(const std::string& utf8) {
    return Cell::ofText(jet4::detail::utf8ToUtf16(utf8));
}

inline std::vector<TypeCase> typeCases() {
    using T = jet4::ColumnType;
    const auto n = [](std::int64_t v) { return Cell::of(v); };
    const auto r = [](double v) { return Cell::ofReal(v); };
    const Cell null = Cell::null();
    const std::string chinese255 = repeatUtf8("梦", 255);
    const auto guid = [](std::uint8_t fill) {
        return Cell::ofBytes(std::vector<std::uint8_t>(16, fill));
    };
    std::vector<std::uint8_t> guidBytes = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                                           0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
    const std::string nines(28, '9');
    const Cell ole1 = bytesOf(1), ole64 = bytesOf(64, 1), ole65 = bytesOf(65, 2),
               ole4076 = bytesOf(4076, 3), ole4077 = bytesOf(4077, 4), ole10000 = bytesOf(10000, 5),
               binary255 = bytesOf(255, 6);
    return {
        // A Boolean lives in the null mask: NULL cannot be stored and reads as false.
        {"Boolean", T::Boolean, 0, 18, 0, {{n(1), "1"}, {n(0), "0"}, {null, "0"}}},
        {"Byte", T::Byte, 0, 18, 0, {{n(0), "0"}, {n(255), "255"}, {n(1), "1"}, {null, "\\N"}}},
        {"Integer",
         T::Int,
         0,
         18,
         0,
         {{n(-32768), "-32768"}, {n(32767), "32767"}, {n(0), "0"}, {n(-1), "-1"}, {null, "\\N"}}},
        {"Long",
         T::Long,
         0,
         18,
         0,
         {{n(INT32_MIN), "-2147483648"}, {n(INT32_MAX), "2147483647"}, {n(0), "0"}, {null, "\\N"}}},
        {"Money",
         T::Money,
         0,
         18,
         0,
         {{n(INT64_MAX), "922337203685477.5807"},
          {n(INT64_MIN), "-922337203685477.5808"},
          {r(3.5), "3.5000"},
          {r(-0.0001), "-0.0001"},
          {n(0), "0.0000"},
          {null, "\\N"}}},
        {"Single",
         T::Float,
         0,
         18,
         0,
         // mdbtools prints 8 significant digits, not the shortest form.
         {{r(FLT_MAX), "3.4028235e+38"},
          {r(-FLT_MAX), "-3.4028235e+38"},
          {r(FLT_MIN), "1.1754944e-38"},
          {r(std::numeric_limits<float>::denorm_min()), "1e-45", "1.4012985e-45"},
          {r(0.1), "0.1"},
          {r(-1.5), "-1.5"},
          {r(16777216), "16777216"},
          {r(0), "0"},
          {null, "\\N"}}},
        {"Double",
         T::Double,
         0,
         18,
         0,
         // mdbtools prints 16 significant digits, too few for some doubles.
         {{r(DBL_MAX), "1.7976931348623157e+308", "1.797693134862316e+308"},
          {r(-DBL_MAX), "-1.7976931348623157e+308", "-1.797693134862316e+308"},
          {r(DBL_MIN), "2.2250738585072014e-308", "2.225073858507201e-308"},
          {r(std::numeric_limits<double>::denorm_min()), "5e-324", "4.940656458412465e-324"},
          {r(444.555), "444.555"},
          {r(-0.1), "-0.1"},
          {r(0), "0"},
          {null, "\\N"}}},
        // Days since 1899-12-30; before that day the fraction still counts forward, where
        // mdb-reader counts it back. mdbtools 1.0 prints no date before 1899-12-30 or
        // after 1e6 days.
        {"DateTime",
         T::DateTime,
         0,
         18,
         0,
         {{r(0), "1899-12-30 00:00:00"},
          {r(41597.5), "2013-11-19 12:00:00"},
          {r(-1.25), "1899-12-29 06:00:00", "1900-01-00 00:00:00", "1899-12-28 18:00:00"},
          {r(-657434), "0100-01-01 00:00:00", "1900-01-00 00:00:00"},
          {r(2958465 + 86399.0 / 86400), "9999-12-31 23:59:59", "1900-01-00 00:00:00"},
          {null, "\\N"}}},
        {"Binary",
         T::Binary,
         255,
         18,
         0,
         // mdbtools ends a value at its first zero byte, and prints it as NULL when
         // nothing is left.
         {{Cell::ofBytes({}), "", "\\N"},
          {Cell::ofBytes({0x00}), "00", "\\N"},
          {binary255, hexOf(binary255), hexOf(binary255).substr(0, 2 * zeroAt(binary255))},
          {null, "\\N"}}},
        {"Text",
         T::Text,
         510,
         18,
         0,
         {{text(""), "", "\\N"}, // mdbtools prints zero-length text as NULL
          {text("abc"), "abc"},
          {text("梦"), "梦"},
          {text(chinese255), chinese255},
          {text(std::string(255, 'x')), std::string(255, 'x')},
          {text("café 梦见蛇"), "café 梦见蛇"},
          {text("tab\there\\ new\nline"), "tab\there\\ new\nline"},
          {null, "\\N"}}},
        // In the row up to 64 bytes, one LVAL row up to 4076, a chain beyond.
        {"OLE",
         T::OLE,
         0,
         18,
         0,
         {{ole1, hexOf(ole1)},
          {ole64, hexOf(ole64)},
          {ole65, hexOf(ole65)},
          {ole4076, hexOf(ole4076)},
          {ole4077, hexOf(ole4077)},
          {ole10000, hexOf(ole10000)},
          {null, "\\N"}}},
        // Compressed up to 1024 characters; one LVAL row up to 4076 bytes, a chain beyond.
        {"Memo",
         T::Memo,
         0,
         18,
         0,
         {{text("x"), "x"},
          {text(hexDigits(1024)), hexDigits(1024)},
          {text(hexDigits(1025)), hexDigits(1025)},
          {text(hexDigits(2038)), hexDigits(2038)},
          {text(hexDigits(2039)), hexDigits(2039)},
          {text(hexDigits(8000, 1)), hexDigits(8000, 1)},
          {text(repeatUtf8("梦见", 1000)), repeatUtf8("梦见", 1000)},
          {text(repeatUtf8("梦见蛇", 1000)), repeatUtf8("梦见蛇", 1000)},
          {null, "\\N"}}},
        {"GUID",
         T::GUID,
         0,
         18,
         0,
         // mdbtools leaves out the last dash.
         {{Cell::ofBytes(guidBytes), "{12345678-1234-5678-9ABC-DEF012345678}",
           "{12345678-1234-5678-9ABCDEF012345678}"},
          {guid(0x00), "{00000000-0000-0000-0000-000000000000}",
           "{00000000-0000-0000-0000000000000000}"},
          {guid(0xFF), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
           "{FFFFFFFF-FFFF-FFFF-FFFFFFFFFFFFFFFF}"},
          {null, "\\N"}}},
        {"Numeric",
         T::Numeric,
         0,
         28,
         4,
         {{numeric(false, nines), "999999999999999999999999.9999"},
          {numeric(true, nines), "-999999999999999999999999.9999"},
          {numeric(false, "12345"), "1.2345"},
          {numeric(true, "1"), "-0.0001"},
          {numeric(false, "0"), "0.0000"},
          {null, "\\N"}}},
    };
}

inline jet4::detail::TableLayout typeTable(const TypeCase& c) {
    jet4::detail::TableLayout t;
    t.name = c.table;
    jet4::detail::ColumnDef number;
    number.name = u"n";
    number.type = jet4::ColumnType::Long;
    jet4::detail::ColumnDef value;
    value.name = u"value";
    value.type = c.type;
    value.length = c.length;
    value.precision = c.precision;
    value.scale = c.scale;
    value.compressed = c.type == jet4::ColumnType::Text || c.type == jet4::ColumnType::Memo;
    t.columns = {number, value};
    for (std::size_t i = 0; i < c.values.size(); ++i)
        t.rows.push_back({Cell::of(static_cast<std::int64_t>(i)), c.values[i].cell});
    return t;
}

inline Bytes typeDatabase() {
    std::vector<jet4::detail::TableLayout> tables;
    for (const auto& c : typeCases())
        tables.push_back(typeTable(c));
    return jet4::detail::writeDatabase(std::move(tables), 1);
}

// What a reader prints for the whole file: every type table in catalog order.
inline std::string typeDump(Reader reader) {
    std::string out;
    for (const auto& c : typeCases()) {
        int length = jet4::detail::typeFixedSize(c.type).value_or(c.length);
        if (c.type == jet4::ColumnType::Boolean) length = reader == Reader::MdbReader ? 0 : 1;
        out += "#TABLE " + c.table + "\n#COL 0 n LONG 4 -\n#COL 1 value " + jet4::typeName(c.type) +
               " " + std::to_string(length) + " -\n#ROWS " + std::to_string(c.values.size()) + "\n";
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const TypeValue& v = c.values[i];
            std::string cell = v.dump;
            if (reader == Reader::Mdbtools && !v.mdbtools.empty()) cell = v.mdbtools;
            if (reader == Reader::MdbReader && !v.mdbReader.empty()) cell = v.mdbReader;
            out +=
                std::to_string(i) + "\t" + (cell == "\\N" ? cell : jet4::escapeCell(cell)) + "\n";
        }
    }
    return out;
}

} // namespace jet4test
