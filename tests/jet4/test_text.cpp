// The stored text forms: plain UCS-2, the compressed form with its mode switches, and
// the writer's choice between them.
#include <gtest/gtest.h>

#include "jet4/columns.h"
#include "jet4/text.h"

using jet4::detail::appendStoredText;
using jet4::detail::encodeStoredText;
using jet4::detail::utf8ToUtf16;

namespace {

// appendStoredText adds to the string it is given, so decoding starts from an empty one.
std::string decode(std::vector<std::uint8_t> bytes) {
    std::string out;
    appendStoredText(bytes.data(), bytes.size(), out);
    return out;
}

} // namespace

TEST(Text, DecodesEveryStoredForm) {
    // In the mixed case a zero byte switches modes: 'a' is one byte, 00 starts two-byte units, A6
    // 68 is U+68A6, and 00 switches back for 'b'. A lone surrogate becomes U+FFFD and the
    // character after it is kept. That literal is split because "\xBDa" would be read as one
    // longer escape.
    const struct {
        const char* what;
        std::vector<std::uint8_t> stored;
        std::string utf8;
    } cases[] = {
        {"plain UCS-2", {0xA6, 0x68, 0x61, 0x00}, "梦a"},
        {"empty", {}, ""},
        {"compressed", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        {"compressed, nothing after the mark", {0xFF, 0xFE}, ""},
        {"compressed Latin-1", {0xFF, 0xFE, 'c', 'a', 'f', 0xE9}, "café"},
        {"mixed: 1-byte, 2-byte, 1-byte", {0xFF, 0xFE, 'a', 0x00, 0xA6, 0x68, 0x00, 'b'}, "a梦b"},
        {"a dangling half character is dropped", {0x61, 0x00, 0x62}, "a"},
        {"surrogate pair", {0x34, 0xD8, 0x1E, 0xDD}, "\xF0\x9D\x84\x9E"},
        {"lone surrogate",
         {0x34, 0xD8, 0x61, 0x00},
         "\xEF\xBF\xBD"
         "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.stored), c.utf8) << c.what;
}

TEST(Text, WriterCompressesOnlyLongLatin1Text) {
    const struct {
        const char* utf8;
        bool allowed;
        bool compressed;
    } cases[] = {
        {"abc", true, true},    {"ab", true, false},   {"café au lait", true, true},
        {"梦abc", true, false}, {"abc", false, false}, {"", true, false},
    };
    for (const auto& c : cases) {
        const auto text = utf8ToUtf16(c.utf8);
        const auto stored = encodeStoredText(text, c.allowed);
        const bool compressed = stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
        EXPECT_EQ(compressed, c.compressed) << c.utf8;
        // Compression costs two bytes for the mark and saves one per character, so it pays from
        // three characters on: "café au lait" takes 14 bytes and not 24, while "ab" would take 4
        // either way.
        EXPECT_EQ(stored.size(), compressed ? text.size() + 2 : text.size() * 2) << c.utf8;
        EXPECT_EQ(decode(stored), c.utf8);
    }
}

// In order: a continuation byte alone, a cut two-byte form, an overlong form, a cut three-byte
// form, a surrogate, a value above U+10FFFF and a five-byte form.
TEST(Text, InvalidUtf8IsRejected) {
    for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"})
        EXPECT_THROW(utf8ToUtf16(bad), jet4::Error) << bad;
}
