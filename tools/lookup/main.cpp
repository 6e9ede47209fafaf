// orrindal-lookup KEYWORD...: prints the dream interpretations whose titles the window's
// search finds, as plain UTF-8 text. Reads the dictionary carried in this executable and
// writes no file.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <exception>

#include "jet4/jet4.h"
#include "platform/core/Resources.h"
#include "store/ArticleKey.h"
#include "store/ArticleText.h"
#include "store/Engine.h"
#include "store/Statements.h"
#include "tools/lookup/Lookup.h"

namespace {

constexpr const char* kVersionText = ORRINDAL_VERSION;

enum Exit { kFound = 0, kNone = 1, kUsage = 2 };

void write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void complain(const QString& message) {
    write(stderr, "orrindal-lookup: " + message + "\n");
}

const char* const kHelp = R"(用法：orrindal-lookup [选项] [--] 关键词...

在 Orrindal 的解梦词典里按标题查找，与窗口里的“搜索”相同：先去掉“梦见”“解梦”
“周公”等词和空格，再找标题中含有余下文字的条目。几个参数以空格连成一个关键词。
没有标题含有它时，改找关键词里含有的标题，长的在前，并在标准错误上说明。

只找到一条时显示标题和全文；找到几条时每行显示一个标题。

选项：
  -a, --all            显示每一条找到的全文
  -l, --list           只显示标题，每行一个
  -j, --json           以 JSON 数组输出：[{"id": 编号, "title": 标题, "text": 全文}]
  -x, --exact          只要标题与关键词（去掉套话后）完全相同的条目
      --database 文件  读这个 Access 数据库，而不是程序自带的词典
  -h, --help           显示本说明
  -V, --version        显示版本
  --                   其后的参数都是关键词，即使以“-”开头

退出码：0 找到，1 没有找到，2 用法错误或词典无法读取。
文章的密钥与窗口相同：orrindal.ini 的 [Viewer] ArticleKey，否则为词典自带的密钥。
)";

jet4::Database openDictionary(const std::optional<std::string>& file) {
    if (file) return jet4::Database::openFile(*file);
    QFile resource(platform::FindResource("DATA", "MDB"));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("the carried dictionary cannot be read");
    const QByteArray bytes = resource.readAll();
    return jet4::Database::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

QString articleBlock(const lookup::Article& article) {
    return article.title + "\n\n" + article.text + "\n";
}

int run(const lookup::Options& options) {
    store::Connection connection;
    store::Query query(&connection);
    try {
        connection.Attach(openDictionary(options.database));
        store::RunTitleSearch(query, options.keyword);
    } catch (const std::exception& error) {
        complain("无法读取词典：" + QString::fromUtf8(error.what()));
        return kUsage;
    }
    const QString cleaned = store::StripFillerPhrases(options.keyword);
    const std::string key = store::ArticleKeyString();

    std::vector<int> rows;
    for (int row = 0; row < query.RecordCount(); ++row)
        if (!options.exact || query.FieldAt(row, 1).text() == cleaned) rows.push_back(row);

    if (rows.empty() && !options.exact) {
        // The lookup's own second step: whole phrases hold the titles they are about.
        try {
            store::RunStatement(query, store::kStartupListing);
        } catch (const std::exception& error) {
            complain("无法读取词典：" + QString::fromUtf8(error.what()));
            return kUsage;
        }
        QStringList titles;
        for (int row = 0; row < query.RecordCount(); ++row)
            titles << query.FieldAt(row, 1).text();
        rows = lookup::TitlesInKeyword(options.keyword, cleaned, titles);
        if (!rows.empty()) {
            QStringList found;
            for (int row : rows)
                found << titles[row];
            complain("没有标题包含“" + cleaned + "”；相关的标题：" + found.join("、"));
        }
    }
    if (rows.empty()) {
        complain(options.exact ? "没有标题是“" + cleaned + "”的解梦"
                               : "没有找到与“" + cleaned + "”相关的解梦");
        return kNone;
    }

    std::vector<lookup::Article> articles;
    for (int row : rows) {
        lookup::Article article;
        bool ok = false;
        const qint64 id = query.FieldAt(row, 0).text().toLongLong(&ok);
        if (ok) article.id = id;
        article.title = query.FieldAt(row, 1).text();
        article.text =
            store::ArticlePlainText(store::ArticleBody(query.FieldAt(row, 2).text(), key));
        articles.push_back(std::move(article));
    }

    lookup::Output output = options.output;
    if (output == lookup::Output::Default)
        output = articles.size() == 1 ? lookup::Output::All : lookup::Output::List;
    QString text;
    switch (output) {
    case lookup::Output::Default:
    case lookup::Output::All:
        for (std::size_t i = 0; i < articles.size(); ++i)
            text += (i ? "\n" : "") + articleBlock(articles[i]);
        break;
    case lookup::Output::List:
        for (const auto& article : articles)
            text += article.title + "\n";
        if (options.output == lookup::Output::Default)
            complain(QString("找到 %1 条；加 --all 显示全文，或用 --exact 加完整标题查看一条")
                         .arg(articles.size()));
        break;
    case lookup::Output::Json: {
        QJsonArray array;
        for (const auto& article : articles)
            array.append(QJsonObject{
                {"id", article.id ? QJsonValue(static_cast<double>(*article.id)) : QJsonValue()},
                {"title", article.title},
                {"text", article.text},
            });
        text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        break;
    }
    }
    write(stdout, text);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain("无法写出结果");
        return kUsage;
    }
    return kFound;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    lookup::Options options;
    if (const auto error = lookup::ParseArguments(args, options)) {
        complain(error->message);
        complain("用 orrindal-lookup --help 查看用法");
        return kUsage;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kFound;
    }
    if (options.version) {
        std::printf("orrindal-lookup %s\n", kVersionText);
        return kFound;
    }
    return run(options);
}
