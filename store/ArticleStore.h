// The article database file: its place, provisioning from the carried copy, and the
// connection setup of the list.
#pragma once

#include <QString>

#include "store/Statements.h"

namespace store {

class Connection;
class Query;

// The database file's path; empty when no folder can hold it.
QString DatabasePath();

// Writes data.mdb from the carried copy when nothing is at its path; an existing file
// is used unchanged. Raises when something other than a file is there. First removes
// what killed starts left of their writing.
void ProvisionDatabase();

// The connection string of the database at the path.
QString ConnectionStringFor(const QString& databasePath);

// When data.mdb is there already, starts reading the start-up listing and the full
// listing of it ahead (StartReadAhead), for SetUpConnection and the first refresh.
void ReadListingsAhead();

// Points the connection at data.mdb and runs the start-up listing on the query.
void SetUpConnection(Connection& connection, Query& query);

// Raises unless Article's columns 0 to 2 hold a number and two texts.
void CheckArticleColumns(const Connection& connection);

} // namespace store
