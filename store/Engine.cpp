#include "store/Engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "jet4/jet4.h"
#include "store/Like.h"

namespace store {

namespace {

bool isText(jet4::ColumnType type) {
    return type == jet4::ColumnType::Text || type == jet4::ColumnType::Memo;
}

// The types whose values read as integers (and sort as numbers).
bool isInteger(jet4::ColumnType type) {
    return type == jet4::ColumnType::Boolean || type == jet4::ColumnType::Byte ||
           type == jet4::ColumnType::Int || type == jet4::ColumnType::Long;
}

// A real number as an integer of the same order, so that Real, DateTime and Money
// columns sort by value: the bits of a double ordered as IEEE 754's total order, with -0
// as 0 and every NaN after the numbers.
qint64 orderOfReal(double value) {
    if (std::isnan(value)) return std::numeric_limits<qint64>::max();
    if (value == 0) value = 0; // -0
    qint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? bits ^ std::numeric_limits<qint64>::max() : bits;
}

// Appends one field's text to `out` (a number in decimal, bytes in upper-case hex) and
// returns false for NULL. A number's order also goes to `number`: an integer's value, or
// a real's or a decimal's order (orderOfReal).
bool appendField(const jet4::RowView& row, std::size_t position, const jet4::Column& column,
                 std::string& out, std::optional<qint64>* number = nullptr) {
    if (isText(column.type)) return row.appendText(position, out);
    const jet4::Value v = row.value(position);
    switch (v.kind) {
    case jet4::Value::Kind::Null:
        return false;
    case jet4::Value::Kind::Integer: {
        // Several times cheaper than through a QString, and every listing writes one
        // number per row.
        char digits[24];
        auto* const end = std::to_chars(digits, digits + sizeof digits, v.integer).ptr;
        out.append(digits, static_cast<std::size_t>(end - digits));
        if (number) *number = v.integer;
        return true;
    }
    case jet4::Value::Kind::Real:
        out += QByteArray::number(v.real, 'g', 15).toStdString();
        if (number) *number = orderOfReal(v.real);
        return true;
    case jet4::Value::Kind::Text:
        out += v.text;
        return true;
    case jet4::Value::Kind::Bytes:
        if (column.type == jet4::ColumnType::Numeric) {
            // A decimal reads as its digits, as the engine shows it, and sorts by value; the
            // double's rounding keeps the order of any two values it can tell apart.
            const std::string digits = jet4::formatNumeric(v.text, column.scale);
            out += digits;
            if (number) *number = orderOfReal(std::strtod(digits.c_str(), nullptr));
            return true;
        }
        out += QByteArray(v.text.data(), static_cast<qsizetype>(v.text.size()))
                   .toHex()
                   .toUpper()
                   .toStdString();
        return true;
    }
    return false;
}

int columnPosition(const std::vector<jet4::Column>& columns, const QString& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw DatabaseError("No column named '" + name.toStdString() + "' in the table");
}

} // namespace

// What one statement asks of one table, resolved against its columns.
struct Query::Plan {
    std::vector<int> selected; // column positions, in field order
    int whereColumn = -1;
    QString pattern;
    int orderColumn = -1;
    bool descending = false;
    std::vector<bool> memo;        // per field: read when asked for
    std::vector<bool> checkMemo;   // per field: walk its storage during the scan
    QStringList newlyCheckedMemos; // "table/column"
    bool operator==(const Plan&) const = default;
};

// An ORDER BY value of one row: NULL, a number (an integer, or a real as orderOfReal gives
// it), or text (a span of the result's text).
struct Query::SortKey {
    bool null = true;
    std::optional<qint64> number;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// ---- Reading ahead ----

// What a thread read ahead: the open file, and for each statement in turn the plan it
// was run with and its result; a statement that only ordered the rows before it again
// keeps that order alone.
struct ReadAheadStep {
    QString sql;
    Query::Plan plan;
    std::optional<Query::Result> result;
    std::vector<std::uint32_t> order;
};

struct ReadAhead {
    QString path;
    std::unique_ptr<jet4::Database> database;
    std::vector<ReadAheadStep> steps;
    std::size_t next = 0;

