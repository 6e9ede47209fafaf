// Files made by Access itself (../shared/fixtures/access2000, see its README), read as
// the README describes them. Skipped where the folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/jet4/TestSupport.h"
#include "tests/support/Skip.h"
#include "tools/mkdb/ArticleDatabase.h"

using namespace jet4test;

namespace {

// Reads database files made by Access with the jet4 reader and compares their tables, columns,
// rows and index entries with fixed expectations. A test opens its file with open() and turns rows
// into comparable strings with rowsOf(), or takes the raw bytes and follows an index with
// walkIndex(), whose entries end in a pointer to a row. catalogKeys() goes from such entries back
// to the catalog rows, so that a file written by mkdb can be compared with the Access files object
// by object. The tests share no state but the fixture folder, which they only read.
class AccessFixtures : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(JET4_FIXTURES))
            SKIP_UNLESS_CI("the Access-made fixtures are not here: " << JET4_FIXTURES);
    }
    static jet4::Database open(const char* name) {
        return jet4::Database::openFile(std::string(JET4_FIXTURES) + "/" + name);
    }
    // Gives one string per row in scan order, with the cells in column order and joined by bars. A
    // null cell becomes the word NULL, so a text cell holding that word would look the same here.
    static std::vector<std::string> rowsOf(const jet4::Table& table) {
        std::vector<std::string> rows;
        const auto& columns = table.columns();
        table.scan([&](const jet4::RowView& r) {
            std::string line;
            for (std::size_t i = 0; i < r.size(); ++i) {
                line += i ? "|" : "";
                const auto v = r.value(i);
                line += v.isNull() ? "NULL" : jet4::formatValue(columns[i], v);
            }
            rows.push_back(line);
        });
        return rows;
    }
};

// The key of every entry of the catalog's index ParentIdName, without its row pointer,
// by the (ParentId, Name) of the row it points at.
std::map<std::pair<std::int64_t, std::string>, std::string> catalogKeys(const Bytes& file) {
    const auto db = jet4::Database::fromBytes(file);
    const auto catalog = db.table("MSysObjects");
    const auto& columns = catalog.columns();
    // The result is used as the cell number for RowView::value(), so both names asked for below
    // must be columns of MSysObjects.
    const auto position = [&](const char* name) {
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const jet4::Column& c) { return c.name == name; });
        return static_cast<std::size_t>(it - columns.begin());
    };
    const auto& indexes = catalog.indexes();
    const auto index = std::find_if(indexes.begin(), indexes.end(), [](const jet4::IndexInfo& i) {
        return i.name == "ParentIdName";
    });
    // An ASSERT cannot be used in a function that returns a value, and EXPECT lets the code run
    // on. The return below therefore keeps index from being dereferenced when it is end().
    EXPECT_NE(index, indexes.end());
    std::map<std::pair<std::int64_t, std::string>, std::string> keys;
    if (index == indexes.end()) return keys;
    for (const auto& entry : walkIndex(file, index->rootPage, catalog.definitionPage()).entries) {
        // The last four bytes of an entry are a big-endian row pointer, with the page in the upper
        // 24 bits and the row number in the low 8. For example, 00 00 2A 03 is row 3 of page 42.
        const std::uint32_t pointer = be32(entry, entry.size() - 4);
        catalog.readRow(pointer >> 8, pointer & 0xFF, [&](const jet4::RowView& r) {
            std::string hex;
            // The pointer is left out because the same object lies on different pages in different
            // files; only the key bytes before it can be compared.
            for (auto it = entry.begin(); it != entry.end() - 4; ++it) {
                // Room for two hex digits, the space and the terminating null.
                char two[4];
                std::snprintf(two, sizeof two, "%02X ", *it);
                hex += two;
            }
            keys[{r.value(position("ParentId")).integer, r.value(position("Name")).text}] = hex;
        });
    }
    return keys;
}

} // namespace

