// The key string under which the carried database's bodies are enciphered. The viewer
// reads it as a setting with this value as its default; mkdb enciphers with it.
#pragma once

inline constexpr char kDefaultArticleKey[] = "80946";
