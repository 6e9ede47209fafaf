// A plain DES over 64-bit integers and a plain reading of hex text, written apart from
// the cipher unit so that the fuzzer can compare the two.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/des_standard_tables.h"

namespace reference {

inline std::uint64_t permute(std::uint64_t in, int inBits, const std::uint8_t* table, int outBits) {
    std::uint64_t out = 0;
    for (int i = 0; i < outBits; ++i)
        out = out << 1 | ((in >> (inBits - table[i])) & 1);
    return out;
}

inline std::uint64_t des(std::uint64_t block, std::uint64_t key, bool decrypt) {
    std::uint64_t cd = permute(key, 64, std_des::kPC1.data(), 56);
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28), d = cd & 0xFFFFFFF;
    std::uint64_t subkeys[16];
    for (int r = 0; r < 16; ++r) {
        for (int s = 0; s < std_des::kShifts[r]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
        }
        subkeys[r] = permute(static_cast<std::uint64_t>(c) << 28 | d, 56, std_des::kPC2.data(), 48);
    }
    const std::uint64_t ip = permute(block, 64, std_des::kIP.data(), 64);
    std::uint32_t l = static_cast<std::uint32_t>(ip >> 32), r = static_cast<std::uint32_t>(ip);
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t e =
            permute(r, 32, std_des::kE.data(), 48) ^ subkeys[decrypt ? 15 - round : round];
        std::uint32_t s = 0;
        for (int b = 0; b < 8; ++b) {
            const unsigned six = (e >> (42 - 6 * b)) & 0x3F;
            const unsigned row = (six >> 4 & 2) | (six & 1), col = (six >> 1) & 0xF;
            s = s << 4 | std_des::kSBox[b][row][col];
        }
        const std::uint32_t f = static_cast<std::uint32_t>(permute(s, 32, std_des::kP.data(), 32));
        const std::uint32_t next = l ^ f;
        l = r;
        r = next;
    }
    return permute(static_cast<std::uint64_t>(r) << 32 | l, 64, std_des::kFP.data(), 64);
}

// The whole of DesDecryptHex, read plainly from its rules.
inline std::string decryptHex(const std::string& hex, const std::string& keyText) {
    std::uint8_t keyBytes[8] = {};
    for (std::size_t i = 0; i < keyText.size(); ++i)
        keyBytes[(i + 1) % 8] = static_cast<std::uint8_t>(keyBytes[(i + 1) % 8] + keyText[i]);
    std::uint64_t key = 0;
    for (std::uint8_t b : keyBytes)
        key = key << 8 | b;

    if (hex.empty()) return {};
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t p = 0; p < hex.size(); p += 2) {
        int value = 0;
        for (std::size_t q = p; q < p + 2 && q < hex.size(); ++q) {
            const int dgt = digit(hex[q]);
            if (dgt < 0) return {};
            value = value * 16 + dgt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    std::string plain;
    for (std::size_t b = 0; b < bytes.size(); b += 8) {
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < 8; ++i)
            block =
                block << 8 | (b + i < bytes.size() ? static_cast<std::uint8_t>(bytes[b + i]) : 0);
        const std::uint64_t out = des(block, key, true);
        for (int i = 7; i >= 0; --i)
            plain.push_back(static_cast<char>(out >> (8 * i)));
    }
    return plain.substr(0, plain.find('\0'));
}

} // namespace reference