// Access looks names up through this index, so our keys must be its bytes. The fixtures
// are of sort order 1033; our catalog is of 2052, which Access keys the same way.
TEST_F(AccessFixtures, CatalogNamesAreKeyedAsAccessKeysThem) {
    const auto ours = catalogKeys(mkdb::writeArticleDatabase(boundaryRows(), 1));
    // These are the 17 objects the fixtures must also hold, plus Article, so the count ties in
    // with the two checks at the end.
    ASSERT_EQ(ours.size(), 18u);
    std::set<std::string> compared;
    for (const auto& entry : std::filesystem::directory_iterator(JET4_FIXTURES)) {
        if (entry.path().extension() != ".mdb") continue;
        for (const auto& [object, key] : catalogKeys(readFile(entry.path()))) {
            // The lookup takes parent id and name together, so an object of the same name under
            // another parent is not compared.
            const auto it = ours.find(object);
            if (it == ours.end()) continue;
            EXPECT_EQ(it->second, key) << object.second << " in " << entry.path().filename();
            // A set, since the same system object turns up in several fixtures and must count
            // once.
            compared.insert(object.second);
        }
    }
    // Every row of ours but Article has its counterpart in the fixtures.
    EXPECT_EQ(compared.size(), 17u);
    EXPECT_FALSE(compared.count("Article"));
}

TEST_F(AccessFixtures, EveryTypeOfTable1AndTheEmptyTables) {
    const auto db = open("jackcess-testV2000.mdb");
    EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    EXPECT_EQ(db.codePage(), 1252);
    // Only the low 16 bits are compared; whatever the upper half holds does not matter here.
    EXPECT_EQ(db.sortOrder() & 0xFFFF, 1033u);
    const auto t1 = db.table("Table1");
    std::vector<jet4::ColumnType> types;
    for (const auto& c : t1.columns())
        types.push_back(c.type);
    using T = jet4::ColumnType;
    EXPECT_EQ(types, (std::vector<T>{T::Text, T::Text, T::Byte, T::Int, T::Long, T::Double,
                                     T::DateTime, T::Money, T::Boolean}));
    EXPECT_EQ(rowsOf(t1),
              (std::vector<std::string>{
                  "abcdefg|hijklmnop|2|222|333333333|444.555|1974-09-21 00:00:00|3.5000|1",
                  "a|b|0|0|0|0|1981-12-12 00:00:00|0.0000|0"}));
    // A primary key on a text column and a second text index.
    const auto& ix = t1.indexes();
    ASSERT_EQ(ix.size(), 2u);
    const auto primary =
        std::count_if(ix.begin(), ix.end(), [](const auto& i) { return i.primaryKey; });
    EXPECT_EQ(primary, 1);
    // The first column of an index is a position in the table's column list, and at() throws if an
    // index has no columns.
    for (const auto& i : ix)
        EXPECT_EQ(t1.columns()[static_cast<std::size_t>(i.columns.at(0))].type, T::Text) << i.name;

    const auto t2 = db.table("Table2");
    EXPECT_EQ(t2.columns().size(), 89u);
    for (const auto& c : t2.columns())
        EXPECT_EQ(c.type, T::Text);
    for (const char* name : {"Table2", "Table3", "Table4"})
        EXPECT_TRUE(rowsOf(db.table(name)).empty()) << name;
}

TEST_F(AccessFixtures, SeventyFourColumnsWithMemosAndOneNonAsciiValue) {
    const auto db = open("jackcess-test2V2000.mdb");
    const auto t = db.table("MSP_PROJECTS");
    EXPECT_EQ(t.columns().size(), 74u);
    EXPECT_GE(std::count_if(t.columns().begin(), t.columns().end(),
                            [](const auto& c) { return c.type == jet4::ColumnType::Memo; }),
              2);
    std::size_t rows = 0, nonAscii = 0;
    t.scan([&](const jet4::RowView& r) {
        ++rows;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const auto v = r.value(i);
            if (v.kind == jet4::Value::Kind::Text)
                nonAscii += std::any_of(v.text.begin(), v.text.end(), [](char c) {
                    return static_cast<unsigned char>(c) >= 0x80;
                });
        }
    });
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(nonAscii, 1u);
}

