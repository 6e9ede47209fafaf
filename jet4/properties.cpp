// Property blobs ("MR2"), the form of the catalog's LvProp values.
#include <algorithm>

#include "jet4/catalog.h"

namespace jet4::detail {

namespace {

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The length prefix counts bytes, not characters: a three-letter name is written as 6, then its 6
// bytes, low byte first.
void putName(Bytes& b, const std::u16string& name) {
    put16(b, static_cast<std::uint16_t>(name.size() * 2));
    for (char16_t c : name)
        put16(b, c);
}
} // namespace

Bytes ucs2(std::string_view utf8) {
    Bytes b;
    for (char16_t c : u(utf8))
        put16(b, c);
    return b;
}

Bytes propertyBlob(const std::vector<PropertyBlock>& blocks) {
    // Distinct names in order of first use. The list must be complete before any value entry is
    // written, because an entry stores only its name's position here.
    std::vector<std::u16string> names;
    for (const auto& block : blocks)
        for (const auto& p : block.values)
            if (std::find(names.begin(), names.end(), p.name) == names.end())
                names.push_back(p.name);
    Bytes out = {'M', 'R', '2', 0};
    const auto chunk = [&](std::uint16_t type, const Bytes& body) {
        // The size counts its own 4 bytes and the 2-byte type, so an empty body is announced as 6.
        put32(out, static_cast<std::uint32_t>(body.size() + 6));
        put16(out, type);
        out.insert(out.end(), body.begin(), body.end());
    };
    Bytes list;
    for (const auto& name : names)
        putName(list, name);
    chunk(0x80, list);
    for (const auto& block : blocks) {
        Bytes body;
        // This length also includes itself: 4 bytes for the field, 2 for the name's length prefix
        // and 2 per UTF-16 unit, giving 12 for a 3-unit block name.
        put32(body, static_cast<std::uint32_t>(4 + 2 + block.name.size() * 2));
        putName(body, block.name);
        for (const auto& p : block.values) {
            // The 8 covers this size, the flag, the type, the name index and the data size (2 + 1
            // + 1 + 2 + 2), so a one-byte Boolean makes a 9-byte entry.
            put16(body, static_cast<std::uint16_t>(8 + p.data.size()));
            body.push_back(p.flag);
            body.push_back(static_cast<std::uint8_t>(p.type));
            put16(body, static_cast<std::uint16_t>(std::find(names.begin(), names.end(), p.name) -
                                                   names.begin()));
            put16(body, static_cast<std::uint16_t>(p.data.size()));
            body.insert(body.end(), p.data.begin(), p.data.end());
        }
        chunk(block.kind, body);
    }
    return out;
}

Property boolean(std::string_view name, bool value) {
    return {u(name), 0x00, ColumnType::Boolean, {static_cast<std::uint8_t>(value ? 1 : 0)}};
}

// Random new values come from the default value GenUniqueID() on the Long field.

} // namespace jet4::detail
