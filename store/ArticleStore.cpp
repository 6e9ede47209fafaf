#include "store/ArticleStore.h"

#include "jet4/jet4.h"
#include "platform/core/Files.h"
#include "platform/core/ProgramDirectory.h"
#include "store/Engine.h"
#include "store/res.h"

namespace store {

QString DatabasePath() {
    const QString folder = platform::ProgramDirectory();
    return folder.isEmpty() ? QString() : folder + "/data.mdb";
}

void ProvisionDatabase() {
    const QString path = DatabasePath();
    if (path.isEmpty()) throw DatabaseError("No folder can hold the database file");
    // A start killed while writing the file leaves its temporary, as large as the file:
    // on a small disk the next write would not fit.
    platform::RemoveStaleTemporaries(path);
    // A link counts as its target. Anything else at the path (a folder, a FIFO, a
    // device, a dangling link) is no database: the start fails and the recovery
    // removes it.
    if (platform::IsRegularFile(path)) return;
    if (platform::PathIsTaken(path))
        throw DatabaseError(path.toStdString() + " is not a regular file");
    ExtractResourceToFile("data", "mdb", path);
}

// The path travels in an ADO-style connection string, as the window's connection takes it,
// and Connection::Open parses it back out: quoting keeps folder names with ';' or '=' whole.
QString ConnectionStringFor(const QString& databasePath) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuoteConnectionValue(databasePath) +
           ";Persist Security Info=False";
}

void ReadListingsAhead() {
    const QString path = DatabasePath();
    if (!path.isEmpty() && platform::IsRegularFile(path))
        StartReadAhead(path, {kStartupListing, kFullListing});
}

void SetUpConnection(Connection& connection, Query& query) {
    // The path goes in quoted and the connection parses it back out: the connection
    // string is the connection's one description, as the window's ADO connection has it,
    // and the quoting keeps a path with a semicolon or quotes whole.
    connection.SetConnectionString(ConnectionStringFor(DatabasePath()));
    RunStatement(query, kStartupListing);
    CheckArticleColumns(connection);
}

void CheckArticleColumns(const Connection& connection) {
    // The list and the viewer read the columns by position and as these kinds of value.
    const jet4::Table table = connection.Database().table("Article");
    const auto& c = table.columns();
    const bool integer =
        !c.empty() && (c[0].type == jet4::ColumnType::Long || c[0].type == jet4::ColumnType::Int ||
                       c[0].type == jet4::ColumnType::Byte);
    auto isText = [&](std::size_t i) {
        return c.size() > i &&
               (c[i].type == jet4::ColumnType::Text || c[i].type == jet4::ColumnType::Memo);
    };
    if (!integer || !isText(1) || !isText(2))
        throw DatabaseError("The table Article does not have the columns 编号, 标题 and 内容 as "
                            "a number and two texts");
}

} // namespace store
