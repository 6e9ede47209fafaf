// The carried database: the table Article and the system catalog around it, laid out
// as the engine lays out a new Access 2000 file.
#include <algorithm>
#include <set>

#include "internal.h"
#include "writer.h"

namespace jet4 {

using namespace detail;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 2013-11-19 12:00, as days since 1899-12-30. A fixed date keeps the output a function
// of the rows and the seed alone.
constexpr double kCreationDate = 41597.5;
// The engine's default "Admin" user, owner of every object.
const Bytes kAdminSid = {0xA6, 0x33};
constexpr std::int64_t kFullAccess = 0xFFFFF;

constexpr std::int64_t kTablesId = 0x0F000001;
constexpr std::int64_t kDatabasesId = 0x0F000002;
constexpr std::int64_t kRelationshipsId = 0x0F000003;
constexpr std::int64_t kRootId = 0x0F000000;
constexpr std::int64_t kMSysDbId = 0x10000000;
constexpr std::int64_t kSystemFlag = INT32_MIN; // 0x80000000

std::u16string u(std::string_view utf8) {
    return utf8ToUtf16(utf8);
}

ColumnSpec column(std::string_view name, ColumnType type, int length = 0) {
    ColumnSpec c;
    c.name = u(name);
    c.type = type;
    c.length = length;
    c.compressed = type == ColumnType::Text || type == ColumnType::Memo;
    return c;
}

ColumnSpec systemColumn(std::string_view name, ColumnType type, int length = 0) {
    ColumnSpec c = column(name, type, length);
    c.system = true;
    return c;
}

IndexSpec index(std::string_view name, std::vector<int> columns, std::uint8_t flags,
                bool primary = false) {
    return {u(name), std::move(columns), flags, primary};
}

// Property blocks ("MR2"): a list of names, then one block per object or column with
// its values, each naming its property by position in the list.
struct Property {
    std::u16string name;
    std::uint8_t flag; // 0x01: a DDL property
    ColumnType type;
    Bytes data;
};
struct PropertyBlock {
    std::uint16_t kind; // 0 the object itself, 1 a column
    std::u16string name;
    std::vector<Property> values;
};

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putName(Bytes& b, const std::u16string& name) {
    put16(b, static_cast<std::uint16_t>(name.size() * 2));
    for (char16_t c : name)
        put16(b, c);
}
Bytes ucs2(std::string_view utf8) {
    Bytes b;
    for (char16_t c : u(utf8))
        put16(b, c);
    return b;
}

Bytes propertyBlob(const std::vector<PropertyBlock>& blocks) {
    std::vector<std::u16string> names;
    for (const auto& block : blocks)
        for (const auto& p : block.values)
            if (std::find(names.begin(), names.end(), p.name) == names.end())
                names.push_back(p.name);
    Bytes out = {'M', 'R', '2', 0};
    const auto chunk = [&](std::uint16_t type, const Bytes& body) {
        put32(out, static_cast<std::uint32_t>(body.size() + 6));
        put16(out, type);
        out.insert(out.end(), body.begin(), body.end());
    };
    Bytes list;
    for (const auto& name : names)
        putName(list, name);
    chunk(0x80, list);
    for (const auto& block : blocks) {
        Bytes body;
        put32(body, static_cast<std::uint32_t>(4 + 2 + block.name.size() * 2));
        putName(body, block.name);
        for (const auto& p : block.values) {
            put16(body, static_cast<std::uint16_t>(8 + p.data.size()));
            body.push_back(p.flag);
            body.push_back(static_cast<std::uint8_t>(p.type));
            put16(body, static_cast<std::uint16_t>(std::find(names.begin(), names.end(), p.name) -
                                                   names.begin()));
            put16(body, static_cast<std::uint16_t>(p.data.size()));
            body.insert(body.end(), p.data.begin(), p.data.end());
        }
        chunk(block.kind, body);
    }
    return out;
}

Property boolean(std::string_view name, bool value) {
    return {u(name), 0x00, ColumnType::Boolean, {static_cast<std::uint8_t>(value ? 1 : 0)}};
}

// Random new values come from the default value GenUniqueID() on the Long field.
Bytes articleProperties() {
    return propertyBlob({
        {0, u"", {}},
        {1, u("编号"), {{u"DefaultValue", 0x01, ColumnType::Memo, ucs2("GenUniqueID()")}}},
        {1, u("标题"), {boolean("Required", false), boolean("AllowZeroLength", true)}},
        {1, u("内容"), {boolean("Required", false), boolean("AllowZeroLength", false)}},
    });
}

Bytes databaseProperties() {
    return propertyBlob({{0, u"", {{u"AccessVersion", 0x00, ColumnType::Text, ucs2("08.50")}}}});
}

struct CatalogObject {
    Cell id;
    std::int64_t parent;
    std::string name;
    std::int64_t type;
    std::int64_t flags;
    Bytes properties;
    bool container() const { return type == 3; }
};

std::vector<CatalogObject> catalogObjects(const std::vector<TableSpec>& userTables) {
    const auto fixed = [](std::int64_t id) { return Cell::of(id); };
    const auto table = [](const char* name) { return Cell::pageOf(name); };
    const auto negative = [](std::uint32_t id) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(id));
    };
    std::vector<CatalogObject> objects = {
        {fixed(kTablesId), kRootId, "Tables", 3, kSystemFlag, {}},
        {fixed(kDatabasesId), kRootId, "Databases", 3, kSystemFlag, {}},
        {fixed(kRelationshipsId), kRootId, "Relationships", 3, kSystemFlag, {}},
        {fixed(kMSysDbId), kDatabasesId, "MSysDb", 2, kSystemFlag, databaseProperties()},
        {table("MSysObjects"), kTablesId, "MSysObjects", 1, kSystemFlag, {}},
        {table("MSysACEs"), kTablesId, "MSysACEs", 1, kSystemFlag, {}},
        {table("MSysQueries"), kTablesId, "MSysQueries", 1, kSystemFlag, {}},
        {table("MSysRelationships"), kTablesId, "MSysRelationships", 1, kSystemFlag, {}},
    };
    const char* const containers[] = {"DataAccessPages", "Forms",   "Modules",
                                      "Reports",         "Scripts", "SysRel"};
    std::uint32_t next = 0x80000000u;
    for (const char* name : containers)
        objects.push_back({fixed(negative(next++)), kRootId, name, 3, 0, {}});
    for (const char* name : {"AccessLayout", "SummaryInfo", "UserDefined"})
        objects.push_back({fixed(negative(next++)),
                           kDatabasesId,
                           name,
                           static_cast<std::int16_t>(0x800B),
                           0,
                           {}});
    for (const auto& user : userTables)
        objects.push_back({table(user.name.c_str()), kTablesId, user.name, 1, 0, user.properties});
    return objects;
}

