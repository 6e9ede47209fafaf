// A small dictionary for the lookup and StarDict tests, and running a program.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "jet4/jet4.h"
#include "platform/core/CodePage.h"
#include "store/ArticleKey.h"
#include "tools/encipher/DesEncipher.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace tooltest {

struct Row {
    std::int32_t id;
    std::string title;
    std::vector<std::string> paragraphs;
};

// Several titles with 蛇, one with 大雪, an alias row (牙齿脱落 carries 掉牙's body), a
// title that looks like an option, quotes and a backslash for JSON, the extreme ids.
inline std::vector<Row> fixtureRows() {
    return {
        {2147483647, "蛇", {"梦见蛇，多主财运。", "商人梦见蛇，进财之兆。"}},
        {-2147483647, "白蛇", {"白蛇安卧，家宅平安。"}},
        {17, "被蛇咬", {"被蛇咬，宜防小人 & 口舌。"}},
        {-5, "大雪", {"大雪兆丰年，<心事>渐明。"}},
        {1001, "掉牙", {"掉牙多与亲人相关。", "上牙属父，下牙属母。", "心理学上多指焦虑。"}},
        {1002, "牙齿脱落", {"掉牙多与亲人相关。", "上牙属父，下牙属母。", "心理学上多指焦虑。"}},
        {33, "-a号楼", {"楼号在梦中多为数字之兆。"}},
        {34, "他说\"走\\吧\"", {"引号与反斜杠：\"\\。"}},
    };
}

// What the program shows of a row: its paragraphs, apart by an empty line.
inline std::string plainText(const Row& row) {
    std::string text;
    for (const std::string& p : row.paragraphs)
        text += (text.empty() ? "" : "\n\n") + p;
    return text;
}

inline std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// The rows stored as mkdb stores them: <p> paragraphs in GBK, enciphered with the key.
inline std::string writeFixture(const QString& path, const std::vector<Row>& rows,
                                const std::string& key = kDefaultArticleKey) {
    std::vector<mkdb::ArticleRow> stored;
    for (const Row& row : rows) {
        std::string html;
        for (const std::string& p : row.paragraphs)
            html += (html.empty() ? "" : "\r\n") + ("<p>" + escapeHtml(p) + "</p>");
        const std::string gbk = platform::ToAnsi(QString::fromStdString(html));
        stored.push_back({row.id, row.title, DesEncryptHex(gbk, key)});
    }
    const auto bytes = mkdb::writeArticleDatabase(stored, 7);
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path.toStdString();
}

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

inline Outcome
run(const QString& program, const QStringList& args,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace tooltest
