// What a column's type says about where its values are stored.
#pragma once

#include <optional>

#include "jet4/jet4.h"

namespace jet4::detail {

// Bytes a value of a fixed-size type takes in a row (Boolean none: it lives in the null
// mask); nothing for the types whose size the column definition gives.
inline std::optional<int> typeFixedSize(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
        return 0;
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int:
        return 2;
    case ColumnType::Long:
    case ColumnType::Float:
        return 4;
    case ColumnType::Money:
    case ColumnType::Double:
    case ColumnType::DateTime:
        return 8;
    case ColumnType::GUID:
        return 16;
    case ColumnType::Numeric:
        return 17;
    default:
        return std::nullopt;
    }
}

// Memo and OLE: stored apart from the row, behind a long-value field.
inline bool isLongValue(ColumnType type) {
    return type == ColumnType::Memo || type == ColumnType::OLE;
}

// Stored in the fixed area of a row: every type but Binary, Text, Memo and OLE.
inline bool isFixedType(ColumnType type) {
    return type != ColumnType::Binary && type != ColumnType::Text && !isLongValue(type);
}

} // namespace jet4::detail
