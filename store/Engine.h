// The database engine the window uses: one connection and one query over our own
// Jet 4 reader, offering what ADO with the Jet provider offered the program.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/Sql.h"

namespace jet4 {
class Database;
class Table;
} // namespace jet4

namespace store {

class Query;
struct ReadAhead;
struct ReadAheadStep;

// Connection strings are "Key=Value;Key=Value". A value holding a semicolon, a quote at
// its start or blanks at either end goes in double quotes, a double quote inside it
// written twice; any other value goes in as it is.
QString QuoteConnectionValue(const QString& value);

// The pairs of a connection string, keys in lower case; values in single or double
// quotes are taken whole, so a semicolon inside them splits nothing.
QHash<QString, QString> ParseConnectionString(const QString& text);

// Reads ahead, on a thread of its own, what the first statements over a database file
// will ask for, while the window lays itself out. The next connection that opens the same
// file, unchanged since, takes the open database over, and its query takes each result
// whose statement comes in the same order and reads the same as it would read itself;
// anything else is read afresh, and a failure ahead is left for that read to meet.
// Statements with parameters are not read ahead.
void StartReadAhead(const QString& path, const QStringList& statements);

// ADOConnection1.
class Connection : public QObject {
    Q_OBJECT
  public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    static constexpr const char* kProvider = "Microsoft.Jet.OLEDB.4.0";

    // Replaces the whole description; takes effect at the next connect.
    void SetConnectionString(const QString& text) { connectionString_ = text; }

    void Open();  // no effect while open
    void Close(); // closes the queries too; no effect while closed
    // Opens the connection on a database that the caller has opened itself (a copy held
    // in memory, a file named by bytes); the connection string plays no part until the
    // next Close.
    void Attach(jet4::Database database);
    bool Connected() const { return database_ != nullptr; }

    const jet4::Database& Database() const;

    // How many statements of this connection's queries took their result from a read-ahead.
    int ReadAheadResultsTaken() const { return readAheadTaken_; }

  private:
    friend class Query;
    QString connectionString_;
    // Memo columns ("table/column") whose every value has been read once without error
    // while this file is open: later listings need not read them again before a value is
    // asked for (a file changed underneath while open fails that read instead, which
    // raises like any other). Closing forgets them.
    QSet<QString> checkedMemos_;
    std::unique_ptr<jet4::Database> database_;
    std::uint64_t opened_ = 0; // counts the files opened, so that a result names its file
    std::vector<Query*> queries_;
    std::unique_ptr<ReadAhead> readAhead_; // what is left of a read-ahead taken over
    int readAheadTaken_ = 0;
};

// One value of a result row, as text in UTF-8 (numbers in decimal), or NULL.
struct Field {
    bool null = true;
    QByteArray utf8;

    QString text() const { return QString::fromUtf8(utf8); }
};

// ADOQuery1: a static cursor over the result of its one statement.
class Query : public QObject {
    Q_OBJECT
  public:
    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    void SQL_Clear() { sql_.clear(); }
    void SQL_Add(const QString& line) { sql_ << line; }
    QString SQLText() const { return sql_.join("\n"); }

    // Binds a text parameter of the statement; the value never becomes statement text.
    void SetParameter(const QString& name, const QString& value);

    void Open();  // connects when needed; on failure raises and stays closed
    void Close(); // no effect while closed
    bool Active() const { return active_; }

    int RecordCount() const;
    bool Eof() const;
    int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
    QString FieldName(int position) const { return fieldNames_.value(position); }

    // The current row and its fields by position, as text.
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row);
    QString FieldText(int position) const;
    Field FieldAt(int row, int position) const;

    // Moves the current row by n records, stopping at the ends; raises while closed.
    void MoveBy(int n);

  signals:
    void ResultAboutToChange();
    void ResultChanged();
    void CurrentRowChanged(int row);

  private:
    friend class Connection;
    friend struct ReadAhead;
    friend struct ReadAheadStep;
    struct Plan;
    struct Result;
    struct SortKey;
    // The rows a result holds when it has every row of a table: the file they were read
    // from (by its opening), the table and the selected columns.
    struct Source {
        std::uint64_t opened = 0;
        std::string table;
        std::vector<int> selected;
        bool operator==(const Source&) const = default;
    };
    void requireActive() const;
    // The steps of Open.
    Plan planFor(const SelectStatement& statement, const jet4::Table& table) const;
    static Plan planFor(const SelectStatement& statement, const jet4::Table& table,
                        const QSet<QString>& checkedMemos,
                        const QHash<QString, QString>& parameters);
    ReadAheadStep* takeReadAheadStep(const Plan& plan, bool reuse);
    // Fills `result`, emptied first, whose memory it reuses.
    static Result scan(const jet4::Table& table, const Plan& plan, std::vector<SortKey>& keys,
                       Result result);
    // The ORDER BY keys taken from a result's own cells; false when the order column is
    // not among them as read text.
    static bool keysFromCells(const Result& result, const Plan& plan, const jet4::Table& table,
                              std::vector<SortKey>& keys);
    static void sortRows(Result& result, const std::vector<SortKey>& keys, bool descending);
    void commit(Result result, const Plan& plan, const jet4::Table& table);

    // A field as the result keeps it: a span of the result's text, NULL, or a memo that
    // was checked while the result was built but is read only when asked for (the list
    // shows titles, the viewer wants one body at a time).
    struct Cell {
        enum State : std::uint8_t { Text, Null, Deferred };
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        State state = Null;
    };
    // Where a row was read from, for its deferred memos.
    struct Place {
        std::uint32_t page = 0;
        std::uint32_t rowNumber = 0;
    };
    // The whole result in a few blocks rather than an allocation per field: start-up
    // lists every title twice, and fresh memory is slow to touch.
    struct Result {
        std::vector<Place> places;        // in scan order
        std::vector<Cell> cells;          // per place, one per field
        std::string text;                 // UTF-8 of every text cell
        std::vector<std::uint32_t> order; // result row -> place

        void clear() {
            places.clear();
            cells.clear();
            text.clear();
            order.clear();
        }
    };

    Connection* connection_;
    QStringList sql_;
    QHash<QString, QString> parameters_;
    bool active_ = false;
    QStringList fieldNames_;
    mutable Result result_; // kept after Close, for its memory and maybe its rows
    // Set while result_ holds every row of a table, unfiltered; the next statement over the
    // same rows and fields of the same open file then only orders them again.
    std::optional<Source> kept_;
    std::vector<int> columnOfField_;
    std::shared_ptr<const jet4::Table> table_;
    int current_ = -1;
};

} // namespace store