    static void run(ReadAhead& ahead, const QStringList& statements);
};

namespace {

// The one read-ahead of the process; the thread is joined before anything is taken, and
// at exit at the latest.
struct PendingReadAhead {
    std::thread thread;
    std::unique_ptr<ReadAhead> ahead;
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~PendingReadAhead() { wait(); }
} pendingReadAhead;

std::vector<std::uint32_t> identityOrder(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    return order;
}

} // namespace

// The same steps as Query::Open on a fresh connection, keeping each statement's result.
void ReadAhead::run(ReadAhead& ahead, const QStringList& statements) {
    try {
        ahead.database =
            std::make_unique<jet4::Database>(jet4::Database::openFile(ahead.path.toStdString()));
        QSet<QString> checkedMemos;
        std::optional<std::pair<std::string, std::vector<int>>> kept; // table, fields
        Query::Result* rows = nullptr;                                // of the step kept
        for (const QString& sql : statements) {
            const SelectStatement statement = ParseSelect(sql);
            if (statement.where) return;
            const jet4::Table table = ahead.database->table(statement.table.toStdString());
            ReadAheadStep step{sql, Query::planFor(statement, table, checkedMemos, {}), {}, {}};
            const Query::Plan& plan = step.plan;
            std::vector<Query::SortKey> keys;
            const std::pair<std::string, std::vector<int>> source{statement.table.toStdString(),
                                                                  plan.selected};
            if (rows && plan.newlyCheckedMemos.isEmpty() && kept == source &&
                (plan.orderColumn < 0 || Query::keysFromCells(*rows, plan, table, keys))) {
                std::vector<std::uint32_t> own = std::move(rows->order);
                rows->order = identityOrder(rows->places.size());
                if (plan.orderColumn >= 0) Query::sortRows(*rows, keys, plan.descending);
                step.order = std::exchange(rows->order, std::move(own));
            } else {
                step.result = Query::scan(table, plan, keys, {});
                if (plan.orderColumn >= 0) Query::sortRows(*step.result, keys, plan.descending);
            }
            for (const QString& key : plan.newlyCheckedMemos)
                checkedMemos.insert(key);
            ahead.steps.push_back(std::move(step));
            if (ahead.steps.back().result) rows = &*ahead.steps.back().result;
            kept = source;
        }
    } catch (...) {
        // Left for the connection's own read to meet and report.
    }
}

void StartReadAhead(const QString& path, const QStringList& statements) {
    pendingReadAhead.wait();
    auto ahead = std::make_unique<ReadAhead>();
    ahead->path = path;
    ahead->steps.reserve(static_cast<std::size_t>(statements.size()));
    try {
        pendingReadAhead.thread =
            std::thread(ReadAhead::run, std::ref(*ahead), QStringList(statements));
    } catch (const std::system_error&) {
        return; // no thread to spare: everything is read when asked for
    }
    pendingReadAhead.ahead = std::move(ahead);
}

namespace {

// The read-ahead of this file, if there was one and the file is unchanged since.
std::unique_ptr<ReadAhead> takeReadAhead(const QString& path) {
    pendingReadAhead.wait();
    std::unique_ptr<ReadAhead> ahead = std::move(pendingReadAhead.ahead);
    if (!ahead || ahead->path != path || !ahead->database ||
        !ahead->database->isUnchangedFileAt(path.toStdString()))
        return nullptr;
    return ahead;
}

} // namespace

// ---- Connection strings ----

QString QuoteConnectionValue(const QString& value) {
    const bool plain = !value.contains(u';') && !value.startsWith(u'"') &&
                       !value.startsWith(u'\'') && value == value.trimmed();
    if (plain) return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QHash<QString, QString> ParseConnectionString(const QString& text) {
    QHash<QString, QString> pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
            if (semicolon < 0) break; // a trailing word without "=": nothing to take
            i = semicolon + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            for (; i < n; ++i) {
                if (text[i] != quote) {
                    value += text[i];
                } else if (i + 1 < n && text[i + 1] == quote) {
                    value += quote; // a doubled quote stands for itself
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            const qsizetype next = text.indexOf(u';', i);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(u';', i);
            const qsizetype stop = next < 0 ? n : next;
            value = text.mid(i, stop - i).trimmed();
            i = stop + 1;
        }
        if (!key.isEmpty()) pairs.insert(key, value);
    }
    return pairs;
}

// ---- Connection ----

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    readAhead_.reset();
    // Queries may outlive their connection when both go with the same owner.
    for (Query* q : queries_)
        q->connection_ = nullptr;
}

void Connection::Open() {
    if (database_) return;
    const auto pairs = ParseConnectionString(connectionString_);
    if (pairs.value("provider").trimmed().compare(kProvider, Qt::CaseInsensitive) != 0)
        throw DatabaseError("Provider cannot be found: '" + pairs.value("provider").toStdString() +
                            "'");
    const QString path = pairs.value("data source");
    if (path.isEmpty()) throw DatabaseError("The connection names no data source");
    if (std::unique_ptr<ReadAhead> ahead = takeReadAhead(path)) {
        database_ = std::move(ahead->database);
        readAhead_ = std::move(ahead);
    } else {
        database_ = std::make_unique<jet4::Database>(jet4::Database::openFile(path.toStdString()));
    }
    ++opened_;
}

void Connection::Attach(jet4::Database database) {
    Close();
    database_ = std::make_unique<jet4::Database>(std::move(database));
    ++opened_;
}

void Connection::Close() {
    if (!database_) return;
    for (Query* q : queries_)
        q->Close();
    database_.reset();
    readAhead_.reset();
    // The next open may find another file at the same path.
    checkedMemos_.clear();
}

const jet4::Database& Connection::Database() const {
    if (!database_) throw DatabaseError("The connection is closed");
    return *database_;
}

// ---- Query ----

Query::Query(Connection* connection, QObject* parent) : QObject(parent), connection_(connection) {
    connection_->queries_.push_back(this);
}

Query::~Query() {
    if (!connection_) return;
    auto& qs = connection_->queries_;
    qs.erase(std::remove(qs.begin(), qs.end(), this), qs.end());
}

void Query::SetParameter(const QString& name, const QString& value) {
    parameters_.insert(name.startsWith(':') ? name.mid(1) : name, value);
}

void Query::Open() {
    if (active_) return;
    const SelectStatement statement = ParseSelect(SQLText());
    if (!connection_) throw DatabaseError("The query has no connection");
    connection_->Open();
    const jet4::Table table = connection_->Database().table(statement.table.toStdString());
    const Plan plan = planFor(statement, table);
    Source source{connection_->opened_, statement.table.toStdString(), plan.selected};
    // The same rows and fields as the result kept from the last statement, read from the
    // same open file: only their order can differ.
    const bool reuse = plan.whereColumn < 0 && plan.newlyCheckedMemos.isEmpty() && kept_ == source;
    ReadAheadStep* ahead = takeReadAheadStep(plan, reuse);
    // Rows ordered again need their keys, unless the read-ahead ordered them already.
    std::vector<SortKey> orderKeys;
    const bool needsKeys = reuse && !ahead && plan.orderColumn >= 0;
    const bool reorder = reuse && (!needsKeys || keysFromCells(result_, plan, table, orderKeys));
    kept_.reset(); // until this result is in place
    Result result;
    if (reorder) {
        result = std::move(result_);
        result.order = ahead ? std::move(ahead->order) : identityOrder(result.places.size());
    } else if (ahead && !reuse) {
        result = std::move(*ahead->result);
    } else {
        result = scan(table, plan, orderKeys, std::move(result_));
    }
    if (plan.orderColumn >= 0 && !ahead) sortRows(result, orderKeys, plan.descending);
    for (const QString& key : plan.newlyCheckedMemos)
        connection_->checkedMemos_.insert(key);
    commit(std::move(result), plan, table);
    // A filtered result lacks rows that another statement may want.
    if (plan.whereColumn < 0) kept_ = std::move(source);
}

// The next step read ahead, when it is this statement read as it would be read here:
// the same plan, and the same rows again or new ones as here. Any other statement ends
// the read-ahead.
ReadAheadStep* Query::takeReadAheadStep(const Plan& plan, bool reuse) {
    std::unique_ptr<ReadAhead>& ahead = connection_->readAhead_;
    if (!ahead) return nullptr;
    if (ahead->next < ahead->steps.size()) {
        ReadAheadStep& step = ahead->steps[ahead->next];
        if (step.sql == SQLText() && step.plan == plan && step.result.has_value() != reuse) {
            ++ahead->next;
            ++connection_->readAheadTaken_;
            return &step;
        }
    }
    ahead.reset();
    return nullptr;
}

Query::Plan Query::planFor(const SelectStatement& statement, const jet4::Table& table) const {
    return planFor(statement, table, connection_->checkedMemos_, parameters_);
}

Query::Plan Query::planFor(const SelectStatement& statement, const jet4::Table& table,
                           const QSet<QString>& checkedMemos,
                           const QHash<QString, QString>& parameters) {
    const auto& columns = table.columns();
    Plan plan;
    if (statement.allColumns)
        for (std::size_t i = 0; i < columns.size(); ++i)
            plan.selected.push_back(static_cast<int>(i));
    else
        for (const QString& name : statement.columns)
            plan.selected.push_back(columnPosition(columns, name));
    if (statement.where) {
        plan.whereColumn = columnPosition(columns, statement.where->column);
        if (!parameters.contains(statement.where->parameter))
            throw DatabaseError("No value given for the parameter '" +
                                statement.where->parameter.toStdString() + "'");
        plan.pattern = parameters.value(statement.where->parameter);
    }
    if (statement.orderBy) {
        plan.orderColumn = columnPosition(columns, statement.orderBy->column);
        plan.descending = statement.orderBy->descending;
    }
    // A memo is walked once per opened file, so that a damaged one fails the listing
    // rather than a later click; its text is read only when asked for.
    for (int c : plan.selected) {
        const bool memo = columns[c].type == jet4::ColumnType::Memo;
        const QString key = statement.table + "/" + QString::fromStdString(columns[c].name);
        const bool unchecked = memo && !checkedMemos.contains(key);
        plan.memo.push_back(memo);
        plan.checkMemo.push_back(unchecked);
        if (unchecked) plan.newlyCheckedMemos << key;
    }
    return plan;
}

namespace {

std::uint32_t narrow(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw DatabaseError("The result is too large to hold");
    return static_cast<std::uint32_t>(n);
}

} // namespace

Query::Result Query::scan(const jet4::Table& table, const Plan& plan, std::vector<SortKey>& keys,
                          Result result) {
    const auto& columns = table.columns();
    result.clear();
    // Sized up front from the table's own row count and pages, within reason: memory that
    // is reserved but never written costs nothing, while growing by copies would touch
    // everything twice.
    const std::size_t pages = table.dataPages().size();
    const std::size_t rowsHint =
        std::min<std::size_t>({table.storedRowCount(), pages * 256, std::size_t{1} << 20});
    result.places.reserve(rowsHint);
    result.cells.reserve(rowsHint * plan.selected.size());
    result.text.reserve(std::min<std::size_t>(pages * 8192, std::size_t{16} << 20));
    if (plan.orderColumn >= 0) keys.reserve(rowsHint);
    std::string where;
    table.scan([&](const jet4::RowView& row) {
        if (plan.whereColumn >= 0) {
            // A NULL never matches LIKE.
            where.clear();
            const auto c = static_cast<std::size_t>(plan.whereColumn);
            if (!appendField(row, c, columns[c], where) ||
                !JetLike(QString::fromUtf8(where.data(), static_cast<qsizetype>(where.size())),
                         plan.pattern))
                return;
        }
        result.places.push_back({row.page(), row.rowNumber()});
        for (std::size_t i = 0; i < plan.selected.size(); ++i) {
            const auto position = static_cast<std::size_t>(plan.selected[i]);
            Cell cell;
            if (plan.memo[i]) {
                const bool null =
                    plan.checkMemo[i] ? !row.checkText(position) : row.isNull(position);
                cell.state = null ? Cell::Null : Cell::Deferred;
            } else {
                const std::size_t at = result.text.size();
                if (appendField(row, position, columns[position], result.text)) {
                    cell.state = Cell::Text;
                    cell.offset = narrow(at);
                    cell.size = narrow(result.text.size() - at);
                }
            }
            result.cells.push_back(cell);
        }
        if (plan.orderColumn >= 0) {
            SortKey key;
            const std::size_t at = result.text.size();
            const auto c = static_cast<std::size_t>(plan.orderColumn);
            key.null = !appendField(row, c, columns[c], result.text, &key.number);
            key.offset = narrow(at);
            key.size = narrow(result.text.size() - at);
            keys.push_back(key);
        }
    });
    result.order.resize(result.places.size());
    for (std::size_t i = 0; i < result.order.size(); ++i)
        result.order[i] = static_cast<std::uint32_t>(i);
    return result;
}

bool Query::keysFromCells(const Result& result, const Plan& plan, const jet4::Table& table,
                          std::vector<SortKey>& keys) {
    const auto field = std::find(plan.selected.begin(), plan.selected.end(), plan.orderColumn);
    if (field == plan.selected.end()) return false;
    const auto k = static_cast<std::size_t>(field - plan.selected.begin());
    if (plan.memo[k]) return false; // its text may not have been read
    const jet4::ColumnType type = table.columns()[static_cast<std::size_t>(plan.orderColumn)].type;
    const bool integer = isInteger(type);
    // A real's text is rounded: its order comes from the stored value.
    if (!integer && !isText(type)) return false;
    const std::size_t fields = plan.selected.size();
    keys.resize(result.places.size());
    for (std::size_t row = 0; row < keys.size(); ++row) {
        const Cell& cell = result.cells[row * fields + k];
        SortKey& key = keys[row];
        key = {};
        if (cell.state != Cell::Text) continue;
        key.null = false;
        key.offset = cell.offset;
        key.size = cell.size;
        if (integer) {
            qint64 n = 0;
            const char* text = result.text.data() + cell.offset;
            if (std::from_chars(text, text + cell.size, n).ec == std::errc()) key.number = n;
        }
    }
    return true;
}

void Query::sortRows(Result& result, const std::vector<SortKey>& keys, bool descending) {
    // Text keys are compared as the strings they read as, each made once.
    std::vector<QString> texts;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].null || keys[i].number) continue;
        if (texts.empty()) texts.resize(keys.size());
        texts[i] = QString::fromUtf8(result.text.data() + keys[i].offset,
                                     static_cast<qsizetype>(keys[i].size));
    }
    auto& order = result.order;
    // Numbers only, the usual case: sorted as (value, position) pairs, which keeps equal
    // values in their present order as the stable sort below does, at a fraction of its cost.
    if (std::all_of(keys.begin(), keys.end(),
                    [](const SortKey& k) { return !k.null && k.number.has_value(); })) {
        std::vector<std::pair<qint64, std::uint32_t>> pairs(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            pairs[i] = {*keys[order[i]].number, static_cast<std::uint32_t>(i)};
        if (descending)
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
                return a.first > b.first || (a.first == b.first && a.second < b.second);
            });
        else
            std::sort(pairs.begin(), pairs.end());
        std::vector<std::uint32_t> sorted(order.size());
        for (std::size_t i = 0; i < pairs.size(); ++i)
            sorted[i] = order[pairs[i].second];
        order = std::move(sorted);
        return;
    }
    // NULLs sort first, as Jet sorts them; numbers by value, text by its characters.
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        const SortKey& x = keys[a];
        const SortKey& y = keys[b];
        if (x.null || y.null) return x.null && !y.null;
        if (x.number && y.number) return *x.number < *y.number;
        const QString tx = x.number ? QString::number(*x.number) : texts[a];
        const QString ty = y.number ? QString::number(*y.number) : texts[b];
        return tx.compare(ty, Qt::CaseInsensitive) < 0;
    };
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
}

