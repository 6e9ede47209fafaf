// Reader and writer for Access 2000 (Jet 4) database files, 4096-byte pages.
//
// The reader reads a file's pages as it needs them, into a cache of a few blocks, and
// checks every offset and length it follows, so a damaged or hostile file ends in
// jet4::Error, never in a crash, a hang or an allocation larger than the file. A
// Database, with its tables and the rows they visit, is used by one thread at a time,
// and a RowView only during the visit that hands it over. The writer (writer.h) lays out
// any set of tables, with the engine's system tables, in a fresh file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jet4 {

namespace detail {
class FileImage;
}

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    OLE = 0x0B,
    Memo = 0x0C,
    GUID = 0x0F,
    Numeric = 0x10
};

// The upper-case name jet4dump prints: BOOLEAN, BYTE, INT, LONG, MONEY, FLOAT, DOUBLE,
// DATETIME, BINARY, TEXT, OLE, MEMO, GUID, NUMERIC.
const char* typeName(ColumnType type);

struct Column {
    std::string name; // UTF-8
    ColumnType type = ColumnType::Long;
    int number = 0; // position in the table, 0-based
    int length = 0; // declared length in bytes as stored (TEXT: 2 per character; MEMO: 0)
    bool autoNumber = false;

    // Details of the stored definition.
    int columnId = 0;            // id given at creation, never renumbered
    bool fixed = false;          // stored in the fixed area of a row
    int fixedOffset = 0;         // offset in the fixed area (fixed columns)
    int varIndex = 0;            // slot in the variable-offset table (variable columns)
    std::uint8_t flags = 0;      // 0x01 fixed, 0x02 updatable, 0x04 auto long, 0x40 auto GUID, ...
    std::uint8_t extFlags = 0;   // 0x01 compressed Unicode
    std::uint16_t sortOrder = 0; // LCID of a text column's collation
    int precision = 0;           // NUMERIC
    int scale = 0;               // NUMERIC
};

// One value. Boolean, Byte, Int and Long are Integer (Boolean 0 or 1). Float, Double,
// Money and DateTime are Real: Money in currency units (the stored count of 1/10000
// units divided by 10000; `integer` keeps that count exactly), DateTime in days since 1899-12-30
// with the time of day as the fraction. Text and Memo are Text in UTF-8. Binary, OLE, GUID and
// Numeric are Bytes holding the stored bytes (Numeric: the 17 stored bytes, see formatNumeric).
struct Value {
    enum class Kind { Null, Integer, Real, Text, Bytes } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text; // UTF-8, or the raw bytes for Kind::Bytes

    bool isNull() const { return kind == Kind::Null; }
};

class Table;
class RowView;

class Database {
  public:
    static Database openFile(const std::string& path);
    static Database fromBytes(std::vector<std::uint8_t> bytes);

    std::vector<std::string> tableNames() const;       // user tables, catalog order
    std::vector<std::string> systemTableNames() const; // system tables, catalog order
    // Any table of the catalog, user or system. An exact name wins; otherwise the
    // name is matched without regard to ASCII case, as the engine does.
    Table table(const std::string& name) const;

    // True when `path` names the file this database reads and the file has not changed
    // since it was opened (same device and inode, size and modification time); false for
    // a database read from memory.
    bool isUnchangedFileAt(const std::string& path) const;

    std::uint32_t pageCount() const;
    std::uint16_t codePage() const;  // header field, e.g. 936
    std::uint32_t sortOrder() const; // header field, LCID in the low 16 bits

  private:
    struct Impl;
    explicit Database(std::shared_ptr<const Impl> impl);
    static Database load(const std::shared_ptr<detail::FileImage>& file);
    std::shared_ptr<const Impl> impl_;
};

struct IndexInfo {
    std::string name;
    std::vector<int> columns;    // column numbers
    std::vector<bool> ascending; // per column
    std::uint8_t flags = 0;      // 0x01 unique, 0x02 ignore nulls, 0x08 required
    bool primaryKey = false;
    std::uint32_t rootPage = 0;
    std::uint32_t usageMapPointer = 0; // row + page of the index's page map
};

class Table {
  public:
    const std::string& name() const;
    const std::vector<Column>& columns() const; // ordered by column position
    const std::vector<IndexInfo>& indexes() const;
    std::uint32_t definitionPage() const;
    std::uint32_t storedRowCount() const; // the count in the definition; scans do not use it
    std::uint32_t autoNumberValue() const;
    const std::vector<std::uint32_t>& dataPages() const; // owned pages, scan order

    // Visits every live row in scan order. The RowView decodes a column only when asked,
    // so a caller that filters on the title never pays for the memo. Throws Error on damage.
    void scan(const std::function<void(const RowView&)>& visit) const;

    // Visits the one row a scan reached at this page and row number (RowView::page() and
    // rowNumber() of that visit); throws Error if there is no live row there.
    void readRow(std::uint32_t page, unsigned rowNumber,
                 const std::function<void(const RowView&)>& visit) const;

    struct Impl;

  private:
    friend class Database;
    friend class RowView;
    bool viewRow(const std::uint8_t* page, std::uint32_t pageNumber, unsigned row, RowView& view,
                 bool direct) const;
    explicit Table(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

class RowView {
  public:
    std::size_t size() const; // number of columns
    Value value(std::size_t position) const;
    bool isNull(std::size_t position) const;
    // Appends the UTF-8 text of a Text or Memo column to out and returns true, or returns
    // false for NULL. Lets a scan reuse one buffer instead of building a Value per row.
    bool appendText(std::size_t position, std::string& out) const;
    // Checks everything appendText would read (row, memo pointers, chains) without
    // decoding the text; returns false for NULL. Throws where appendText would.
    bool checkText(std::size_t position) const;
    // Row and page of this row, as an index entry points at it.
    std::uint32_t page() const { return page_; }
    std::uint8_t rowNumber() const { return rowNumber_; }

  private:
    friend class Table;
    RowView() = default;
    const Table::Impl* table_ = nullptr;
    const std::uint8_t* row_ = nullptr;
    std::size_t length_ = 0;
    std::size_t columnsInRow_ = 0;
    const std::uint8_t* nullMask_ = nullptr;
    std::size_t varCount_ = 0;
    std::size_t varTable_ = 0; // offset of var_off[0] in the row
    std::size_t eod_ = 0;
    std::uint32_t page_ = 0;
    std::uint8_t rowNumber_ = 0;

    void parse(const std::uint8_t* row, std::size_t length, bool hasVariable);
    bool present(std::size_t position) const;
    bool varSpan(int varIndex, std::size_t& begin, std::size_t& end) const;
    void storedBytes(std::size_t position, const std::uint8_t*& data, std::size_t& size) const;
    bool readText(std::size_t position, std::string* out) const; // out null: check only
    const std::uint8_t* fixedData(const Column& c, std::size_t size) const;
    // The stored bytes of a memo or OLE value: a view into the file, or into `scratch`
    // when the value is spread over a chain of rows. Without `scratch` a chain is only
    // walked and checked, and the view is empty.
    std::string_view longValue(const std::uint8_t* field, std::size_t size,
                               std::string* scratch) const;
};

// Formats the 17 stored bytes of a Numeric value with the column's scale as a decimal
// number, e.g. "-12.340".
std::string formatNumeric(std::string_view stored, int scale);

} // namespace jet4
