// orrindal-lookup: the window's title search on the carried dictionary, for a terminal.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace lookup {

enum class Output { Default, All, List, Json };

struct Options {
    bool help = false;
    bool version = false;
    bool exact = false;
    Output output = Output::Default;
    std::optional<std::string> database; // a file to read instead of the carried copy
    QString keyword;                     // the words joined by spaces, as typed
};

struct UsageError {
    QString message;
};

// Reads the command line (argv without the program name), whose bytes must be UTF-8.
// Returns the error to report when it cannot be used.
std::optional<UsageError> ParseArguments(const std::vector<std::string>& args, Options& options);

struct Article {
    std::optional<qint64> id;
    QString title;
    QString text; // plain paragraphs
};

// The titles (at their positions in `titles`) that the keyword holds, longest first;
// titles that are only filler phrases, or empty, are left out. `typed` is the keyword
// as typed, `cleaned` after StripFillerPhrases: a title found in either counts.
std::vector<int> TitlesInKeyword(const QString& typed, const QString& cleaned,
                                 const QStringList& titles);

} // namespace lookup
