/*
 * Checks DES from the single block up to whole hex texts. Published known answers and the standard
 * tables pin down the block routine and its derived tables, and the text tests then encipher with
 * DesEncryptHex and read the result back with DesDecryptHex. DesCryptBlock is given neither key
 * nor direction: it works with the subkeys the last DesMakeSubkeys call left behind, so that call
 * must come first and the two must not be interleaved for different keys.
 */
#include <gtest/gtest.h>

#include <random>

#include "cipher/Unit_DESCrypt.h"
#include "cipher/des_standard_tables.h"
#include "tools/encipher/DesEncipher.h"

namespace {

// Reads two digits at a time. An odd last digit is dropped, and a pair that does not start with a
// hex digit makes std::stoi throw, so this suits only well-formed test data.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that the shift cannot give a negative index: 0xB0 gives
    // d[11] and d[0], \"B0\".
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

// A dir of 1 enciphers and 0 deciphers. The key must be 16 hex digits and the data a multiple of 8
// bytes, because each step rewrites a whole block in place.
std::string cryptBlocks(const std::string& keyHex, const std::string& data, std::uint8_t dir) {
    const std::string key = fromHex(keyHex);
    DesMakeSubkeys(reinterpret_cast<const std::uint8_t*>(key.data()), dir);
    std::string out = data;
    for (std::size_t b = 0; b < out.size(); b += 8) {
        auto* p = reinterpret_cast<std::uint8_t*>(out.data() + b);
        DesCryptBlock(p, p);
    }
    return out;
}

// All three are hex. The last two are compared as text with what toHex gives, so their letters
// must be capitals.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 and NIST SP 800-17 known answers.
const Vector kVectors[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
};

} // namespace

TEST(DesBlock, KnownAnswersBothDirections) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.key);
        EXPECT_EQ(toHex(cryptBlocks(v.key, fromHex(v.plain), 1)), v.cipher);
        EXPECT_EQ(toHex(cryptBlocks(v.key, fromHex(v.cipher), 0)), v.plain);
    }
}

// The 24 characters, final space included, are the plain texts of the first three vectors, and the
// result is their ciphers joined: each block is enciphered on its own.
TEST(DesBlock, FipsThreeBlockMessage) {
    EXPECT_EQ(toHex(cryptBlocks("0123456789ABCDEF", "Now is the time for all ", 1)),
              "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
}

TEST(DesTables, DerivedFromTheStandardTables) {
    using des_tables::kKeySelect;
    using des_tables::kSBoxBits;
    // Row 16 has the full 28-bit rotation built in, which is none at all.
    for (int j = 0; j < 48; ++j)
        EXPECT_EQ(kKeySelect[15][j], std_des::kPC2[j]);
    // Row 1: one left rotation of each half.
    EXPECT_EQ(kKeySelect[0][0], 15);  // PC-2 entry 14 read one place on
    EXPECT_EQ(kKeySelect[0][14], 13); // entry 12
    EXPECT_EQ(kKeySelect[0][24], 42); // entry 41, in D
    // A rotation never leaves its half: positions 1 to 28 stay in C and 29 to 56 in D, so 28 moves
    // on to 1, not to 29.
    for (int j = 0; j < 48; ++j)
        EXPECT_EQ(kKeySelect[0][j] <= 28, std_des::kPC2[j] <= 28);
    // The four planes put back together give every S-box value.
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 64; ++i) {
            // Plane 0 holds the highest bit: a value of 14, binary 1110, has 1 in planes 0 to 2
            // and 0 in plane 3.
            int v = kSBoxBits[0][b * 64 + i] << 3 | kSBoxBits[1][b * 64 + i] << 2 |
                    kSBoxBits[2][b * 64 + i] << 1 | kSBoxBits[3][b * 64 + i];
            // The index runs along the rows of 16, so 37 is row 2, column 5.
            ASSERT_EQ(v, std_des::kSBox[b][i / 16][i % 16]) << "box " << b << " index " << i;
        }
}

TEST(DesFoldKey, FoldsCharactersOntoKeyBytes) {
    using Key = std::array<std::uint8_t, 8>;
    EXPECT_EQ(DesFoldKey(""), Key{});
    EXPECT_EQ(DesFoldKey("80946"), (Key{0, '8', '0', '9', '4', '6', 0, 0}));
    // Counting from 1, character n goes to byte n % 8, which puts the eighth, 'H', in byte 0.
    EXPECT_EQ(DesFoldKey("ABCDEFGH"), (Key{'H', 'A', 'B', 'C', 'D', 'E', 'F', 'G'}));
    // Characters 1 and 9 land in the same byte, modulo 256.
    EXPECT_EQ(DesFoldKey("ABCDEFGHI")[1], static_cast<std::uint8_t>('A' + 'I'));
    // 0xFF + 0x02 is 0x101, of which the byte keeps 1.
    EXPECT_EQ(DesFoldKey(std::string("\xFF", 1) + "1234567" + "\x02")[1], 1);
}

