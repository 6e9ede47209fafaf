#include "platform/core/Settings.h"

#include <QStringDecoder>
#include <QStringList>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/ProgramDirectory.h"

namespace platform {

namespace {
constexpr qint64 kLargestSettingsFile = 1 << 20;
}

std::optional<QString> IniValue(const QString& text, const QString& section, const QString& entry) {
    bool inSection = false;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inSection =
                line.endsWith(']') &&
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(';') || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().compare(entry, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<std::string> ConfiguredArticleKey() {
    if (const auto bytes = ReadRegularFile(SettingsPath(), kLargestSettingsFile)) {
        // UTF-8, or else the ANSI code page, which is what an editor of the system the
        // program models saves.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(*bytes);
        if (utf8.hasError()) text = FromAnsi(*bytes);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        if (const auto key = IniValue(text, "Viewer", "ArticleKey")) return ToAnsi(*key);
    }
    return std::nullopt;
}

} // namespace platform
