#include "store/Statements.h"

#include "store/Engine.h"

namespace store {

QString StripFillerPhrases(const QString& keyword) {
    // Longer phrases first: each is removed in one left-to-right pass. mkdb --check
    // refuses titles holding any of them but the space, since such a title is not found
    // by typing it: tools/mkdb/ArticleCheck.h keeps a copy, keep the two in step.
    static const QString phrases[] = {"梦见了", "梦见吃", "梦见被", "周公解梦", "周公", "解梦",
                                      "做梦",   "梦见",   "梦到",   "解释",     " "};
    QString text = keyword;
    for (const QString& phrase : phrases)
        text.replace(phrase, QString());
    return text;
}

QString SearchPattern(const QString& keyword) {
    return "%" + StripFillerPhrases(keyword) + "%";
}

void RunStatement(Query& query, const QString& sql) {
    query.Close();
    query.SQL_Clear();
    query.SQL_Add(sql);
    query.Open();
}

void RunTitleSearch(Query& query, const QString& keyword) {
    query.Close();
    query.SQL_Clear();
    query.SQL_Add(kTitleSearch);
    query.SetParameter("keyword", SearchPattern(keyword));
    query.Open();
}

} // namespace store