void Query::commit(Result result, const Plan& plan, const jet4::Table& table) {
    emit ResultAboutToChange();
    fieldNames_.clear();
    for (int c : plan.selected)
        fieldNames_ << QString::fromStdString(table.columns()[c].name);
    result_ = std::move(result);
    columnOfField_ = plan.selected;
    table_ = std::make_shared<const jet4::Table>(table);
    current_ = result_.order.empty() ? -1 : 0;
    active_ = true;
    emit ResultChanged();
    emit CurrentRowChanged(current_);
}

void Query::Close() {
    if (!active_) return;
    emit ResultAboutToChange();
    active_ = false;
    // The rows stay for the next statement (see kept_); at least their memory does: the
    // program lists twice at start, and fresh memory is slow to touch.
    table_.reset();
    fieldNames_.clear();
    current_ = -1;
    emit ResultChanged();
}

void Query::requireActive() const {
    if (!active_) throw DatabaseError("Operation is not allowed when the object is closed");
}

int Query::RecordCount() const {
    requireActive();
    return static_cast<int>(result_.order.size());
}

bool Query::Eof() const {
    requireActive();
    return result_.order.empty();
}

void Query::SetCurrentRow(int row) {
    requireActive();
    if (row < 0 || row >= RecordCount() || row == current_) return;
    current_ = row;
    emit CurrentRowChanged(current_);
}

