#include "cipher/Unit_DESCrypt.h"

#include <cstring>
#include <utility>

#include "cipher/des_standard_tables.h"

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
    for (int i = 0; i < 32; ++i)
        inv[std_des::kP[i] - 1] = static_cast<std::uint8_t>(i);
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
    for (auto& x : v)
        x = 0xFF;
    for (int c = '0'; c <= '9'; ++c)
        v[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        v[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        v[c] = static_cast<std::uint8_t>(c - 'a' + 10);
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
    for (int i = 0; i < 56; ++i)
        state.cd[i] = bitOf(key, std_des::kPC1[i]);
    for (int r = 0; r < 16; ++r) {
        int slot = direction == 0 ? 15 - r : r;
        for (int j = 0; j < 48; ++j)
            state.subkeys[slot][j] = state.cd[des_tables::kKeySelect[r][j] - 1];
    }
}

namespace {

// One S-box of a round: its six expanded bits of R XOR the subkey, its four output bits
// from the four planes, each XORed with L straight into its P position of the new R.
// Unrolled per box so that every bit position is a constant.
template <int B>
inline void sBox(const std::uint8_t* l, const std::uint8_t* r, std::uint8_t* n,
                 const std::uint8_t* k) {
    constexpr const auto& e = std_des::kE;
    const unsigned b1 = r[e[B * 6 + 0] - 1] ^ k[B * 6 + 0];
    const unsigned b2 = r[e[B * 6 + 1] - 1] ^ k[B * 6 + 1];
    const unsigned b3 = r[e[B * 6 + 2] - 1] ^ k[B * 6 + 2];
    const unsigned b4 = r[e[B * 6 + 3] - 1] ^ k[B * 6 + 3];
    const unsigned b5 = r[e[B * 6 + 4] - 1] ^ k[B * 6 + 4];
    const unsigned b6 = r[e[B * 6 + 5] - 1] ^ k[B * 6 + 5];
    const unsigned index = B * 64 + (b1 << 5 | b6 << 4 | b2 << 3 | b3 << 2 | b4 << 1 | b5);
    const auto& planes = des_tables::kSBoxBits;
    constexpr int p0 = kPInverse[B * 4 + 0], p1 = kPInverse[B * 4 + 1];
    constexpr int p2 = kPInverse[B * 4 + 2], p3 = kPInverse[B * 4 + 3];
    n[p0] = l[p0] ^ planes[0][index];
    n[p1] = l[p1] ^ planes[1][index];
    n[p2] = l[p2] ^ planes[2][index];
    n[p3] = l[p3] ^ planes[3][index];
}

template <int... B>
inline void allBoxes(const std::uint8_t* l, const std::uint8_t* r, std::uint8_t* n,
                     const std::uint8_t* k, std::integer_sequence<int, B...>) {
    (sBox<B>(l, r, n, k), ...);
}

} // namespace

void DesCryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) {
    std::uint8_t bits[64];
    for (int i = 0; i < 64; ++i)
        bits[i] = (in[i >> 3] >> (7 - (i & 7))) & 1;
    for (int i = 0; i < 32; ++i)
        state.l[i] = bits[std_des::kIP[i] - 1];
    for (int i = 0; i < 32; ++i)
        state.r[i] = bits[std_des::kIP[32 + i] - 1];

    // The three halves change roles each round instead of being copied: the new R is
    // built over the old L, which the round no longer needs.
    std::uint8_t* l = state.l;
    std::uint8_t* r = state.r;
    std::uint8_t* n = state.newR;
    for (int round = 0; round < 16; ++round) {
        allBoxes(l, r, n, state.subkeys[round], std::make_integer_sequence<int, 8>{});
        std::uint8_t* oldL = l;
        l = r;
        r = n;
        n = oldL;
    }

    // Pre-output is R then L; the final permutation reads from it.
    for (int byte = 0; byte < 8; ++byte) {
        unsigned v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int from = std_des::kFP[byte * 8 + bit] - 1;
            v = v << 1 | (from < 32 ? r[from] : l[from - 32]);
        }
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
        for (std::size_t b = 0; b < bytes.size(); b += 8)
            DesCryptBlock(data + b, data + b);

        const auto zero = bytes.find('\0');
        if (zero != std::string::npos) bytes.resize(zero);
        return bytes;
    } catch (...) {
        return {};
    }
}