TableSpec msysObjects(const std::vector<CatalogObject>& objects) {
    TableSpec t;
    t.name = "MSysObjects";
    t.system = true;
    t.columns = {
        systemColumn("Id", ColumnType::Long),
        systemColumn("ParentId", ColumnType::Long),
        systemColumn("Name", ColumnType::Text, 510),
        systemColumn("Type", ColumnType::Int),
        systemColumn("DateCreate", ColumnType::DateTime),
        systemColumn("DateUpdate", ColumnType::DateTime),
        systemColumn("Owner", ColumnType::Binary, 255),
        systemColumn("Flags", ColumnType::Long),
        systemColumn("Database", ColumnType::Memo),
        systemColumn("Connect", ColumnType::Memo),
        systemColumn("ForeignName", ColumnType::Text, 510),
        systemColumn("RmtInfoShort", ColumnType::Binary, 255),
        systemColumn("RmtInfoLong", ColumnType::OLE),
        systemColumn("Lv", ColumnType::OLE),
        systemColumn("LvProp", ColumnType::OLE),
        systemColumn("LvModule", ColumnType::OLE),
        systemColumn("LvExtra", ColumnType::OLE),
    };
    t.columns[6].sid = true;
    t.indexes = {index("Id", {0}, 0x89, true), index("ParentIdName", {1, 2}, 0x81)};
    for (const auto& o : objects) {
        std::vector<Cell> row(t.columns.size());
        row[0] = o.id;
        row[1] = Cell::of(o.parent);
        row[2] = Cell::ofText(u(o.name));
        row[3] = Cell::of(o.type);
        row[4] = Cell::ofReal(kCreationDate);
        row[5] = Cell::ofReal(kCreationDate);
        row[6] = Cell::ofBytes(kAdminSid);
        row[7] = Cell::of(o.flags);
        if (!o.properties.empty()) row[14] = Cell::ofBytes(o.properties);
        t.rows.push_back(std::move(row));
    }
    return t;
}

