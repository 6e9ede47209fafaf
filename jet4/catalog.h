// The system catalog around the user tables, and the pieces the carried database's
// own table shares with it: column and index definitions, property blobs.
#pragma once

#include <string_view>

#include "jet4/bytes.h"
#include "jet4/layout.h"
#include "jet4/text.h"

namespace jet4::detail {

using Bytes = std::vector<std::uint8_t>;

inline std::u16string u(std::string_view utf8) {
    return utf8ToUtf16(utf8);
}

inline ColumnDef column(std::string_view name, ColumnType type, int length = 0) {
    ColumnDef c;
    c.name = u(name);
    c.type = type;
    c.length = length;
    c.compressed = type == ColumnType::Text || type == ColumnType::Memo;
    return c;
}

inline ColumnDef systemColumn(std::string_view name, ColumnType type, int length = 0) {
    ColumnDef c = column(name, type, length);
    c.system = true;
    return c;
}

inline IndexDef index(std::string_view name, std::vector<int> columns, std::uint8_t flags,
                      bool primary = false) {
    return {u(name), std::move(columns), flags, primary};
}

// Property blocks ("MR2"): a list of names, then one block per object or column with
// its values, each naming its property by position in the list.
struct Property {
    std::u16string name;
    std::uint8_t flag; // 0x01: a DDL property
    ColumnType type;
    Bytes data;
};
struct PropertyBlock {
    std::uint16_t kind; // 0 the object itself, 1 a column
    std::u16string name;
    std::vector<Property> values;
};

Bytes propertyBlob(const std::vector<PropertyBlock>& blocks);
Property boolean(std::string_view name, bool value);
// The UCS-2LE bytes of a text property.
Bytes ucs2(std::string_view utf8);

} // namespace jet4::detail
