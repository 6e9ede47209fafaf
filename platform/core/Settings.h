// The program's few settings, read from orrindal.ini (see ProgramDirectory.h for where
// it is looked for); the program never writes it. The file is read afresh at each use,
// only when it is a regular file, and never waited on.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace platform {

// The article key named by [Viewer] ArticleKey, as an 8-bit string in the ANSI code
// page; nothing when no settings file or no such entry is there. The file is read as
// UTF-8, or in the ANSI code page when it is no valid UTF-8.
std::optional<std::string> ConfiguredArticleKey();

// The value of an entry in ini text, exactly as written after the "=" (blanks around it
// dropped): no list splitting, no comment after a value, no quote handling. Section and
// entry names ignore letter case; the first entry of that name counts.
std::optional<QString> IniValue(const QString& text, const QString& section, const QString& entry);

} // namespace platform
