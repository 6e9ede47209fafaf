/*
 * Builds an article page in steps: the body is marked up, framed as HTML lines, encoded in the
 * ANSI code page and written to a file.
 */
#include "store/ArticlePage.h"

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace store {

QString MarkUpBody(const QString& body) {
    QString marked = body;
    marked.replace("align=\"left\" style=\"line-height: 150%\"", QString());
    marked.replace("梦见", "<strong>梦见</strong>");
    return marked;
}

// Title and body go in as HTML, unescaped. WebBrowser::load looks for the exact text
// class="table1" before drawing borders, so its spelling matters.
QStringList PageLines(const QString& title, const QString& body) {
    return {
        "<style>",
        ".table1{border:#000000 dashed;border-width:1 1 1 1}",
        "</style>",
        "<table width=\"100%\" border=\"0\" class=\"table1\">",
        "<tr>",
        "<td>&nbsp;<strong>" + title + "</strong></td>",
        "</tr>",
        "<tr>",
        "<td><br/><br/>&nbsp;" + body + "</td>",
        "</tr>",
        "</table>",
    };
}

// The last line ends in CR LF too.
QByteArray PageBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        const std::string ansi = platform::ToAnsi(line);
        bytes.append(ansi.data(), static_cast<qsizetype>(ansi.size()));
        bytes.append("\r\n");
    }
    return bytes;
}

// If the folder step fails, no file is written.
bool WritePage(const QString& folder, const QString& path, const QByteArray& bytes) {
    return platform::MakeRealFolder(folder) && platform::WriteNewFile(path, bytes, nullptr, true);
}

} // namespace store
