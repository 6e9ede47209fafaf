// Write-then-read round trips of the Article database, and the layout of what the
// writer produces, checked from the raw bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <unistd.h>

#include "tests/jet4/TestSupport.h"
#include "tests/jet4/TypeTable.h"
#include "tools/mkdb/ArticleDatabase.h"

using namespace jet4test;

namespace {

// Ids are drawn from the whole 32-bit range, so about half are negative. A title joins 1 to 6
// random pieces, and the size passed for the body runs from 32 to 1936 in steps of 16. The
// generator is seeded by the caller, so a failing case can be run again with the same seed.
std::vector<mkdb::ArticleRow> randomRows(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::set<std::int32_t> ids;
    std::vector<mkdb::ArticleRow> rows;
    while (rows.size() < n) {
        const auto id = static_cast<std::int32_t>(random());
        // A repeated id is dropped and the loop draws again, because the writer refuses a table
        // with two equal ids. The loop condition counts accepted rows, so exactly n come back.
        if (!ids.insert(id).second) continue;
        std::string title;
        for (unsigned k = 0, len = 1 + random() % 6; k < len; ++k)
            title += std::vector<std::string>{"梦", "蛇", "水", "火", "a", "Z"}[random() % 6];
        rows.push_back({id, title, hexDigits(16 * (2 + random() % 120), random())});
    }
    return rows;
}

jet4::Database reopen(const std::vector<std::uint8_t>& bytes) {
    return jet4::Database::fromBytes(bytes);
}

} // namespace

TEST(RoundTrip, BoundaryRowsReadBackAsWritten) {
    const auto rows = boundaryRows();
    const auto db = reopen(mkdb::writeArticleDatabase(rows, 1));
    EXPECT_EQ(readArticles(db), expected(rows));
    // isNull tells NULL from zero-length text, and appendText agrees with value().
    std::vector<std::pair<bool, std::string>> titles;
    // The text stays empty both for NULL and for zero-length text, so the flag returned by
    // appendText is kept beside it.
    db.table("Article").scan([&](const jet4::RowView& r) {
        std::string text;
        const bool present = r.appendText(1, text);
        EXPECT_EQ(present, !r.isNull(1));
        titles.emplace_back(present, text);
    });
    ASSERT_EQ(titles.size(), rows.size());
    // Row 0 has a NULL title and row 1 a zero-length one. These two indexes depend on the order of
    // boundaryRows.
    EXPECT_FALSE(titles[0].first);
    EXPECT_TRUE(titles[1].first);
    EXPECT_EQ(titles[1].second, "");
}

TEST(RoundTrip, FilesOfZeroOneAndThreeThousandRows) {
    for (const std::size_t n : {0u, 1u, 3000u}) {
        SCOPED_TRACE(n);
        // The seed follows from n (11, 12 and 3011), so each size gets its own repeatable rows.
        const auto rows = randomRows(n, static_cast<unsigned>(n) + 11);
        const auto db = reopen(mkdb::writeArticleDatabase(rows, 5));
        EXPECT_EQ(db.tableNames(), std::vector<std::string>{"Article"});
        EXPECT_EQ(readArticles(db), expected(rows));
        EXPECT_EQ(db.table("Article").storedRowCount(), n);
    }
}

TEST(RoundTrip, FilesReadFromDiskOfEverySize) {
    // From less than one block of the page cache to many more blocks than it keeps.
    const auto dir =
        std::filesystem::temp_directory_path() / ("jet4-roundtrip-" + std::to_string(::getpid()));
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::filesystem::create_directories(dir);
    for (const std::size_t n : {0u, 1500u, 3000u, 6000u}) {
        const auto rows = randomRows(n, static_cast<unsigned>(n) + 3);
        const auto bytes = mkdb::writeArticleDatabase(rows, 5);
        SCOPED_TRACE(std::to_string(n) + " rows, " + std::to_string(bytes.size()) + " bytes");
        const auto path = dir / (std::to_string(n) + ".mdb");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // openFile reads the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(readArticles(jet4::Database::openFile(path.string())), expected(rows));
    }
    // EXPECT carries on after a mismatch, so the directory is removed then too.
    std::filesystem::remove_all(dir);
}

