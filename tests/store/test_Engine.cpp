/*
 * Runs the database engine against files that the tests build with the Jet 4 writer in temporary
 * folders. A Connection gets its string, a Query gets its statement and parameters, and Open on
 * the query connects when needed and reads the rows, which are then fetched by row and column
 * position. To run another statement the tests close the query, clear the text, add the new one
 * and open again. Where the engine may reuse rows it has read, or take over a read-ahead, the
 * result is compared with what a separate connection reads.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

#include "jet4/jet4.h"
#include "jet4/writer.h"
#include "store/Engine.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace {

// A database file in its own temporary folder. The member order matters: dir must exist before
// path is built from it, and destroying dir removes the file. The semicolon in the name makes the
// connection string depend on quoting.
struct Db {
    QTemporaryDir dir;
    QString path;
    explicit Db(const std::vector<mkdb::ArticleRow>& rows) : path(dir.path() + "/x;y.mdb") {
        const auto bytes = mkdb::writeArticleDatabase(rows, 3);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // Unquoted, the value would end at the semicolon and leave y.mdb as an entry of its own.
    QString connectionString() const {
        return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + store::QuoteConnectionValue(path) +
               ";Persist Security Info=False";
    }
};

// Without a title the field is stored as NULL, which differs from a title of zero length.
mkdb::ArticleRow row(std::int32_t id, std::optional<std::string> title) {
    return {id, std::move(title), std::string("AB")};
}

// A NULL reads as an empty string here, so tests that must tell it from zero-length text look at
// the null flag.
QStringList column(store::Query& q, int position) {
    QStringList out;
    for (int r = 0; r < q.RecordCount(); ++r)
        out << q.FieldAt(r, position).text();
    return out;
}

} // namespace

TEST(Engine, OpensThroughTheConnectionAndOrders) {
    Db db({row(3, "c"), row(-1, std::nullopt), row(10, "a"), row(0, "")});
    store::Connection connection;
    connection.SetConnectionString(db.connectionString()); // the path holds a semicolon
    store::Query query(&connection);
    query.SQL_Add("Select 编号,标题 from Article order by 编号 desc");
    // Setting the connection string does not connect; Open on the query does.
    EXPECT_FALSE(connection.Connected());
    query.Open();
    EXPECT_TRUE(connection.Connected());
    // Ordered as numbers: as text, 3 would come before 10 in descending order.
    EXPECT_EQ(column(query, 0), QStringList({"10", "3", "0", "-1"}));
    EXPECT_TRUE(query.FieldAt(3, 1).null);
    EXPECT_FALSE(query.FieldAt(2, 1).null); // zero-length text is no NULL

    query.Close();
    query.SQL_Clear();
    query.SQL_Add("Select * from Article order by 标题");
    query.Open();
    EXPECT_EQ(column(query, 0), QStringList({"-1", "0", "10", "3"})); // NULL first

    connection.Close();
    // Closing the connection closes the query that reads through it, and its rows are no longer
    // reachable.
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(query.RecordCount(), store::DatabaseError);
    EXPECT_THROW(query.MoveBy(1), store::DatabaseError);
}

TEST(Engine, CursorMovesStopAtTheEnds) {
    Db db({row(1, "a"), row(2, "b"), row(3, "c")});
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    query.SQL_Add("Select * from Article");
    query.Open();
    EXPECT_EQ(query.CurrentRow(), 0);
    query.MoveBy(-1);
    EXPECT_EQ(query.CurrentRow(), 0);
    // A step past the end lands on the last row, from 0 by 5 to 2, and Eof stays false. A loop
    // that moves on until Eof would not finish; go by RecordCount.
    query.MoveBy(5);
    EXPECT_EQ(query.CurrentRow(), 2);
    EXPECT_EQ(query.FieldText(1), "c");
    EXPECT_FALSE(query.Eof());
}

TEST(Engine, ParametersAreBoundNeverSpliced) {
    Db db({row(1, "a'b"), row(2, "x")});
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    query.SQL_Add("Select * from Article where 标题 like :k");
    EXPECT_THROW(query.Open(), store::DatabaseError); // unbound
    // Spliced into quotes this would begin with like '%' and match both titles. Bound, it searches
    // for the quotes and words themselves, which neither title contains.
    query.SetParameter("k", "%' or '1'='1%");
    query.Open();
    EXPECT_TRUE(query.Eof());
    query.Close();
    // The percent sign in a bound value is still a wildcard, so this finds the quote in a'b.
    query.SetParameter("k", "%'%");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
}

// The cases fail for different reasons: an unknown provider, a missing file, a missing table, a
// column unknown in the field list and one unknown in the order clause.
TEST(Engine, FailuresRaiseAndLeaveTheQueryClosed) {
    Db db({row(1, "a")});
    const struct {
        QString connection;
        QString sql;
    } cases[] = {
        {"Provider=Other;Data Source=" + db.path, "Select * from Article"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db.dir.path() + "/missing.mdb",
         "Select * from Article"},
        {db.connectionString(), "Select * from Missing"},
        {db.connectionString(), "Select 编号,正文 from Article"},
        {db.connectionString(), "Select * from Article order by 正文"},
    };
    for (const auto& c : cases) {
        store::Connection connection;
        connection.SetConnectionString(c.connection);
        store::Query query(&connection);
        query.SQL_Add(c.sql);
        EXPECT_THROW(query.Open(), std::runtime_error) << c.sql.toStdString();
        EXPECT_FALSE(query.Active());
    }
}

TEST(Engine, BodiesAreReadFromTheirOwnRowsWhenAskedFor) {
    std::vector<mkdb::ArticleRow> rows;
    // The ids are out of order so that sorted rows differ from stored ones, and the body of 9 is
    // longer than a 4096-byte page. The F after the id marks where the id ends.
    for (int id : {5, -3, 9, 0, 7})
        rows.push_back({id, "t" + std::to_string(id),
                        "BODY" + std::to_string(id) + std::string(id == 9 ? 5000 : 10, 'F')});
    rows.push_back({4, "no body", std::nullopt});
    Db db(rows);
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    for (int pass = 0; pass < 2; ++pass) { // the second listing relies on the first's reading
        query.Close();
        query.SQL_Clear();
        query.SQL_Add("Select 编号,标题,内容 from Article order by 编号 desc");
        query.Open();
        ASSERT_EQ(query.RecordCount(), 6);
        for (int r = 0; r < query.RecordCount(); ++r) {
            const QString id = query.FieldAt(r, 0).text();
            if (id == "4") {
                EXPECT_TRUE(query.FieldAt(r, 2).null);
                continue;
            }
            EXPECT_TRUE(query.FieldAt(r, 2).text().startsWith("BODY" + id + "F")) << r;
        }
    }
}

TEST(Engine, ConnectionStringsCarryAnyPathWhole) {
    const QString paths[] = {
        "/home/user/orrindal/data.mdb",      // plain: goes in as it is
        "/tmp/a;Mode=Read/data.mdb",         // would add a key
        "/tmp/x;Data Source=y/data.mdb",     // would replace the path
        "/tmp/\"quoted\";'single'/data.mdb", // quotes of both kinds
        "\"/tmp/starts with a quote",        // a quote where a quoted value would begin
        "/tmp/trailing blank ",              // blanks at the end survive
        "/tmp/解梦;=;;/data.mdb",
    };
    for (const QString& path : paths) {
        const QString text =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + store::QuoteConnectionValue(path) +
            ";Persist Security Info=False";
        const auto pairs = store::ParseConnectionString(text);
        // Parsed keys are in lower case, although the string writes Data Source.
        EXPECT_EQ(pairs.value("data source"), path) << text.toStdString();
        EXPECT_EQ(pairs.value("provider"), "Microsoft.Jet.OLEDB.4.0") << text.toStdString();
        EXPECT_EQ(pairs.value("persist security info"), "False") << text.toStdString();
        // A fourth entry would mean that part of the path, such as Mode=Read, had become a key.
        EXPECT_EQ(pairs.size(), 3) << text.toStdString();
    }
    EXPECT_EQ(store::QuoteConnectionValue(paths[0]), paths[0]);
}

TEST(Engine, AReopenedConnectionChecksTheNewFileAgain) {
    // A body of one LVAL row, whose stored length can be damaged in place.
    Db db({row(1, "a"), {2, "long", std::string(2000, 'B')}});
    QFile file(db.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray damaged = file.readAll();
    file.close();
    // The searched bytes begin with the body's length: 2000 characters at two bytes are 4000, or
    // 0x0FA0, stored low byte first as A0 0F 00.
    const qsizetype at = damaged.indexOf(QByteArray("\xA0\x0F\x00\x40", 4));
    ASSERT_GE(at, 0);
    // The length now claims 0xFFFFFF, or 16777215 bytes, far beyond the 4000 stored.
    damaged[at] = damaged[at + 1] = damaged[at + 2] = '\xFF';

    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    query.SQL_Add("Select * from Article");
    query.Open(); // every memo checked once
    connection.Close();
    // The path and the size stay the same, so the memo check must run again when the connection
    // reopens instead of being remembered for the path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
    file.close();
    EXPECT_THROW(query.Open(), std::runtime_error); // the listing fails, not a later click
}

namespace {

// Every field of every row, as one line per row.
QStringList table(store::Query& q) {
    // NULL gets its own mark so that it does not compare equal to zero-length text.
    QStringList out;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < q.FieldCount(); ++f) {
            const store::Field field = q.FieldAt(r, f);
            fields << (field.null ? QString("<null>") : field.text());
        }
        out << fields.join('|');
    }
    return out;
}

// A connection of its own has no earlier rows to reuse, which makes its result the measure for the
// reusing query. The keyword is bound even for statements that do not name it, and that must be
// accepted.
QStringList freshly(const Db& db, const QString& statement, const QString& keyword) {
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    query.SetParameter("keyword", keyword);
    query.SQL_Add(statement);
    query.Open();
    return table(query);
}

} // namespace

TEST(Engine, AStatementOverTheRowsJustListedGivesWhatAFreshReadGives) {
    Db db({row(3, "c"),
           row(10, "a"),
           row(-1, std::nullopt),
           row(0, "b"),
           row(7, ""),
           {12, "long", std::string(3000, 'L')}});
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    const QString keyword = "%a%";
    // Bound once: the value outlasts Close and SQL_Clear, so the later statements still find it.
    query.SetParameter("keyword", keyword);
    // Runs the statement on the shared connection, where rows of the previous one may be reused,
    // and checks it against a fresh read.
    const auto run = [&](const QString& statement) {
        query.Close();
        query.SQL_Clear();
        query.SQL_Add(statement);
        query.Open();
        EXPECT_EQ(table(query), freshly(db, statement, keyword)) << statement.toStdString();
    };
    run("Select * from Article");
    run("Select 编号,标题,内容 from Article order by 编号 desc");
    run("Select * from Article order by 标题");
    run("Select 标题 from Article order by 编号 desc"); // the order column not among the fields
    run("Select * from Article where 标题 like :keyword");
    run("Select * from Article"); // every row again, not the filtered ones
    EXPECT_EQ(query.RecordCount(), 6);

    // Another file put in place is read once the connection opens it.
    run("Select 编号,标题 from Article");
    Db other({row(40, "x"), row(41, "y")});
    // QFile::copy does not overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(db.path));
    ASSERT_TRUE(QFile::copy(other.path, db.path));
    // Rows kept from the old file must not outlive this; the next Open goes to the file now at the
    // path.
    connection.Close();
    run("Select 编号,标题 from Article order by 编号 desc");
    EXPECT_EQ(column(query, 0), QStringList({"41", "40"}));
}

// Real, DateTime, Money and Numeric columns sort by value, not by the text they read as;
// a Numeric reads as its decimal digits.
TEST(Engine, NumbersOfEveryKindSortByValue) {
    using jet4::ColumnType;
    using jet4::detail::Cell;
    // The table is built cell by cell, with the row index in n, so the first column of a sorted
    // result tells which value each row holds.
    jet4::detail::TableLayout table;
    table.name = "Numbers";
    const std::pair<const char16_t*, ColumnType> columns[] = {
        {u"n", ColumnType::Long},     {u"d", ColumnType::Double}, {u"f", ColumnType::Float},
        {u"t", ColumnType::DateTime}, {u"m", ColumnType::Money},  {u"x", ColumnType::Numeric}};
    for (const auto& [name, type] : columns) {
        jet4::detail::ColumnDef column;
        column.name = name;
        column.type = type;
        column.scale = 2;
        table.columns.push_back(column);
    }
    // A Numeric's 17 stored bytes: the sign, then the magnitude's words, most significant first.
    const auto numeric = [](bool negative, std::uint32_t magnitude) {
        // The magnitude fits in the last word, whose bytes run low to high: 2.5 is 250, so b[13]
        // is 0xFA and the bytes after it are zero.
        std::vector<std::uint8_t> b(17, 0);
        b[0] = negative ? 0x80 : 0x00;
        for (int i = 0; i < 4; ++i)
            b[13 + i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
        return Cell::ofBytes(std::move(b));
    };
    // As text, "-2" < "10" < "100" < "2.5" < "9"; by value -2 < 2.5 < 9 < 10 < 100.
    const double values[] = {10, 9, -2, 100, 2.5};
    for (int i = 0; i < 5; ++i) {
        const double v = values[i];
        // Each number is scaled for its column: 2.5 is stored as a real 2.5, as 25000 for Money
        // and as 250 for Numeric, whose sign goes separately because the magnitude is unsigned.
        table.rows.push_back({Cell::of(i), Cell::ofReal(v), Cell::ofReal(v), Cell::ofReal(v),
                              Cell::of(static_cast<std::int64_t>(v * 10000)),
                              numeric(v < 0, static_cast<std::uint32_t>(std::abs(v) * 100))});
    }
    table.rows.push_back(
        {Cell::of(5), Cell::null(), Cell::null(), Cell::null(), Cell::null(), Cell::null()});
    const auto bytes = jet4::detail::writeDatabase({table}, 1);
    QTemporaryDir dir;
    QFile file(dir.filePath("numbers.mdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();

    store::Connection connection;
    connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                   file.fileName());
    store::Query query(&connection);
    query.SQL_Add("Select x from Numbers");
    query.Open();
    // There is no order clause, so the rows come as stored, and the NULL reads as an empty string.
    EXPECT_EQ(column(query, 0), QStringList({"10.00", "9.00", "-2.00", "100.00", "2.50", ""}));
    for (const QString& c : QStringList{"d", "f", "t", "m", "x"}) {
        // Once read afresh, once ordering the rows a listing has just read.
        for (const QString& first :
             QStringList{"Select n from Numbers order by " + c, "Select * from Numbers"}) {
            query.Close();
            query.SQL_Clear();
            query.SQL_Add(first);
            query.Open();
            for (const QString& direction : QStringList{"", " desc"}) {
                query.Close();
                query.SQL_Clear();
                query.SQL_Add("Select * from Numbers order by " + c + direction);
                query.Open();
                // These are row indexes: 5 is the NULL row, then -2, 2.5, 9, 10 and 100 are rows
                // 2, 4, 1, 0 and 3. Descending is the exact reverse, with NULL last.
                const QStringList expected = direction.isEmpty()
                                                 ? QStringList{"5", "2", "4", "1", "0", "3"}
                                                 : QStringList{"3", "0", "1", "4", "2", "5"};
                EXPECT_EQ(column(query, 0), expected) << (c + direction).toStdString();
            }
        }
    }
}

// A read-ahead is taken only for the file it read, unchanged, and the statements it ran
// in their order; whatever is taken reads exactly as a read of the connection's own.
TEST(Engine, AReadAheadIsTakenOnlyWhereItReadsAsTheConnectionWould) {
    const QString listing = "Select * from Article";
    const QString ordered = "Select 编号,标题,内容 from Article order by 编号 desc";
    const std::vector<mkdb::ArticleRow> first = {row(3, "ccc"), row(-1, std::nullopt),
                                                 row(10, "aaa"), row(0, "")};
    const std::vector<mkdb::ArticleRow> second = {row(3, "xxx"), row(-1, std::nullopt),
                                                  row(10, "yyy"), row(0, "")};
    const auto bytesOf = [](const std::vector<mkdb::ArticleRow>& rows) {
        const auto bytes = mkdb::writeArticleDatabase(rows, 3);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    };
    // Every field of every row, in the result's order.
    const auto contents = [](store::Query& q) {
        QStringList out;
        for (int r = 0; r < q.RecordCount(); ++r)
            for (int f = 0; f < q.FieldCount(); ++f)
                out << (q.FieldAt(r, f).null ? "NULL" : q.FieldAt(r, f).text());
        return out;
    };
    // What a connection of its own reads for the statements from the file's bytes.
    const auto expected = [&](const QByteArray& bytes, const QStringList& statements) {
        QTemporaryDir dir;
        QFile f(dir.filePath("plain.mdb"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        store::Connection connection;
        connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                       f.fileName());
        store::Query query(&connection);
        std::vector<QStringList> out;
        for (const QString& sql : statements) {
            query.Close();
            query.SQL_Clear();
            query.SQL_Add(sql);
            query.Open();
            out.push_back(contents(query));
        }
        return out;
    };
    struct Case {
        const char* what;
        QStringList statements; // run by the connection
        // Empty for cases that leave the file alone; otherwise called between the start of the
        // read-ahead and the opening of the connection.
        std::function<void(const QString& path)> meanwhile;
        int taken; // -1: either, depending on when the thread read the file
    };
    const auto replace = [&](const QString& path) {
        QThread::msleep(200); // most likely after the thread has read the first file
        QFile f(path + ".new");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytesOf(second));
        f.close();
        // The rename swaps the file in one step: the path then names another file, while a reader
        // that had the first one open keeps it.
        ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(),
                           QFile::encodeName(path).constData()),
                  0);
    };
    // Written in place, so the path still names the same file as before and its identity cannot
    // give the change away.
    const auto rewrite = [&](const QString& path) {
        QThread::msleep(200);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // the same size, other titles
        f.write(bytesOf(second));
    };
    // Results are taken in the order in which they were read ahead. A first statement that does
    // not match gives up the rest too, so the listing run second in the third and fourth cases is
    // not taken either.
    const Case cases[] = {
        {"the same statements in order", {listing, ordered}, {}, 2},
        {"one statement of the two", {listing}, {}, 1},
        {"another order", {ordered, listing}, {}, 0},
        {"a statement of its own first", {"Select 标题 from Article", listing}, {}, 0},
        {"another file at the path", {listing, ordered}, replace, -1},
        {"the file written over", {listing, ordered}, rewrite, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the read-ahead starts: the next connection to open takes it, or
        // drops it when it reads another file.
        const auto wanted = expected(bytesOf(c.meanwhile ? second : first), c.statements);
        Db db(first);
        store::StartReadAhead(db.path, {listing, ordered});
        // After a change the connection has to show the second content, whether or not the thread
        // had already read the first.
        if (c.meanwhile) c.meanwhile(db.path);
        store::Connection connection;
        connection.SetConnectionString(db.connectionString());
        store::Query query(&connection);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            query.Close();
            query.SQL_Clear();
            query.SQL_Add(c.statements[static_cast<qsizetype>(i)]);
            query.Open();
            EXPECT_EQ(contents(query), wanted[i])
                << c.statements[static_cast<qsizetype>(i)].toStdString();
        }
        if (c.taken >= 0) {
            EXPECT_EQ(connection.ReadAheadResultsTaken(), c.taken);
        }
    }
}

// A read-ahead of a damaged file, or of another file, changes nothing: the connection
// meets the damage itself.
TEST(Engine, AReadAheadThatFailedLeavesTheFailureToTheConnection) {
    Db db({row(1, "a")});
    QFile::resize(db.path, 4096 * 3 + 100); // not whole pages
    // The failure in the background must not surface here; it stays untold until the connection
    // opens the file and fails itself.
    store::StartReadAhead(db.path, {"Select * from Article"});
    Db other({row(2, "b")});
    store::Connection connection;
    connection.SetConnectionString(db.connectionString());
    store::Query query(&connection);
    query.SQL_Add("Select * from Article");
    EXPECT_THROW(query.Open(), std::runtime_error);
    EXPECT_EQ(connection.ReadAheadResultsTaken(), 0);

    store::StartReadAhead(db.path, {"Select * from Article"});
    store::Connection elsewhere;
    elsewhere.SetConnectionString(other.connectionString());
    store::Query there(&elsewhere);
    there.SQL_Add("Select * from Article");
    // The read-ahead belongs to db.path, so a connection to the other file must ignore it and read
    // its own row.
    there.Open();
    EXPECT_EQ(column(there, 1), QStringList({"b"}));
    EXPECT_EQ(elsewhere.ReadAheadResultsTaken(), 0);
}