QString Query::FieldText(int position) const {
    requireActive();
    if (current_ < 0) throw DatabaseError("Either BOF or EOF is True: there is no current row");
    return FieldAt(current_, position).text();
}

Field Query::FieldAt(int row, int position) const {
    requireActive();
    if (row < 0 || row >= RecordCount() || position < 0 || position >= FieldCount())
        throw DatabaseError("List index out of bounds");
    const std::uint32_t place = result_.order[static_cast<std::size_t>(row)];
    Cell& cell = result_.cells[static_cast<std::size_t>(place) * columnOfField_.size() +
                               static_cast<std::size_t>(position)];
    if (cell.state == Cell::Deferred) {
        const Place& p = result_.places[place];
        std::string text;
        table_->readRow(p.page, p.rowNumber, [&](const jet4::RowView& view) {
            view.appendText(static_cast<std::size_t>(columnOfField_[position]), text);
        });
        cell.offset = narrow(result_.text.size());
        cell.size = narrow(text.size());
        result_.text += text;
        cell.state = Cell::Text;
    }
    Field f;
    if (cell.state == Cell::Text) {
        f.null = false;
        f.utf8 = QByteArray(result_.text.data() + cell.offset, static_cast<qsizetype>(cell.size));
    }
    return f;
}

void Query::MoveBy(int n) {
    requireActive();
    if (result_.order.empty()) return;
    SetCurrentRow(std::clamp(current_ + n, 0, RecordCount() - 1));
}

} // namespace store
