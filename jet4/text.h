// The text encodings of Jet 4: UCS-2LE, and the compressed form that starts with FF FE
// and switches between 1-byte and 2-byte characters at each 0x00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet4::detail {

// Appends the UTF-8 form of stored text, plain or compressed.
void appendStoredText(const std::uint8_t* data, std::size_t size, std::string& out);

// UTF-8 to UTF-16 and back; invalid UTF-8 raises Error.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// The stored bytes of a text: compressed when allowed and every character is in
// 0x01..0xFF and there are more than two of them, else plain UCS-2LE.
std::vector<std::uint8_t> encodeStoredText(std::u16string_view text, bool allowCompression);

} // namespace jet4::detail
