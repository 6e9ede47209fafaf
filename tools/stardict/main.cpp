// orrindal-stardict DATABASE FOLDER: writes the StarDict edition of the dictionary in
// DATABASE (read through the store and the cipher, so each article is what the window
// shows) as FOLDER/orrindal.{ifo,idx,syn,dict}. The build then compresses the .dict with
// dictzip.
#include <QString>
#include <cstdio>
#include <exception>

#include "jet4/jet4.h"
#include "store/ArticleKey.h"
#include "store/ArticleText.h"
#include "store/Engine.h"
#include "store/Statements.h"
#include "tools/stardict/StarDict.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orrindal-stardict DATABASE FOLDER\n");
        return 2;
    }
    try {
        store::Connection connection;
        store::Query query(&connection);
        connection.Attach(jet4::Database::openFile(argv[1]));
        store::RunStatement(query, store::kStartupListing);
        std::vector<stardict::Article> articles;
        for (int row = 0; row < query.RecordCount(); ++row) {
            // The carried database's own key: the builder's settings play no part.
            const QString body =
                store::ArticleBody(query.FieldAt(row, 2).text(), kDefaultArticleKey);
            articles.push_back({query.FieldAt(row, 1).text().toStdString(), body.toStdString(),
                                store::ArticlePlainText(body).toStdString()});
        }
        const auto entries = stardict::GroupArticles(articles);
        const std::string count = std::to_string(entries.size());
        stardict::Info info;
        info.bookname = "解梦词典（Orrindal " ORRINDAL_VERSION "，" + count + " 篇）";
        info.author = "Orrindal";
        info.description = "传统解梦词典，共 " + count +
                           " 篇解梦；由 Orrindal " ORRINDAL_VERSION
                           " 自带的词典生成，内容与程序窗口所示相同。";
        const stardict::Files files = stardict::Build(entries, info);
        stardict::Write(files, argv[2], "orrindal");
        std::printf("%u headwords, %u synonyms\n", files.wordCount, files.synWordCount);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orrindal-stardict: %s\n", error.what());
        return 1;
    }
    return 0;
}
