// DesDecryptHex against the plain reference: the first byte gives the key length, the
// key follows, the rest is the hex text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/Unit_DESCrypt.h"
#include "fuzz/cipher/ReferenceDes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 24, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    const std::string hex(reinterpret_cast<const char*>(data + 1 + keyLength),
                          size - 1 - keyLength);
    if (DesDecryptHex(hex, key) != reference::decryptHex(hex, key)) std::abort();
    return 0;
}
