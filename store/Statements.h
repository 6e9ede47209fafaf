// The statements the list query runs, and the cleaning of a search keyword.
#pragma once

#include <QString>

namespace store {

class Query;

inline const QString kStartupListing = QStringLiteral("Select * from Article");
inline const QString kFullListing =
    QStringLiteral("Select 编号,标题,内容 from Article order by 编号 desc");
inline const QString kTitleSearch =
    QStringLiteral("Select * from Article where 标题 like :keyword");

// Removes the filler phrases (梦见, 周公解梦, spaces ...) from a search keyword.
QString StripFillerPhrases(const QString& keyword);

// The title search's parameter: the cleaned keyword anywhere in a title.
QString SearchPattern(const QString& keyword);

// Closes the query, replaces its statement with one line and opens it.
void RunStatement(Query& query, const QString& sql);

// Runs the title search for the keyword; the keyword is bound, never part of the SQL.
void RunTitleSearch(Query& query, const QString& keyword);

} // namespace store
