#include "tools/encipher/DesEncipher.h"

#include "cipher/Unit_DESCrypt.h"

std::string DesEncryptHex(const std::string& plain, const std::string& key) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto folded = DesFoldKey(key);
    DesMakeSubkeys(folded.data(), 1);

    std::string hex;
    hex.reserve((plain.size() + 7) / 8 * 16);
    for (std::size_t b = 0; b < plain.size(); b += 8) {
        std::uint8_t block[8] = {};
        for (std::size_t i = 0; i < 8 && b + i < plain.size(); ++i)
            block[i] = static_cast<std::uint8_t>(plain[b + i]);
        DesCryptBlock(block, block);
        for (std::uint8_t byte : block) {
            hex.push_back(kDigits[byte >> 4]);
            hex.push_back(kDigits[byte & 15]);
        }
    }
    return hex;
}