// Access's own index tree: a node page, prefix-compressed leaves and descending keys.
TEST_F(AccessFixtures, IndexTreesBuiltByAccess) {
    const auto db = open("jackcess-compIndexTestV2000.mdb");
    const auto t = db.table("Table1");
    const auto bytes = readFile(std::string(JET4_FIXTURES) + "/jackcess-compIndexTestV2000.mdb");
    std::vector<std::uint32_t> live;
    // Packed like the pointer at the end of an index entry, so the two lists can be compared
    // directly: page 5, row 3 gives 0x503.
    t.scan([&](const jet4::RowView& r) { live.push_back(r.page() << 8 | r.rowNumber()); });
    ASSERT_EQ(live.size(), 512u);
    std::sort(live.begin(), live.end());
    int deepest = 0;
    bool descending = false, prefixed = false;
    for (const auto& ix : t.indexes()) {
        const auto walk = walkIndex(bytes, ix.rootPage, t.definitionPage());
        deepest = std::max(deepest, walk.levels);
        descending = descending || std::count(ix.ascending.begin(), ix.ascending.end(), false);
        // Entries compare byte by byte, and this must hold for descending columns too: the
        // direction is in the key bytes, not in the order of the entries.
        EXPECT_TRUE(std::is_sorted(walk.entries.begin(), walk.entries.end())) << ix.name;
        std::vector<std::uint32_t> pointed;
        for (const auto& e : walk.entries)
            pointed.push_back(be32(e, e.size() - 4));
        // The index lists rows by key and the scan by place, so both lists are sorted first. Being
        // equal then rules out a missing row, a row named twice and a pointer to a deleted row.
        std::sort(pointed.begin(), pointed.end());
        EXPECT_EQ(pointed, live) << "index " << ix.name << " names every row once";
        // This looks at every page after the first, not just those of this index, so it shows that
        // the file has such a page but not which index owns it.
        for (std::uint32_t page = 1; page < bytes.size() / kPage; ++page)
            prefixed =
                prefixed || (bytes[page * kPage] == 0x04 && u16(bytes, page * kPage + 0x18) > 0);
    }
    // At least one index must have a node level above its leaves; otherwise the walk would never
    // have gone down from a root.
    EXPECT_GE(deepest, 2);
    EXPECT_TRUE(descending);
    EXPECT_TRUE(prefixed);
}

TEST_F(AccessFixtures, OverflowRowsReadAsJackcessReadsThem) {
    const auto db = open("jackcess-overflowTestV2000.mdb");
    const auto t = db.table("Table1");
    std::vector<std::string> names;
    for (const auto& c : t.columns())
        names.push_back(c.name);
    // There is no data2, so the rows below have nine cells, in the order of this list.
    EXPECT_EQ(names, (std::vector<std::string>{"data1", "data3", "data4", "data5", "data6", "data7",
                                               "data8", "data9", "data10"}));
    // The block in the fixtures' README, in scan order.
    const std::vector<std::string> readme = {
        "row1col1|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
        "row2col1|row2col3|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
        "NULL|row3col3|NULL|NULL|NULL|NULL|NULL|row3col9|NULL",
        "row4col1|row4col2|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
        "NULL|row5col2|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
        "NULL|row6col2|row6col3|NULL|NULL|NULL|NULL|NULL|NULL",
        "row7col1|NULL|NULL|NULL|NULL|row7col7|NULL|NULL|NULL",
    };
    EXPECT_EQ(rowsOf(t), readme);
}

TEST_F(AccessFixtures, DeletedSlotsAreSkipped) {
    // The whole list is compared, so a deleted row that the scan still handed out would fail the
    // test as surely as a lost one.
    EXPECT_EQ(rowsOf(open("jackcess-delTestV2000.mdb").table("Table")),
              (std::vector<std::string>{"z|y", "v|u"}));
}

TEST_F(AccessFixtures, NumericColumns) {
    // The Database is a temporary that ends with this statement, so the test relies on the Table
    // keeping what it needs to read its rows.
    const auto t = open("jackcess-fixedNumericTestV2000.mdb").table("test");
    ASSERT_EQ(t.columns().size(), 7u);
    EXPECT_EQ(t.columns()[0].type, jet4::ColumnType::Memo);
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(t.columns()[i].type, jet4::ColumnType::Numeric);
        EXPECT_EQ(t.columns()[i].precision, 18);
    }
    EXPECT_EQ(rowsOf(t), std::vector<std::string>{"some data|1|0|0|4|-1|1"});
}

TEST_F(AccessFixtures, EveryTableOfEveryFileReadsThrough) {
    for (const auto& entry : std::filesystem::directory_iterator(JET4_FIXTURES)) {
        if (entry.path().extension() != ".mdb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // The count must be above zero, so a file that opens without an error but yields nothing
        // fails as well.
        EXPECT_GT(readEverything(jet4::Database::openFile(entry.path().string())), 0u);
    }
}
