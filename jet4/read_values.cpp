// Decoding values: text, numbers, dates and stored bytes; the names of the types.
#include <algorithm>
#include <cstring>

#include "jet4/columns.h"
#include "jet4/reader.h"
#include "jet4/text.h"

namespace jet4 {

using namespace detail;

bool RowView::appendText(std::size_t position, std::string& out) const {
    return readText(position, &out);
}

// Runs the null, type and storage checks of appendText without producing text. As there, false
// means null, while bad data ends in a failure.
bool RowView::checkText(std::size_t position) const {
    return readText(position, nullptr);
}

// The shared path of appendText and checkText; a null `out` selects checking only. The null test
// comes first because it also rejects a position out of range, before `columns` is subscripted.
bool RowView::readText(std::size_t position, std::string* out) const {
    if (isNull(position)) return false;
    const Column& c = table_->columns[position];
    const std::uint8_t* data;
    std::size_t size;
    storedBytes(position, data, size);
    if (c.type == ColumnType::Memo) {
        if (c.fixed) fail("column '" + c.name + "' is a long value in the fixed area");
        // A chained memo is assembled here and `raw` then points into it, so it must live until
        // the text has been appended.
        std::string scratch;
        // Without scratch space a chain is still walked and its length verified, but the view
        // comes back empty, which is why the result is used only when `out` is set.
        const std::string_view raw = longValue(data, size, out ? &scratch : nullptr);
        if (out)
            appendStoredText(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), *out);
    } else if (c.type == ColumnType::Text) {
        if (out) appendStoredText(data, size, *out);
    } else {
        fail("column '" + c.name + "' does not hold text");
    }
    return true;
}

namespace {

Value integerValue(std::int64_t x) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.integer = x;
    return v;
}

Value realValue(double x) {
    Value v;
    v.kind = Value::Kind::Real;
    v.real = x;
    return v;
}

Value bytesValue(const void* data, std::size_t size) {
    Value v;
    v.kind = Value::Kind::Bytes;
    v.text.assign(static_cast<const char*>(data), size);
    return v;
}

// A value of a numeric type from its stored bytes, of which there are enough.
Value numberValue(ColumnType type, const std::uint8_t* data) {
    switch (type) {
    case ColumnType::Byte:
        return integerValue(data[0]);
    case ColumnType::Int:
        // The cast to the signed type of the same width must come before widening: 0xFFFF becomes
        // -1, not 65535.
        return integerValue(static_cast<std::int16_t>(load16(data)));
    case ColumnType::Long:
        return integerValue(static_cast<std::int32_t>(load32(data)));
    case ColumnType::Money: {
        // The stored integer counts ten-thousandths, so 12345 units give 1.2345 as the real value
        // and 12345 in `integer`.
        const auto units = static_cast<std::int64_t>(load64(data));
        Value v = realValue(static_cast<double>(units) / 10000.0);
        v.integer = units; // exact, where the double is not beyond 2^53 units
        return v;
    }
    case ColumnType::Float: {
        // The bits are loaded as an integer and copied over, which avoids reading a float through
        // a possibly misaligned pointer.
        const std::uint32_t bits = load32(data);
        float f;
        std::memcpy(&f, &bits, 4);
        return realValue(f);
    }
    // Any type not listed above is decoded as a double, so numberSize must return 0 for types that
    // are neither handled above nor stored as 8-byte doubles.
    default: { // Double, DateTime
        const std::uint64_t bits = load64(data);
        double d;
        std::memcpy(&d, &bits, 8);
        return realValue(d);
    }
    }
}

// The bytes a number type takes, from the one table of fixed sizes; 0 for any type that
// numberValue does not decode.
std::size_t numberSize(ColumnType type) {
    switch (type) {
    case ColumnType::Byte:
    case ColumnType::Int:
    case ColumnType::Long:
    case ColumnType::Float:
    case ColumnType::Money:
    case ColumnType::Double:
    case ColumnType::DateTime:
        // The optional is dereferenced unchecked, so each type listed here must have an entry in
        // the table of fixed sizes.
        return static_cast<std::size_t>(*typeFixedSize(type));
    default:
        return 0; // not a number
    }
}

} // namespace