// Pages are read as they are needed, so the file may change after it was opened: a file
// cut short underneath, or one whose later pages are overwritten, ends in jet4::Error or
// in rows, never in a crash.
TEST(RoundTrip, AFileChangedWhileOpenIsReadSafely) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("jet4-changed-" + std::to_string(::getpid()) + ".mdb");
    const auto bytes = mkdb::writeArticleDatabase(randomRows(3000, 17), 5);
    writeFile(path, bytes);
    {
        const auto db = jet4::Database::openFile(path.string());
        // The cut comes after the open, so the reader has already accepted a file of the full
        // size. The scan then needs pages from the missing half and has to report that as an
        // error.
        std::filesystem::resize_file(path, bytes.size() / 2);
        EXPECT_THROW(readArticles(db), jet4::Error);
    }
    // The block above has ended, so the first Database is gone before its file is written anew.
    writeFile(path, bytes);
    {
        const auto db = jet4::Database::openFile(path.string());
        // 0x5A is none of the page types 1 to 5 that the writer produces, so an overwritten page
        // can't pass for a real one by its first byte.
        Bytes garbage(bytes.size() / 2, 0x5A);
        // Adding std::ios::in keeps the existing contents; an ofstream opened without it would
        // empty the file first. Only the second half is replaced, so the start of the file and its
        // length stay as they were.
        std::ofstream(path, std::ios::binary | std::ios::in)
            .seekp(static_cast<std::streamoff>(bytes.size() / 2))
            .write(reinterpret_cast<const char*>(garbage.data()),
                   static_cast<std::streamsize>(garbage.size()));
        EXPECT_THROW(readArticles(db), jet4::Error);
    }
    std::filesystem::remove(path);
}

TEST(RoundTrip, CharactersOutsideTheBasicPlaneSurvive) {
    // U+1D11E takes four bytes in UTF-8 and a surrogate pair in UTF-16. It stands in the title and
    // in the body, so both the Text and the Memo column have to carry the pair.
    const std::vector<mkdb::ArticleRow> rows = {
        {7, std::string("\xF0\x9D\x84\x9E梦"), std::string("𝄞x")}};
    EXPECT_EQ(readArticles(reopen(mkdb::writeArticleDatabase(rows, 1))), expected(rows));
}

// Every column type written by our writer and read back: the stored value exactly, and
// its dump form (which test_oracles also expects from mdbtools and mdb-reader).
TEST(RoundTrip, EveryColumnType) {
    using T = jet4::ColumnType;
    const auto db = reopen(typeDatabase());
    std::string dump;
    // Each case has a table of its own with the tested type in column 1. The dumps are joined in
    // the order of the cases, which is the order typeDump must give for the comparison at the end.
    for (const auto& c : typeCases()) {
        SCOPED_TRACE(c.table);
        const auto table = db.table(c.table);
        ASSERT_EQ(table.columns().at(1).type, c.type);
        dump += dumpOf(db, c.table);
        std::size_t i = 0;
        table.scan([&](const jet4::RowView& r) {
            SCOPED_TRACE(i);
            // Rows are matched to the written values by position. A surplus row makes at() throw,
            // and a missing one shows in the check of i after the scan.
            const Cell& written = c.values.at(i++).cell;
            const jet4::Value v = r.value(1);
            switch (written.kind) {
            case Cell::Kind::Null:
                // A Boolean column has no NULL: a value written as Null reads back as present with
                // integer 0. The other types read back as NULL, also with integer 0.
                EXPECT_EQ(v.isNull(), c.type != T::Boolean);
                EXPECT_EQ(v.integer, 0);
                break;
            case Cell::Kind::Integer:
                EXPECT_EQ(v.integer, written.integer); // Money: the exact count of 1/10000
                break;
            case Cell::Kind::Real:
                // Money is stored as a whole number of 1/10000, so 1.5 must come back as 15000. A
                // Float keeps only single precision, so the written double is narrowed before the
                // comparison; 0.1 would differ otherwise.
                if (c.type == T::Money)
                    EXPECT_EQ(v.integer, std::llround(written.real * 10000));
                else if (c.type == T::Float)
                    EXPECT_EQ(v.real, static_cast<float>(written.real));
                else
                    EXPECT_EQ(v.real, written.real);
                break;
            case Cell::Kind::Text:
                EXPECT_EQ(v.text, jet4::detail::utf16ToUtf8(written.text));
                break;
            default:
                // The remaining kinds are written as raw bytes and come back in the text member,
                // so a byte string with zeros inside is compared at its full length.
                EXPECT_EQ(v.text, std::string(written.bytes.begin(), written.bytes.end()));
            }
        });
        EXPECT_EQ(i, c.values.size());
    }
    EXPECT_EQ(dump, typeDump(Reader::Ours));
}

