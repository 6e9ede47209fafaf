// The system catalog of a new Access 2000 database: MSysObjects with a row per object,
// MSysACEs with their rights, the empty MSysQueries and MSysRelationships, laid out as
// the engine lays them out; and the whole file around a set of user tables.
#include "jet4/catalog.h"
#include "jet4/writer.h"

namespace jet4::detail {

namespace {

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

std::vector<CatalogObject> catalogObjects(const std::vector<TableLayout>& userTables) {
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

TableLayout msysObjects(const std::vector<CatalogObject>& objects) {
    TableLayout t;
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

TableLayout msysAces(const std::vector<CatalogObject>& objects) {
    TableLayout t;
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

TableLayout msysQueries() {
    TableLayout t;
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

TableLayout msysRelationships() {
    TableLayout t;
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

} // namespace

std::vector<std::uint8_t> writeDatabase(std::vector<TableLayout> userTables, std::uint64_t seed) {
    FileLayout layout;
    layout.codePage = 936;
    layout.sortLcid = 2052;
    layout.creationDate = kCreationDate;
    // splitmix64 of the seed: the one header field that differs from file to file.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    layout.headerStamp = static_cast<std::uint16_t>(z ^ (z >> 31));

    const auto objects = catalogObjects(userTables);
    PageGroup system;
    system.tables = {msysObjects(objects), msysAces(objects), msysQueries(), msysRelationships()};
    PageGroup user;
    user.tables = std::move(userTables);
    layout.groups = {std::move(system), std::move(user)};
    return writeFile(layout);
}

} // namespace jet4::detail
