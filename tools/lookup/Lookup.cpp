#include "tools/lookup/Lookup.h"

#include <algorithm>
#include <numeric>

#include "store/Statements.h"

namespace lookup {

namespace {

bool isUtf8(const std::string& bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

std::optional<UsageError> setOutput(Options& options, Output output) {
    if (options.output != Output::Default && options.output != output)
        return UsageError{"--all、--list 和 --json 只能选一个"};
    options.output = output;
    return std::nullopt;
}

} // namespace

std::optional<UsageError> ParseArguments(const std::vector<std::string>& args, Options& options) {
    QStringList words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a word like any other.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!isUtf8(arg)) return UsageError{"关键词不是有效的 UTF-8 文本"};
            words << QString::fromStdString(arg);
            continue;
        }
        std::optional<UsageError> error;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-V" || arg == "--version") {
            options.version = true;
        } else if (arg == "-x" || arg == "--exact") {
            options.exact = true;
        } else if (arg == "-a" || arg == "--all") {
            error = setOutput(options, Output::All);
        } else if (arg == "-l" || arg == "--list") {
            error = setOutput(options, Output::List);
        } else if (arg == "-j" || arg == "--json") {
            error = setOutput(options, Output::Json);
        } else if (arg == "--database") {
            if (i + 1 == args.size()) return UsageError{"--database 后面缺少文件名"};
            options.database = args[++i];
        } else if (arg.rfind("--database=", 0) == 0) {
            options.database = arg.substr(11);
        } else {
            const QString shown = isUtf8(arg) ? QString::fromStdString(arg) : QString("?");
            return UsageError{"未知的选项：" + shown + "（若关键词以“-”开头，请写在“--”之后）"};
        }
        if (error) return error;
    }
    options.keyword = words.join(u' ');
    if (options.help || options.version) return std::nullopt;
    if (words.isEmpty()) return UsageError{"缺少要查的关键词"};
    if (options.keyword.isEmpty()) return UsageError{"关键词是空的"};
    if (store::StripFillerPhrases(options.keyword).isEmpty())
        return UsageError{"关键词去掉“梦见”“解梦”等词和空格后什么也不剩，请写出梦里的事物"};
    return std::nullopt;
}

std::vector<int> TitlesInKeyword(const QString& typed, const QString& cleaned,
                                 const QStringList& titles) {
    QString compact = typed;
    compact.remove(u' ');
    struct Found {
        int row;
        qsizetype length;
        qsizetype at;
    };
    std::vector<Found> found;
    for (int row = 0; row < titles.size(); ++row) {
        const QString& title = titles[row];
        if (store::StripFillerPhrases(title).isEmpty()) continue;
        qsizetype at = cleaned.indexOf(title, 0, Qt::CaseInsensitive);
        if (at < 0) at = compact.indexOf(title, 0, Qt::CaseInsensitive);
        if (at >= 0) found.push_back({row, title.size(), at});
    }
    // Longest first; of equal length, the one met first in the keyword.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.length != b.length ? a.length > b.length : a.at < b.at;
    });
    std::vector<int> rows;
    rows.reserve(found.size());
    for (const Found& f : found)
        rows.push_back(f.row);
    return rows;
}

} // namespace lookup
