// The program's few settings. They are read from "orrindal.ini" in the program
// folder when that file exists; the program never writes it.
#pragma once

#include <string>

namespace platform {

// The key string under which the stored article bodies are enciphered.
std::string ArticleKeyString();

} // namespace platform