TEST(Writer, SameRowsAndSeedGiveTheSameBytes) {
    const auto rows = boundaryRows();
    const auto a = mkdb::writeArticleDatabase(rows, 42);
    EXPECT_EQ(a, mkdb::writeArticleDatabase(rows, 42));
    // Another seed changes only the header.
    const auto b = mkdb::writeArticleDatabase(rows, 43);
    // The sizes are checked first because std::equal is given no end for b and would read past it
    // if b were shorter.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin() + kPage, a.end(), b.begin() + kPage));
    // This makes sure the seed has an effect at all; the comparison above would also pass if it
    // were ignored.
    EXPECT_NE(a, b);
}

TEST(Writer, RejectsRowsTheTableCannotHold) {
    const std::string valid = "ABCD";
    // Each case breaks one rule. The title limit counts characters and not UTF-8 bytes: 51 Chinese
    // characters are 153 bytes in UTF-8 but 102 in UCS-2, just over the column's 100. A
    // zero-length body is refused although a zero-length title is accepted, as boundary row 1
    // shows.
    const struct {
        const char* what;
        std::vector<mkdb::ArticleRow> rows;
    } cases[] = {
        {"51-character title", {{1, std::string(51, 'x'), valid}}},
        {"51 Chinese characters", {{1, repeatUtf8("梦", 51), valid}}},
        {"zero-length body", {{1, std::string("t"), std::string()}}},
        {"repeated id", {{1, std::string("a"), valid}, {1, std::string("b"), valid}}},
        {"invalid UTF-8 title", {{1, std::string("\xC3("), valid}}},
        {"UTF-8 surrogate", {{1, std::string("\xED\xA0\x80"), valid}}},
        {"leading byte-order mark", {{1, std::string("\xEF\xBB\xBF梦"), valid}}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(mkdb::writeArticleDatabase(c.rows, 1), jet4::Error) << c.what;
}

TEST(Writer, RefusesValuesAndNamesItCannotStore) {
    using T = jet4::ColumnType;
    const auto r = [](double v) { return Cell::ofReal(v); };
    const auto n = [](std::int64_t v) { return Cell::of(v); };
    // The values lie just outside what a type holds, or are of the wrong kind for it. For money,
    // 1e15 times 10000 is 1e19, above 2^63 (about 9.22e18). The length of a Text column is in
    // bytes: "abc" needs 6 plain or 5 compressed, and 4 are allowed.
    const struct {
        const char* what;
        T type;
        int length;
        Cell value;
        // The default lets a case that tests a value leave out the table name; the last two cases
        // set it because the name is what they test.
        std::string table = "t";
    } cases[] = {
        {"byte 256", T::Byte, 0, n(256)},
        {"byte -1", T::Byte, 0, n(-1)},
        {"integer 32768", T::Int, 0, n(32768)},
        {"long 2^31", T::Long, 0, n(std::int64_t{1} << 31)},
        {"money beyond 2^63 units", T::Money, 0, r(1e15)},
        {"money from text", T::Money, 0, text("1")},
        {"double from an integer", T::Double, 0, n(1)},
        {"text longer than its column", T::Text, 4, text("abc")},
        {"binary longer than its column", T::Binary, 2, bytesOf(3)},
        {"GUID of 15 bytes", T::GUID, 0, bytesOf(15)},
        {"numeric of 16 bytes", T::Numeric, 0, bytesOf(16)},
        {"a table name with a letter of unknown key", T::Long, 0, n(1), "view"},
        {"a table name in Chinese", T::Long, 0, n(1), "梦"},
    };
    // A control: a layout of the same shape with an ordinary value must be written without an
    // error. Otherwise the cases below could throw because of the layout and not because of their
    // value or name.
    jet4::detail::TableLayout valid;
    valid.name = "t";
    valid.columns = {{u"x", T::Long}};
    valid.rows = {{n(1)}};
    EXPECT_NO_THROW(jet4::detail::writeDatabase({valid}, 1));
    for (const auto& c : cases) {
        jet4::detail::TableLayout t;
        t.name = c.table;
        t.columns = {{u"x", c.type, c.length}};
        t.rows = {{c.value}};
        EXPECT_THROW(jet4::detail::writeDatabase({t}, 1), jet4::Error) << c.what;
    }
}

TEST(Layout, HeaderCarriesVersionCodePageAndSortOrder) {
    const auto bytes = mkdb::writeArticleDatabase(boundaryRows(), 1);
    EXPECT_EQ(bytes.size() % kPage, 0u);
    EXPECT_EQ(bytes[0x14], 0x01);
    // The string is built from a bare pointer and so ends at the first zero byte, which means the
    // terminator after the text is checked as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4), "Standard Jet DB");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 0x9C), "4.0");
    const auto db = reopen(bytes);
    EXPECT_EQ(db.codePage(), 936);
    EXPECT_EQ(db.sortOrder(), 2052u);
    EXPECT_EQ(db.pageCount(), bytes.size() / kPage);
}

TEST(Layout, CatalogHoldsTheSystemObjects) {
    const auto db = reopen(mkdb::writeArticleDatabase(boundaryRows(), 1));
    EXPECT_EQ(
        db.systemTableNames(),
        (std::vector<std::string>{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}));
    const auto catalog = db.table("MSysObjects");
    EXPECT_EQ(catalog.definitionPage(), 2u);
    // Objects are keyed by column 2, their name, and keep the whole row, so the checks below go by
    // column number: 0 is the object's id, 1 the id of its parent and 14 its properties.
    std::map<std::string, std::vector<jet4::Value>> objects;
    catalog.scan([&](const jet4::RowView& r) {
        std::vector<jet4::Value> values;
        for (std::size_t i = 0; i < r.size(); ++i)
            values.push_back(r.value(i));
        objects[r.value(2).text] = values;
    });
    for (const char* name :
         {"Tables", "Databases", "Relationships", "MSysDb", "MSysObjects", "MSysACEs",
          "MSysQueries", "MSysRelationships", "DataAccessPages", "Forms", "Modules", "Reports",
          "Scripts", "SysRel", "AccessLayout", "SummaryInfo", "UserDefined", "Article"})
        EXPECT_EQ(objects.count(name), 1u) << name;
    // With the 18 names found above, this count rules out any further name.
    EXPECT_EQ(objects.size(), 18u);
    EXPECT_EQ(objects["Tables"][0].integer, 0x0F000001);
    EXPECT_EQ(objects["MSysDb"][0].integer, 0x10000000);
    EXPECT_EQ(objects["MSysDb"][1].integer, 0x0F000002);
    const auto& article = objects["Article"];
    // A table's id is the number of its definition page. Its parent is 0x0F000001, the id of the
    // "Tables" container checked above.
    EXPECT_EQ(article[0].integer, db.table("Article").definitionPage());
    EXPECT_EQ(article[1].integer, 0x0F000001);
    EXPECT_EQ(article[3].integer, 1);
    EXPECT_EQ(article[7].integer, 0);
    EXPECT_EQ(article[6].text, std::string("\xA6\x33")); // owner
    // Column properties: random new values and the zero-length rules.
    const std::string& props = article[14].text;
    // The length is passed because the fourth byte is zero; without it the string would end after
    // "MR2".
    EXPECT_EQ(props.substr(0, 4), std::string("MR2\0", 4));
    // Property names are stored as UCS-2, so each ASCII character is followed by a zero byte: "Re"
    // becomes 'R', 0, 'e', 0. The braces in std::string{c, '\0'} matter, since parentheses would
    // mean a count and a fill character.
    const auto ucs2 = [](const std::string& ascii) {
        std::string s;
        for (char c : ascii)
            s += std::string{c, '\0'};
        return s;
    };
    for (const char* text : {"GenUniqueID()", "AllowZeroLength", "Required", "DefaultValue"})
        EXPECT_NE(props.find(ucs2(text)), std::string::npos) << text;
    EXPECT_NE(objects["MSysDb"][14].text.find(ucs2("AccessVersion")), std::string::npos);

    // One full-access entry per object, two for a container.
    std::size_t aces = 0;
    db.table("MSysACEs").scan([&](const jet4::RowView& r) {
        EXPECT_EQ(r.value(0).integer, 0xFFFFF);
        ++aces;
    });
    // Each of the 18 objects has one entry and the nine containers among them a second, which
    // gives 27.
    EXPECT_EQ(aces, 18u + 9u);
    std::size_t queries = 0;
    db.table("MSysQueries").scan([&](const jet4::RowView&) { ++queries; });
    db.table("MSysRelationships").scan([&](const jet4::RowView&) { ++queries; });
    EXPECT_EQ(queries, 0u);
}

TEST(Layout, ArticleDefinition) {
    // The Database is a temporary that ends with this statement, so the table has to serve its
    // columns and indexes without it.
    const auto table = reopen(mkdb::writeArticleDatabase(boundaryRows(), 1)).table("Article");
    const auto& c = table.columns();
    ASSERT_EQ(c.size(), 3u);
    // The length is in bytes: the title column holds 50 characters of two bytes, hence 100. A memo
    // has no limit of its own in the definition and gives 0.
    const struct {
        const char* name;
        jet4::ColumnType type;
        int length;
        bool autoNumber;
        std::uint8_t flags, ext;
    } want[] = {{"编号", jet4::ColumnType::Long, 4, true, 0x07, 0x00},
                {"标题", jet4::ColumnType::Text, 100, false, 0x02, 0x01},
                {"内容", jet4::ColumnType::Memo, 0, false, 0x02, 0x01}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c[i].name, want[i].name);
        EXPECT_EQ(c[i].number, static_cast<int>(i));
        EXPECT_EQ(c[i].type, want[i].type);
        EXPECT_EQ(c[i].length, want[i].length);
        EXPECT_EQ(c[i].autoNumber, want[i].autoNumber);
        EXPECT_EQ(c[i].flags, want[i].flags);
        EXPECT_EQ(c[i].extFlags, want[i].ext);
        EXPECT_EQ(c[i].sortOrder, 2052);
    }
    // This is an ASSERT because the next line takes element 0, which must not be touched in an
    // empty list.
    ASSERT_EQ(table.indexes().size(), 1u);
    const auto& ix = table.indexes()[0];
    EXPECT_EQ(ix.name, "ID");
    EXPECT_EQ(ix.columns, std::vector<int>{0});
    EXPECT_EQ(ix.ascending, std::vector<bool>{true});
    EXPECT_EQ(ix.flags, 0x81);
    EXPECT_FALSE(ix.primaryKey);
    EXPECT_EQ(table.autoNumberValue(), 2147483647u);
}

// How each body is stored: in its row, on one LVAL row or as a chain; compressed or not.
TEST(Layout, MemosAndTitlesTakeTheFormTheirSizeNeeds) {
    const auto rows = boundaryRows();
    const auto bytes = mkdb::writeArticleDatabase(rows, 1);
    const auto db = reopen(bytes);
    // The defaults describe a NULL memo, for which the scan fills in nothing. A chain also has
    // kind 0 but a length above zero, so the whole word tells the two apart.
    struct Stored {
        std::uint32_t memoWord = 0;
        std::size_t titleBytes = 0;
        bool titleCompressed = false;
        bool memoCompressed = false;
    };
    std::vector<Stored> stored;
    db.table("Article").scan([&](const jet4::RowView& r) {
        // The reader supplies only the page and the row number; everything after that is taken
        // from the raw bytes, so a mistake shared by writer and reader can still show.
        const auto [begin, end] = rowBounds(bytes, r.page(), r.rowNumber());
        // Article rows: 3 columns, a 4-byte fixed area, two variable slots, 1 mask byte.
        const std::size_t varTable = end - 1 - 2 - 2;
        // The end of a row is read backwards: the mask byte, a two-byte count, then two-byte
        // offsets for the title, the memo and the end of the data. The offsets count from the
        // start of the row, so begin is added before a byte is read.
        const std::size_t titleAt = u16(bytes, varTable), memoAt = u16(bytes, varTable - 2);
        const std::size_t eod = u16(bytes, varTable - 4);
        Stored s;
        // The memo follows the title directly, so the difference of their offsets is the title's
        // stored size; it is 0 for NULL as well as for zero-length text.
        s.titleBytes = memoAt - titleAt;
        // The size test comes first, so that a title of no bytes is not judged by the bytes of
        // whatever follows it.
        s.titleCompressed = s.titleBytes >= 2 && bytes[begin + titleAt] == 0xFF &&
                            bytes[begin + titleAt + 1] == 0xFE;
        // A NULL memo takes no room and has no descriptor; reading one here would pick up the
        // offsets at the end of the row.
        if (eod > memoAt) {
            // The top two bits give the kind of storage and the lower 30 the length in bytes. Row
            // 1, with 34 bytes kept inline, has 0x80000022: kind 2, length 0x22.
            s.memoWord = u32(bytes, begin + memoAt);
            if (s.memoWord >> 30 == 2)
                s.memoCompressed = bytes[begin + memoAt + 12] == 0xFF;
            else if (s.memoWord >> 30 == 1) {
                // The pointer packs the page into the upper 24 bits and the row into the lowest 8,
                // so 0x00001203 means row 3 of page 0x12.
                const std::uint32_t pointer = u32(bytes, begin + memoAt + 4);
                const auto [lb, le] = rowBounds(bytes, pointer >> 8, pointer & 0xFF);
                EXPECT_EQ(le - lb, s.memoWord & 0x3FFFFFFF) << "LVAL row length = memo length";
                s.memoCompressed = bytes[lb] == 0xFF && bytes[lb + 1] == 0xFE;
            }
        }
        stored.push_back(s);
    });
    ASSERT_EQ(stored.size(), rows.size());
    const auto kind = [&](std::size_t i) { return stored[i].memoWord >> 30; };
    const auto length = [&](std::size_t i) { return stored[i].memoWord & 0x3FFFFFFF; };
    // row: expected storage (2 inline, 1 one row, 0 chain), stored length, compressed
    const struct {
        std::size_t row;
        unsigned kind;
        std::uint32_t length;
        bool compressed;
    } memos[] = {{1, 2, 34, true},    {2, 2, 64, true},     {3, 1, 65, true},
                 {4, 1, 1026, true},  {5, 1, 2050, false},  {6, 1, 4076, false},
                 {7, 0, 4078, false}, {8, 0, 19328, false}, {9, 2, 16, false}};
    // The lengths lie on both sides of two limits: 64 bytes stay in the row and 65 move to an LVAL
    // row; 4076 fit on one such row and 4078 need a chain. Compressed lengths include the two-byte
    // mark, so 34 bytes are 32 characters.
    for (const auto& m : memos) {
        EXPECT_EQ(kind(m.row), m.kind) << "row " << m.row;
        EXPECT_EQ(length(m.row), m.length) << "row " << m.row;
        // The scan doesn't follow chains, so memoCompressed says nothing about them and is not
        // compared.
        if (m.kind != 0) {
            EXPECT_EQ(stored[m.row].memoCompressed, m.compressed) << "row " << m.row;
        }
    }
    EXPECT_EQ(stored[0].memoWord, 0u) << "a NULL memo stores nothing";
    // Titles: compressed only when all Latin-1 and longer than two characters.
    EXPECT_EQ(stored[1].titleBytes, 0u);
    EXPECT_FALSE(stored[2].titleCompressed); // 蛇
    EXPECT_TRUE(stored[3].titleCompressed);  // abc
    // The mark takes two bytes and each character one: 2 + 3 here and 2 + 50 for row 5.
    // Uncompressed text takes two bytes a character, so 50 Chinese characters fill the column's
    // 100 bytes.
    EXPECT_EQ(stored[3].titleBytes, 5u);
    EXPECT_EQ(stored[4].titleBytes, 100u);   // 50 Chinese characters
    EXPECT_EQ(stored[5].titleBytes, 52u);    // 50 ASCII characters, compressed
    // Two characters need four bytes either way, so compressing them gains nothing.
    EXPECT_FALSE(stored[7].titleCompressed); // ab
    EXPECT_TRUE(stored[9].titleCompressed);  // café
}

// Every page of a written file is one of the known kinds with consistent bookkeeping.
TEST(Layout, EveryPageIsWellFormed) {
    for (const std::size_t n : {0u, 3000u}) {
        SCOPED_TRACE(n);
        auto rows = randomRows(n, 3);
        // The extra row adds the smallest possible id, a NULL title and a body far longer than
        // randomRows makes, to bring in pages that short bodies don't need. The empty table gets
        // no such row and stays empty.
        if (n) rows.insert(rows.end(), {{INT32_MIN, std::nullopt, hexDigits(9664)}});
        const auto bytes = mkdb::writeArticleDatabase(rows, 1);
        const auto db = reopen(bytes);
        std::set<std::uint32_t> definitions;
        for (const auto& name :
             {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships", "Article"})
            definitions.insert(db.table(name).definitionPage());
        std::map<int, int> kinds;
        // Page 0 is the file header and has no page type, so the walk starts at 1.
        for (std::uint32_t page = 1; page < bytes.size() / kPage; ++page) {
            const std::size_t base = page * kPage;
            const std::uint8_t type = bytes[base];
            ++kinds[type];
            ASSERT_TRUE(type >= 1 && type <= 5) << "page " << page << " type " << int(type);
            ASSERT_EQ(bytes[base + 1], 0x01) << "page " << page;
            if (type == 0x02) {
                // Each definition page must be the first page of one of the five tables. With the
                // count of five after the loop, this means that every definition fits on a single
                // page.
                EXPECT_TRUE(definitions.count(page));
                // The length at offset 8 leaves out the page's first 8 bytes, so a definition of
                // 1000 bytes on a 4096-byte page leaves 4096 - 1000 - 8 = 3088 free.
                EXPECT_EQ(u16(bytes, base + 2), kPage - u32(bytes, base + 8) - 8);
            }
            if (type != 0x01) continue;
            const bool lval =
                std::string(bytes.begin() + static_cast<std::ptrdiff_t>(base + 4),
                            bytes.begin() + static_cast<std::ptrdiff_t>(base + 8)) == "LVAL";
            // These are the same four bytes that spell "LVAL" on a memo page; on other data pages
            // they hold the owner's definition page, or 0.
            const std::uint32_t owner = u32(bytes, base + 4);
            EXPECT_TRUE(lval || owner == 0 || definitions.count(owner)) << "page " << page;
            const unsigned count = u16(bytes, base + 12);
            ASSERT_GE(count, 1u) << "no empty data pages";
            // A row number has to fit into the lowest byte of a row pointer.
            ASSERT_LE(count, 255u);
            std::size_t lowest = kPage;
            for (unsigned r = 0; r < count; ++r) {
                // The slots start at offset 14 and take two bytes each. Their top three bits are
                // flags and must be clear, which leaves a plain offset in the page.
                const std::uint16_t slot = u16(bytes, base + 14 + 2 * r);
                EXPECT_EQ(slot & 0xE000, 0) << "no deleted or overflow slots, page " << page;
                const auto [b, e] = rowBounds(bytes, page, r);
                EXPECT_LT(b, e);
                // Rows lie at the end of the page and the slots at its start, so the free space is
                // the gap between them. With 3 rows, the lowest at 4000, it is 4000 - (14 + 6) =
                // 3980.
                lowest = std::min(lowest, b - base);
            }
            EXPECT_EQ(u16(bytes, base + 2), lowest - (14 + 2 * count))
                << "free space, page " << page;
        }
        EXPECT_EQ(kinds[0x02], 5);
        EXPECT_GE(kinds[0x05], n ? 1 : 0) << "the Article owned-pages map refers to a bitmap page";
    }
}

TEST(Layout, OwnedPageMapListsExactlyTheTablesDataPages) {
    const auto bytes = mkdb::writeArticleDatabase(randomRows(3000, 9), 1);
    const auto db = reopen(bytes);
    for (const auto& name : {"MSysObjects", "MSysACEs", "MSysQueries", "Article"}) {
        const auto table = db.table(name);
        // The expected list is gathered in ascending page order, so dataPages must return that
        // order with nothing missing or extra. LVAL pages stay out because their owner field holds
        // those letters and no page number.
        std::vector<std::uint32_t> owned;
        for (std::uint32_t page = 1; page < bytes.size() / kPage; ++page)
            if (bytes[page * kPage] == 0x01 &&
                u32(bytes, page * kPage + 4) == table.definitionPage())
                owned.push_back(page);
        EXPECT_EQ(table.dataPages(), owned) << name;
    }
}

// The index ID, walked page by page: every row once, in id order, pointing at its row.
TEST(Index, LeavesNodesAndTailMatchTheRows) {
    // A leaf holds 401 entries, so 402 rows need a second leaf and a node above both. 3000 rows
    // give 8 leaves (7.5 rounded up) and 120000 give 300, too many for one node, hence three
    // levels. An empty table still has one leaf.
    const struct {
        std::size_t rows;
        int levels;
        std::size_t leaves;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {401, 1, 1}, {402, 2, 2}, {3000, 2, 8}, {120000, 3, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<mkdb::ArticleRow> rows;
        std::mt19937 random(static_cast<unsigned>(c.rows));
        std::set<std::int32_t> ids;
        // The ids arrive in random order, so the index comes out sorted only if the writer sorts
        // it. NULL titles and bodies keep the 120000 rows small.
        while (rows.size() < c.rows) {
            const auto id = static_cast<std::int32_t>(random());
            if (ids.insert(id).second) rows.push_back({id, std::nullopt, std::nullopt});
        }
        const auto bytes = mkdb::writeArticleDatabase(rows, 1);
        const auto table = reopen(bytes).table("Article");
        // The key has the layout of a row pointer, page << 8 | row, so it can be looked up
        // directly from an index entry.
        std::map<std::uint32_t, std::int32_t> idAt; // row pointer -> id
        table.scan([&](const jet4::RowView& r) {
            idAt[r.page() << 8 | r.rowNumber()] = static_cast<std::int32_t>(r.value(0).integer);
        });
        const auto walk = walkIndex(bytes, table.indexes()[0].rootPage, table.definitionPage());
        EXPECT_EQ(walk.levels, c.levels);
        EXPECT_EQ(walk.leaves, c.leaves);
        ASSERT_EQ(walk.entries.size(), c.rows);
        // Entries are compared as byte strings, the order in which a search goes through them.
        EXPECT_TRUE(std::is_sorted(walk.entries.begin(), walk.entries.end()));
        for (const auto& e : walk.entries) {
            ASSERT_EQ(e.size(), 9u);
            ASSERT_EQ(e[0], 0x7F);
            // The id is stored big-endian with its sign bit flipped, so byte order equals numeric
            // order: -1 is 0x7FFFFFFF, 0 is 0x80000000 and 1 is 0x80000001. The flip is undone
            // here.
            const auto id = static_cast<std::int32_t>(be32(e, 1) ^ 0x80000000u);
            // Bytes 5 to 7 hold the page and byte 8 the row. The two shifts clear the row from the
            // four bytes read, and e[8] puts it back.
            const std::uint32_t pointer = (be32(e, 5) >> 8) << 8 | e[8];
            // The call to at() throws if the pointer names no scanned row, so a stray pointer
            // fails the test too.
            ASSERT_EQ(idAt.at(pointer), id);
        }
    }
}

TEST(Index, SystemTableIndexesCoverTheirRows) {
    const auto bytes = mkdb::writeArticleDatabase(boundaryRows(), 1);
    const auto db = reopen(bytes);
    for (const auto& name : db.systemTableNames()) {
        const auto table = db.table(name);
        // The rows are counted by a scan and not taken from the stored count, and each index of
        // the table must have as many entries. Tables without rows take part with 0.
        std::size_t rows = 0;
        table.scan([&](const jet4::RowView&) { ++rows; });
        for (const auto& ix : table.indexes()) {
            const auto walk = walkIndex(bytes, ix.rootPage, table.definitionPage());
            EXPECT_EQ(walk.entries.size(), rows) << name << "." << ix.name;
            EXPECT_TRUE(std::is_sorted(walk.entries.begin(), walk.entries.end())) << ix.name;
        }
    }
}