TableSpec msysAces(const std::vector<CatalogObject>& objects) {
    TableSpec t;
    t.name = "MSysACEs";
    t.system = true;
    t.columns = {
        systemColumn("ACM", ColumnType::Long),
        systemColumn("FInheritable", ColumnType::Boolean),
        systemColumn("ObjectId", ColumnType::Long),
        systemColumn("SID", ColumnType::Binary, 255),
    };
    t.columns[3].sid = true;
    t.indexes = {index("ObjectId", {2}, 0x80)};
    // Full rights for the owner on every object; a container also passes them on to
    // the objects created in it.
    for (const auto& o : objects)
        for (bool inheritable : {false, true}) {
            if (inheritable && !o.container()) continue;
            t.rows.push_back({Cell::of(kFullAccess), Cell::of(inheritable ? 1 : 0), o.id,
                              Cell::ofBytes(kAdminSid)});
        }
    return t;
}

TableSpec msysQueries() {
    TableSpec t;
    t.name = "MSysQueries";
    t.system = true;
    t.columns = {
        systemColumn("Attribute", ColumnType::Byte), systemColumn("Expression", ColumnType::Memo),
        systemColumn("Flag", ColumnType::Int),       systemColumn("LvExtra", ColumnType::OLE),
        systemColumn("Name1", ColumnType::Memo),     systemColumn("Name2", ColumnType::Memo),
        systemColumn("ObjectId", ColumnType::Long),  systemColumn("Order", ColumnType::Binary, 255),
    };
    t.indexes = {index("ObjectIdAttribute", {6, 0}, 0x80)};
    return t;
}

TableSpec msysRelationships() {
    TableSpec t;
    t.name = "MSysRelationships";
    t.system = true;
    t.columns = {
        systemColumn("ccolumn", ColumnType::Long),
        systemColumn("grbit", ColumnType::Long),
        systemColumn("icolumn", ColumnType::Long),
        systemColumn("szColumn", ColumnType::Text, 510),
        systemColumn("szObject", ColumnType::Text, 510),
        systemColumn("szReferencedColumn", ColumnType::Text, 510),
        systemColumn("szReferencedObject", ColumnType::Text, 510),
        systemColumn("szRelationship", ColumnType::Text, 510),
    };
    t.indexes = {index("szObject", {4}, 0x80), index("szReferencedObject", {6}, 0x80)};
    return t;
}

TableSpec articleTable(const std::vector<ArticleRow>& rows) {
    TableSpec t;
    t.name = "Article";
    t.referenceOwnedMap = true;
    ColumnSpec id = column("编号", ColumnType::Long);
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
            if (title.size() > 50)
                fail(where + ": the title has " + std::to_string(title.size()) +
                     " characters, more than 50");
            row[1] = Cell::ofText(std::move(title));
        }
        if (r.body) {
            if (r.body->empty()) fail(where + ": the body is empty; a body is NULL or has text");
            row[2] = Cell::ofText(utf8ToUtf16(*r.body));
        }
        largest = any ? std::max(largest, r.id) : r.id;
        any = true;
        t.rows.push_back(std::move(row));
    }
    t.autoNumber = static_cast<std::uint32_t>(largest);
    t.properties = articleProperties();
    return t;
}

} // namespace

namespace detail {

std::vector<std::uint8_t> writeDatabase(std::vector<TableSpec> userTables, std::uint64_t seed) {
    FileSpec spec;
    spec.codePage = 936;
    spec.sortLcid = 2052;
    spec.creationDate = kCreationDate;
    // splitmix64 of the seed: the one header field that differs from file to file.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    spec.headerStamp = static_cast<std::uint16_t>(z ^ (z >> 31));

    const auto objects = catalogObjects(userTables);
    GroupSpec system;
    system.tables = {msysObjects(objects), msysAces(objects), msysQueries(), msysRelationships()};
    GroupSpec user;
    user.tables = std::move(userTables);
    spec.groups = {std::move(system), std::move(user)};
    return writeFile(spec);
}

} // namespace detail

std::vector<std::uint8_t> writeArticleDatabase(const std::vector<ArticleRow>& rows,
                                               std::uint64_t seed) {
    return writeDatabase({articleTable(rows)}, seed);
}

} // namespace jet4
