#include "Engine.h"

#include <algorithm>
#include <charconv>

#include "Like.h"
#include "jet4.h"

namespace store {

namespace {

// QByteArray::number goes through a QString; this is several times cheaper, and every
// listing writes one number per row.
QByteArray decimal(qint64 n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return QByteArray(digits, static_cast<qsizetype>(end - digits));
}

Field toField(const jet4::Value& v) {
    Field f;
    switch (v.kind) {
    case jet4::Value::Kind::Null:
        break;
    case jet4::Value::Kind::Integer:
        f.null = false;
        f.isNumber = true;
        f.number = v.integer;
        f.utf8 = decimal(v.integer);
        break;
    case jet4::Value::Kind::Real:
        f.null = false;
        f.utf8 = QByteArray::number(v.real, 'g', 15);
        break;
    case jet4::Value::Kind::Text:
        f.null = false;
        f.utf8 = QByteArray(v.text.data(), static_cast<qsizetype>(v.text.size()));
        break;
    case jet4::Value::Kind::Bytes:
        f.null = false;
        f.utf8 = QByteArray(v.text.data(), static_cast<qsizetype>(v.text.size())).toHex().toUpper();
        break;
    }
    return f;
}

bool isText(jet4::ColumnType type) {
    return type == jet4::ColumnType::Text || type == jet4::ColumnType::Memo;
}

// Reads one field of a row; text goes through a reused buffer, so each field costs one
// allocation of its own size.
Field readField(const jet4::RowView& row, std::size_t position, bool text, std::string& buffer) {
    if (!text) return toField(row.value(position));
    Field f;
    buffer.clear();
    if (row.appendText(position, buffer)) {
        f.null = false;
        f.utf8 = QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
    }
    return f;
}

int columnPosition(const std::vector<jet4::Column>& columns, const QString& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw DatabaseError("No column named '" + name.toStdString() + "' in the table");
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
    database_ = std::make_unique<jet4::Database>(jet4::Database::openFile(path.toStdString()));
}

void Connection::Close() {
    if (!database_) return;
    for (Query* q : queries_)
        q->Close();
    database_.reset();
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
};

void Query::Open() {
    if (active_) return;
    const SelectStatement statement = ParseSelect(SQLText());
    if (!connection_) throw DatabaseError("The query has no connection");
    connection_->Open();
    const jet4::Table table = connection_->Database().table(statement.table.toStdString());
    const Plan plan = planFor(statement, table);
    std::vector<Field> orderKeys;
    std::vector<Row> rows = scan(table, plan, orderKeys);
    if (plan.orderColumn >= 0) sortRows(rows, orderKeys, plan.descending);
    for (const QString& key : plan.newlyCheckedMemos)
        connection_->checkedMemos_.insert(key);
    commit(std::move(rows), plan, table);
}

Query::Plan Query::planFor(const SelectStatement& statement, const jet4::Table& table) const {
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
        if (!parameters_.contains(statement.where->parameter))
            throw DatabaseError("No value given for the parameter '" +
                                statement.where->parameter.toStdString() + "'");
        plan.pattern = parameters_.value(statement.where->parameter);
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
        const bool unchecked = memo && !connection_->checkedMemos_.contains(key);
        plan.memo.push_back(memo);
        plan.checkMemo.push_back(unchecked);
        if (unchecked) plan.newlyCheckedMemos << key;
    }
    return plan;
}

std::vector<Query::Row> Query::scan(const jet4::Table& table, const Plan& plan,
                                    std::vector<Field>& orderKeys) {
    const auto& columns = table.columns();
    std::vector<Row> rows;
    std::string buffer;
    auto read = [&](const jet4::RowView& row, int c) {
        return readField(row, static_cast<std::size_t>(c), isText(columns[c].type), buffer);
    };
    table.scan([&](const jet4::RowView& row) {
        if (plan.whereColumn >= 0) {
            // A NULL never matches LIKE.
            const Field f = read(row, plan.whereColumn);
            if (f.null || !JetLike(f.text(), plan.pattern)) return;
        }
        Row out;
        out.page = row.page();
        out.rowNumber = row.rowNumber();
        out.fields.reserve(plan.selected.size());
        for (std::size_t i = 0; i < plan.selected.size(); ++i) {
            if (!plan.memo[i]) {
                out.fields.push_back(read(row, plan.selected[i]));
                continue;
            }
            const auto position = static_cast<std::size_t>(plan.selected[i]);
            Field f;
            f.null = plan.checkMemo[i] ? !row.checkText(position) : row.isNull(position);
            f.deferred = !f.null;
            out.fields.push_back(std::move(f));
        }
        if (plan.orderColumn >= 0) orderKeys.push_back(read(row, plan.orderColumn));
        rows.push_back(std::move(out));
    });
    return rows;
}

void Query::sortRows(std::vector<Row>& rows, const std::vector<Field>& keys, bool descending) {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // NULLs sort first, as Jet sorts them; numbers by value, text by its characters.
    auto less = [&](std::size_t a, std::size_t b) {
        const Field& x = keys[a];
        const Field& y = keys[b];
        if (x.null || y.null) return x.null && !y.null;
        if (x.isNumber && y.isNumber) return x.number < y.number;
        return x.text().compare(y.text(), Qt::CaseInsensitive) < 0;
    };
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

void Query::commit(std::vector<Row> rows, const Plan& plan, const jet4::Table& table) {
    emit ResultAboutToChange();
    fieldNames_.clear();
    for (int c : plan.selected)
        fieldNames_ << QString::fromStdString(table.columns()[c].name);
    rows_ = std::move(rows);
    columnOfField_ = plan.selected;
    table_ = std::make_shared<const jet4::Table>(table);
    current_ = rows_.empty() ? -1 : 0;
    active_ = true;
    emit ResultChanged();
    emit CurrentRowChanged(current_);
}

void Query::Close() {
    if (!active_) return;
    emit ResultAboutToChange();
    active_ = false;
    rows_.clear();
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
    return static_cast<int>(rows_.size());
}

bool Query::Eof() const {
    requireActive();
    return rows_.empty();
}

void Query::SetCurrentRow(int row) {
    requireActive();
    if (row < 0 || row >= static_cast<int>(rows_.size()) || row == current_) return;
    current_ = row;
    emit CurrentRowChanged(current_);
}

QString Query::FieldText(int position) const {
    requireActive();
    if (current_ < 0) throw DatabaseError("Either BOF or EOF is True: there is no current row");
    return FieldAt(current_, position).text();
}

const Field& Query::FieldAt(int row, int position) const {
    requireActive();
    if (row < 0 || row >= static_cast<int>(rows_.size()) || position < 0 ||
        position >= FieldCount())
        throw DatabaseError("List index out of bounds");
    Row& r = rows_[static_cast<std::size_t>(row)];
    Field& f = r.fields[static_cast<std::size_t>(position)];
    if (f.deferred) {
        std::string text;
        table_->readRow(r.page, r.rowNumber, [&](const jet4::RowView& view) {
            view.appendText(static_cast<std::size_t>(columnOfField_[position]), text);
        });
        f.utf8 = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        f.deferred = false;
    }
    return f;
}

void Query::MoveBy(int n) {
    requireActive();
    if (rows_.empty()) return;
    SetCurrentRow(std::clamp(current_ + n, 0, static_cast<int>(rows_.size()) - 1));
}

} // namespace store
