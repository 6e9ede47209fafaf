#include "Unit_DESCrypt.h"

#include <cstring>

#include "des_standard_tables.h"

namespace des_tables {

// Both constant tables are generated from the standard tables at compile time, so
// nothing in them is typed in by hand.
static constexpr auto makeKeySelect() {
    std::array<std::array<std::uint8_t, 48>, 16> table{};
    int shift = 0;
    for (int r = 0; r < 16; ++r) {
        shift += std_des::kShifts[r];
        for (int j = 0; j < 48; ++j) {
            int p = std_des::kPC2[j];
            table[r][j] = static_cast<std::uint8_t>(p <= 28 ? (p - 1 + shift) % 28 + 1
                                                            : 28 + (p - 29 + shift) % 28 + 1);
        }
    }
    return table;
}

static constexpr auto makeSBoxBits() {
    std::array<std::array<std::uint8_t, 512>, 4> table{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 8; ++b)
            for (int i = 0; i < 64; ++i)
                table[k][b * 64 + i] =
                    static_cast<std::uint8_t>((std_des::kSBox[b][i / 16][i % 16] >> (3 - k)) & 1);
    return table;
}

constexpr std::array<std::array<std::uint8_t, 48>, 16> kKeySelect = makeKeySelect();
constexpr std::array<std::array<std::uint8_t, 512>, 4> kSBoxBits = makeSBoxBits();

} // namespace des_tables

namespace {

// The position in the new R (0-based) that each S-box output bit goes to through P.
constexpr auto makePInverse() {
    std::array<std::uint8_t, 32> inv{};
    for (int i = 0; i < 32; ++i) inv[std_des::kP[i] - 1] = static_cast<std::uint8_t>(i);
    return inv;
}
constexpr std::array<std::uint8_t, 32> kPInverse = makePInverse();

// The process-wide working state: one byte per bit.
struct WorkingState {
    std::uint8_t subkeys[16][48];
    std::uint8_t cd[56];
    std::uint8_t l[32];
    std::uint8_t r[32];
    std::uint8_t newR[32];
};
WorkingState state{};

inline std::uint8_t bitOf(const std::uint8_t* bytes, int position) {
    --position;
    return (bytes[position >> 3] >> (7 - (position & 7))) & 1;
}

// Hex digit values; 0xFF marks a character that is no hex digit.
constexpr auto makeHexValues() {
    std::array<std::uint8_t, 256> v{};
    for (auto& x : v) x = 0xFF;
    for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return v;
}
constexpr std::array<std::uint8_t, 256> kHexValues = makeHexValues();

} // namespace

std::array<std::uint8_t, 8> DesFoldKey(const std::string& key) {
    std::array<std::uint8_t, 8> folded{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto& byte = folded[(i + 1) % 8];
        byte = static_cast<std::uint8_t>(byte + static_cast<std::uint8_t>(key[i]));
    }
    return folded;
}

void DesMakeSubkeys(const std::uint8_t key[8], std::uint8_t direction) {
    for (int i = 0; i < 56; ++i) state.cd[i] = bitOf(key, std_des::kPC1[i]);
    for (int r = 0; r < 16; ++r) {
        int slot = direction == 0 ? 15 - r : r;
        for (int j = 0; j < 48; ++j)
            state.subkeys[slot][j] = state.cd[des_tables::kKeySelect[r][j] - 1];
    }
}

void DesCryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) {
    std::uint8_t block[8];
    std::memcpy(block, in, 8);
    for (int i = 0; i < 32; ++i) state.l[i] = bitOf(block, std_des::kIP[i]);
    for (int i = 0; i < 32; ++i) state.r[i] = bitOf(block, std_des::kIP[32 + i]);

    const auto& planes = des_tables::kSBoxBits;
    for (int round = 0; round < 16; ++round) {
        const std::uint8_t* k = state.subkeys[round];
        for (int b = 0; b < 8; ++b) {
            const std::uint8_t* e = &std_des::kE[b * 6];
            const std::uint8_t* kb = k + b * 6;
            unsigned b1 = state.r[e[0] - 1] ^ kb[0];
            unsigned b2 = state.r[e[1] - 1] ^ kb[1];
            unsigned b3 = state.r[e[2] - 1] ^ kb[2];
            unsigned b4 = state.r[e[3] - 1] ^ kb[3];
            unsigned b5 = state.r[e[4] - 1] ^ kb[4];
            unsigned b6 = state.r[e[5] - 1] ^ kb[5];
            unsigned index = b * 64 + (b1 << 5 | b6 << 4 | b2 << 3 | b3 << 2 | b4 << 1 | b5);
            for (int plane = 0; plane < 4; ++plane) {
                int to = kPInverse[b * 4 + plane];
                state.newR[to] = state.l[to] ^ planes[plane][index];
            }
        }
        std::memcpy(state.l, state.r, 32);
        std::memcpy(state.r, state.newR, 32);
    }

    // Pre-output is R then L; the final permutation reads from it.
    std::uint8_t pre[64];
    std::memcpy(pre, state.r, 32);
    std::memcpy(pre + 32, state.l, 32);
    for (int byte = 0; byte < 8; ++byte) {
        unsigned v = 0;
        for (int bit = 0; bit < 8; ++bit) v = v << 1 | pre[std_des::kFP[byte * 8 + bit] - 1];
        out[byte] = static_cast<std::uint8_t>(v);
    }
}

std::string DesDecryptHex(const std::string& hexText, const std::string& key) {
    try {
        const auto folded = DesFoldKey(key);
        DesMakeSubkeys(folded.data(), 0);

        // The pair loop always runs once, so an empty text is an empty pair: a failure.
        if (hexText.empty()) return {};
        std::string bytes;
        bytes.reserve((hexText.size() + 1) / 2 + 8);
        for (std::size_t p = 0; p < hexText.size(); p += 2) {
            std::uint8_t hi = kHexValues[static_cast<unsigned char>(hexText[p])];
            if (hi == 0xFF) return {};
            if (p + 1 == hexText.size()) {
                bytes.push_back(static_cast<char>(hi));
                break;
            }
            std::uint8_t lo = kHexValues[static_cast<unsigned char>(hexText[p + 1])];
            if (lo == 0xFF) return {};
            bytes.push_back(static_cast<char>(hi << 4 | lo));
        }

        const std::size_t n = bytes.size();
        bytes.resize((n + 7) / 8 * 8, '\0');
        auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
        for (std::size_t b = 0; b < bytes.size(); b += 8) DesCryptBlock(data + b, data + b);

        const auto zero = bytes.find('\0');
        if (zero != std::string::npos) bytes.resize(zero);
        return bytes;
    } catch (...) {
        return {};
    }
}