Value RowView::value(std::size_t position) const {
    if (isNull(position)) return {};
    const Column& c = table_->columns[position];
    // A Boolean has no stored bytes: its bit in the null mask is the value, set for true and clear
    // for false. It is null only when the row has too few columns to include it, so this case must
    // come before storedBytes.
    if (c.type == ColumnType::Boolean) return integerValue(present(position) ? 1 : 0);
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        Value v;
        v.kind = Value::Kind::Text;
        appendText(position, v.text);
        return v;
    }
    // The stored bytes: in the fixed area, or in a variable slot when the column lacks
    // the fixed flag (the engine stores some numeric system columns that way).
    const std::uint8_t* data;
    std::size_t size;
    storedBytes(position, data, size);
    if (const std::size_t need = numberSize(c.type)) {
        // A variable slot can have any length, even zero when the row lacks the slot, so the size
        // is checked before decoding. Extra bytes are accepted and ignored.
        if (size < need)
            fail("column '" + c.name + "' holds " + std::to_string(size) + " bytes in row " +
                 std::to_string(rowNumber_) + " of " + pageText(page_) +
                 ", fewer than its type needs");
        return numberValue(c.type, data);
    }
    if (c.type == ColumnType::OLE) {
        if (c.fixed) fail("column '" + c.name + "' is a long value in the fixed area");
        std::string scratch;
        const std::string_view raw = longValue(data, size, &scratch);
        // The bytes are copied into the value here, before `scratch`, which may hold them, goes
        // out of scope.
        return bytesValue(raw.data(), raw.size());
    }
    // The remaining types are returned as raw bytes. For Numeric, formatNumeric turns such bytes
    // into text, given the column's scale.
    return bytesValue(data, size);
}

const char* typeName(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
        return "BOOLEAN";
    case ColumnType::Byte:
        return "BYTE";
    case ColumnType::Int:
        return "INT";
    case ColumnType::Long:
        return "LONG";
    case ColumnType::Money:
        return "MONEY";
    case ColumnType::Float:
        return "FLOAT";
    case ColumnType::Double:
        return "DOUBLE";
    case ColumnType::DateTime:
        return "DATETIME";
    case ColumnType::Binary:
        return "BINARY";
    case ColumnType::Text:
        return "TEXT";
    case ColumnType::OLE:
        return "OLE";
    case ColumnType::Memo:
        return "MEMO";
    case ColumnType::GUID:
        return "GUID";
    case ColumnType::Numeric:
        return "NUMERIC";
    }
    // Reached for type codes outside the enumeration, which can occur because readColumn casts the
    // byte from the file unchecked.
    return "UNKNOWN";
}

std::string formatNumeric(std::string_view stored, int scale) {
    if (stored.size() != 17) fail("a numeric value must have 17 bytes");
    // A sign byte, then a 128-bit magnitude as four 32-bit little-endian words,
    // the most significant word first.
    const auto* b = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::uint32_t words[4]; // most significant first
    for (int w = 0; w < 4; ++w)
        words[w] = load32(b + 1 + 4 * w);
    std::string digits;
    bool zero = false;
    // Each pass divides the whole 128-bit number by 10, carrying the remainder from word to word;
    // the last remainder is the next digit, lowest first. For 12 the passes yield 2, then 1. The
    // body runs at least once, so zero gives "0".
    while (!zero) {
        std::uint64_t rest = 0;
        zero = true;
        for (auto& w : words) {
            // The carried remainder is at most 9, so the quotient still fits in 32 bits.
            const std::uint64_t cur = (rest << 32) | w;
            w = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
            if (w) zero = false;
        }
        digits.push_back(static_cast<char>('0' + rest));
    }
    // Padding to at least scale + 1 digits leaves one before the point and keeps the insert
    // position in range. Magnitude 5 with scale 3 becomes "0005" after reversal, then "0.005".
    while (digits.size() <= static_cast<std::size_t>(std::max(scale, 0)))
        digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    if (b[0] & 0x80) digits.insert(digits.begin(), '-');
    return digits;
}

} // namespace jet4
