#include "ArticleStore.h"

#include <QFileInfo>

#include "Engine.h"
#include "ProgramDirectory.h"
#include "jet4.h"
#include "res.h"

namespace store {

QString DatabasePath() {
    return platform::ProgramDirectory() + "/data.mdb";
}

void ProvisionDatabase() {
    const QString path = DatabasePath();
    // A folder of that name is no file; a link counts as its target.
    if (!QFileInfo(path).isFile()) ExtractResourceToFile("data", "mdb", path);
}

void SetUpConnection(Connection& connection, Query& query) {
    connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                   DatabasePath() + ";Persist Security Info=False");
    RunStatement(query, kStartupListing);
    CheckArticleColumns(connection);
}

void CheckArticleColumns(const Connection& connection) {
    // The list and the viewer read the columns by position and as these kinds of value.
    const jet4::Table table = connection.Database().table("Article");
    const auto& c = table.columns();
    const bool integer =
        c.size() > 0 && (c[0].type == jet4::ColumnType::Long ||
                         c[0].type == jet4::ColumnType::Int || c[0].type == jet4::ColumnType::Byte);
    auto isText = [&](std::size_t i) {
        return c.size() > i &&
               (c[i].type == jet4::ColumnType::Text || c[i].type == jet4::ColumnType::Memo);
    };
    if (!integer || !isText(1) || !isText(2))
        throw DatabaseError("The table Article does not have the columns 编号, 标题 and 内容 as "
                            "a number and two texts");
}

void RunStatement(Query& query, const QString& sql) {
    query.Close();
    query.SQL_Clear();
    query.SQL_Add(sql);
    query.Open();
}

} // namespace store
