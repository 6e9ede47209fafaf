// The article database file: its place, provisioning from the carried copy, and the
// connection setup of the list.
#pragma once

#include <QString>

namespace store {

class Connection;
class Query;

inline const QString kStartupListing = QStringLiteral("Select * from Article");
inline const QString kFullListing =
    QStringLiteral("Select 编号,标题,内容 from Article order by 编号 desc");

QString DatabasePath();

// Writes data.mdb from the carried copy when no file of that name exists; an existing
// file is used unchanged.
void ProvisionDatabase();

// Points the connection at data.mdb and runs the start-up listing on the query.
void SetUpConnection(Connection& connection, Query& query);

// Raises unless Article's columns 0 to 2 hold a number and two texts.
void CheckArticleColumns(const Connection& connection);

// Closes the query, replaces its statement with one line and opens it.
void RunStatement(Query& query, const QString& sql);

} // namespace store
