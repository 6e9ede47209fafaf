// The inverse of DesDecryptHex, for tools and tests only: the program itself never
// enciphers.
#pragma once

#include <string>

// Zero-fills the plain bytes to whole 8-byte blocks, enciphers them with the folded
// key in encryption order and returns uppercase hex text.
std::string DesEncryptHex(const std::string& plain, const std::string& key);
