#include "jet4/dump.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace jet4 {

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

template <typename T> std::string shortest(T v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Days since 1899-12-30; the fraction is the time of day even before that date.
std::string formatDate(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3e6) return shortest(days);
    double whole = std::trunc(days);
    auto seconds = static_cast<long long>(std::llround(std::fabs(days - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    using namespace std::chrono;
    const year_month_day date{sys_days{year{1899} / December / 30} +
                              std::chrono::days{static_cast<long long>(whole)}};
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

std::string formatGuid(const std::string& b) {
    if (b.size() != 16) return hex(b);
    const std::string h = hex(b);
    // The first three groups are little-endian.
    const auto rev = [&](std::size_t at, std::size_t n) {
        std::string out;
        for (std::size_t i = n; i-- > 0;)
            out += h.substr(2 * (at + i), 2);
        return out;
    };
    return "{" + rev(0, 4) + "-" + rev(4, 2) + "-" + rev(6, 2) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12) + "}";
}

} // namespace

std::string formatValue(const Column& column, const Value& value) {
    switch (value.kind) {
    case Value::Kind::Null:
        return "\\N";
    case Value::Kind::Integer:
        return std::to_string(value.integer);
    case Value::Kind::Real:
        if (column.type == ColumnType::Money) {
            // From the exact count of 1/10000 units: a double cannot hold them all.
            const bool negative = value.integer < 0;
            const std::uint64_t units = negative ? 0 - static_cast<std::uint64_t>(value.integer)
                                                 : static_cast<std::uint64_t>(value.integer);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "",
                          static_cast<unsigned long long>(units / 10000),
                          static_cast<unsigned long long>(units % 10000));
            return buffer;
        }
        if (column.type == ColumnType::DateTime) return formatDate(value.real);
        if (column.type == ColumnType::Float) return shortest(static_cast<float>(value.real));
        return shortest(value.real);
    case Value::Kind::Text:
        return value.text;
    case Value::Kind::Bytes:
        if (column.type == ColumnType::GUID) return formatGuid(value.text);
        if (column.type == ColumnType::Numeric && value.text.size() == 17)
            return formatNumeric(value.text, column.scale);
        return hex(value.text);
    }
    return {};
}

std::string escapeCell(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

void dumpTable(const Table& table, std::ostream& out) {
    out << "#TABLE " << table.name() << '\n';
    const auto& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        out << "#COL " << i << ' ' << c.name << ' ' << typeName(c.type) << ' ' << c.length << ' '
            << (c.autoNumber ? "auto" : "-") << '\n';
    }
    std::string rows;
    std::size_t count = 0;
    table.scan([&](const RowView& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) rows.push_back('\t');
            const Value v = row.value(i);
            rows += v.isNull() ? std::string("\\N") : escapeCell(formatValue(columns[i], v));
        }
        rows.push_back('\n');
        ++count;
    });
    out << "#ROWS " << count << '\n' << rows;
}

} // namespace jet4