TEST(DesDecryptHex, RoundTripsThroughTheEncipherRoutine) {
    std::mt19937 rng(7);
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 100u, 4832u}) {
        std::string plain(len, ' ');
        // Values run from 1 to 255. A zero byte would end the deciphered text early and break the
        // round trip.
        for (auto& c : plain)
            c = static_cast<char>(1 + rng() % 255);
        for (const char* key : {"80946", "", "a key longer than eight"}) {
            const std::string hex = DesEncryptHex(plain, key);
            // Text is filled up to whole blocks of 16 digits: 9 characters take (9 + 7) / 8 = 2
            // blocks, 32 digits.
            EXPECT_EQ(hex.size(), (len + 7) / 8 * 16);
            EXPECT_EQ(DesDecryptHex(hex, key), plain) << len << " " << key;
        }
    }
    EXPECT_EQ(DesDecryptHex(DesEncryptHex("梦见蛇", "80946"), "80946"), "梦见蛇");
}

TEST(DesDecryptHex, KeysDifferingOnlyInParityBitsDecipherAlike) {
    const std::string hex = DesEncryptHex("parity bits take no part", "80946");
    // '8' is 0x38 and '9' is 0x39: folded bytes differ only in the low bit.
    EXPECT_EQ(DesDecryptHex(hex, "90946"), "parity bits take no part");
    // '7' is 0x37 against 0x38 for '8', so bits above the parity bit differ too and the key is
    // really another one.
    EXPECT_NE(DesDecryptHex(hex, "70946"), "parity bits take no part");
}

TEST(DesDecryptHex, MalformedHexGivesEmptyText) {
    const std::string good = DesEncryptHex("sixteen bytes ok", "k");
    // One bad character anywhere empties the whole result, not just its block. Blanks in front, a
    // sign and 0x are forms std::stoi would accept, and 0xB0 is '0' with its top bit set.
    const std::string cases[] = {
        "",
        good + " ",
        " " + good,
        good.substr(0, 8) + "\n" + good.substr(8),
        good.substr(0, 9) + "-" + good.substr(10),
        good.substr(0, 4) + "G" + good.substr(5),
        good.substr(0, 4) + "\xB0" + good.substr(5),
        "+1",
        "0x" + good,
    };
    for (const auto& hex : cases)
        EXPECT_EQ(DesDecryptHex(hex, "k"), "") << hex;
}

TEST(DesDecryptHex, HexReadingEdgeCases) {
    const std::string key = "80946";
    const std::string hex = DesEncryptHex("Mixed Case Digits", key);
    std::string lower = hex;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DesDecryptHex(lower, key), "Mixed Case Digits");

    // An odd digit count: the last digit alone is a byte of 0-15, then the block is
    // completed with zero bytes.
    auto expectBlock = [&](const std::string& cipherBytes) {
        std::string block = cipherBytes;
        // Rounds up to whole blocks: 2 bytes become 8, and 12 become 16.
        block.resize((block.size() + 7) / 8 * 8, '\0');
        const auto folded = DesFoldKey(key);
        DesMakeSubkeys(folded.data(), 0);
        for (std::size_t b = 0; b < block.size(); b += 8) {
            auto* p = reinterpret_cast<std::uint8_t*>(block.data() + b);
            DesCryptBlock(p, p);
        }
        // With no zero byte, find gives npos and substr keeps the whole block.
        return block.substr(0, block.find('\0'));
    };
    EXPECT_EQ(DesDecryptHex("ABC", key), expectBlock(std::string("\xAB\x0C", 2)));
    // 12 cipher bytes: a second block completed with zero bytes.
    const std::string twelve = hex.substr(0, 24);
    EXPECT_EQ(DesDecryptHex(twelve, key), expectBlock(fromHex(twelve)));
    // The first block is complete, so it still deciphers to its own text. Only the second, cut
    // short, comes out changed.
    EXPECT_EQ(DesDecryptHex(twelve, key).substr(0, 8), "Mixed Ca");
}

TEST(DesDecryptHex, PlainTextEndsAtTheFirstZeroByte) {
    const std::string key = "80946";
    // The explicit lengths keep the bytes after the zero, where a plain literal would stop.
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(std::string("before\0after", 12), key), key), "before");
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(std::string("\0rest", 5), key), key), "");
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(std::string("exactly8\0\0\0\0\0\0\0\0", 16), key), key),
              "exactly8");
}
