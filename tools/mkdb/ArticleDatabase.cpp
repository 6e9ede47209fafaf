/*
 * Turns article rows into the layout of a single table and has jet4 write it out as the bytes of a
 * database file. articleTable validates while it copies, so a bad row ends the build before
 * writeDatabase runs. The cells of a row stand in the order of the table's columns: id, title,
 * body.
 */
#include "tools/mkdb/ArticleDatabase.h"

#include <algorithm>
#include <set>

#include "jet4/catalog.h"
#include "jet4/writer.h"

namespace mkdb {

using namespace jet4;
using namespace jet4::detail;

namespace {

// The body's AllowZeroLength is false, in keeping with articleTable, which refuses an empty body
// but accepts a missing one.
Bytes articleProperties() {
    return propertyBlob({
        {0, u"", {}},
        {1, u("编号"), {{u"DefaultValue", 0x01, ColumnType::Memo, ucs2("GenUniqueID()")}}},
        {1, u("标题"), {boolean("Required", false), boolean("AllowZeroLength", true)}},
        {1, u("内容"), {boolean("Required", false), boolean("AllowZeroLength", false)}},
    });
}

TableLayout articleTable(const std::vector<ArticleRow>& rows) {
    TableLayout t;
    t.name = "Article";
    t.referenceOwnedMap = true;
    ColumnDef id = column("编号", ColumnType::Long);
    id.autoLong = true;
    t.columns = {id, column("标题", ColumnType::Text, 100), column("内容", ColumnType::Memo)};
    t.indexes = {index("ID", {0}, 0x81)};
    std::set<std::int32_t> ids;
    bool any = false;
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ArticleRow& r = rows[i];
        const std::string where =
            "article " + std::to_string(i) + " (id " + std::to_string(r.id) + ")";
        if (!ids.insert(r.id).second) fail(where + ": the id is used twice");
        std::vector<Cell> row(3);
        row[0] = Cell::of(r.id);
        if (r.title) {
            std::u16string title = utf8ToUtf16(*r.title);
            // Counted in UTF-16 units, so a character beyond U+FFFF takes two of the 50.
            if (title.size() > 50)
                fail(where + ": the title has " + std::to_string(title.size()) +
                     " characters, more than 50");
            row[1] = Cell::ofText(std::move(title));
        }
        if (r.body) {
            if (r.body->empty()) fail(where + ": the body is empty; a body is NULL or has text");
            row[2] = Cell::ofText(utf8ToUtf16(*r.body));
        }
        // Ids may be negative, so the first row sets the starting value: ids -7 and -3 give -3,
        // where a start from 0 would give 0.
        largest = any ? std::max(largest, r.id) : r.id;
        any = true;
        t.rows.push_back(std::move(row));
    }
    t.autoNumber = static_cast<std::uint32_t>(largest);
    t.properties = articleProperties();
    return t;
}

} // namespace

std::vector<std::uint8_t> writeArticleDatabase(const std::vector<ArticleRow>& rows,
                                               std::uint64_t seed) {
    return writeDatabase({articleTable(rows)}, seed);
}

} // namespace mkdb
