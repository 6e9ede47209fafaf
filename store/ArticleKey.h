// The key string under which the article bodies of the carried database are enciphered.
// The program uses it unless its settings name another; mkdb enciphers with it.
#pragma once

#include <string>

inline constexpr char kDefaultArticleKey[] = "80946";

namespace store {

// The key the stored bodies are deciphered with, as an 8-bit string in the ANSI code
// page: the configured one, else the carried database's.
std::string ArticleKeyString();

} // namespace store
