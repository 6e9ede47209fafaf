// The content cipher: DES (FIPS 46-3) in ECB mode over hex text, as the article
// bodies are stored. The program only deciphers.
//
// The unit keeps one process-wide working state in which every bit sits in a byte
// of its own (0 or 1). It is not re-entrant and must be used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Folds a key string of any length into 8 DES key bytes: character n (counting
// from 1) is added, modulo 256, to key byte n mod 8.
std::array<std::uint8_t, 8> DesFoldKey(const std::string& key);

// Builds the 16 subkeys from 8 key bytes into the working state. Direction 0 stores
// them in decryption order, any other value in encryption order.
void DesMakeSubkeys(const std::uint8_t key[8], std::uint8_t direction);

// Runs one 8-byte block through DES under the current subkeys. All input bytes are
// read before any output byte is written, so in and out may be the same bytes.
void DesCryptBlock(const std::uint8_t in[8], std::uint8_t out[8]);

// Deciphers a hex text of DES blocks with the folded key and returns the plain bytes
// up to the first zero byte. Never throws: any failure gives the empty string.
std::string DesDecryptHex(const std::string& hexText, const std::string& key);

namespace des_tables {

// Key-schedule selection table: row r (round r+1) lists the 48 CD-register
// positions (1-56) of its subkey, with the cumulative rotations built in.
extern const std::array<std::array<std::uint8_t, 48>, 16> kKeySelect;

// S-box bit table: plane k (0 = most significant output bit), box b, index i at
// [k][b * 64 + i]; i = b1*32 + b6*16 + b2*8 + b3*4 + b4*2 + b5.
extern const std::array<std::array<std::uint8_t, 512>, 4> kSBoxBits;

} // namespace des_tables
