// The database: its header, its catalog of objects, and tables found by name.
#include <algorithm>

#include "jet4/header.h"
#include "jet4/reader.h"

namespace jet4 {

using namespace detail;
namespace fmt = format;

namespace {

struct CatalogEntry {
    std::int32_t id;
    std::string name;
    int type;
    std::uint32_t flags;
};

} // namespace

struct Database::Impl {
    std::shared_ptr<const FileImage> file;
    std::uint16_t codePage = 0;
    std::uint32_t sortOrder = 0;
    using Entry = CatalogEntry;
    std::vector<Entry> catalog;

    bool isTable(const Entry& e) const { return (e.type & 0x7F) == 1; }
    bool isSystem(const Entry& e) const { return (e.flags & 0x80000002u) != 0; }
};

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void checkWholePages(FileImage& file) {
    if (file.size < fmt::kPageSize)
        fail("the file is shorter than one page (" + std::to_string(file.size) + " bytes)");
    if (file.size % fmt::kPageSize != 0)
        fail("the file size " + std::to_string(file.size) +
             " is not a whole number of 4096-byte pages");
    if (file.size / fmt::kPageSize > 0xFFFFFF)
        fail("the file has more pages than a page pointer can name");
    file.pages = static_cast<std::uint32_t>(file.size / fmt::kPageSize);
}

// The catalog's rows with an Id and a Name: every object of the database.
std::vector<CatalogEntry> readCatalog(const Table& catalog) {
    const auto columnOf = [&](const char* name, std::initializer_list<ColumnType> types) {
        const auto& cs = catalog.columns();
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (equalsIgnoringAsciiCase(cs[i].name, name)) {
                if (std::find(types.begin(), types.end(), cs[i].type) == types.end())
                    fail(std::string("the catalog column ") + name + " has an unexpected type");
                return i;
            }
        fail(std::string("the catalog has no column ") + name);
    };
    const std::size_t idColumn = columnOf("Id", {ColumnType::Long});
    const std::size_t nameColumn = columnOf("Name", {ColumnType::Text, ColumnType::Memo});
    const std::size_t typeColumn = columnOf("Type", {ColumnType::Int, ColumnType::Long});
    const std::size_t flagsColumn = columnOf("Flags", {ColumnType::Long});
    std::vector<CatalogEntry> entries;
    catalog.scan([&](const RowView& row) {
        const Value id = row.value(idColumn);
        const Value name = row.value(nameColumn);
        if (id.isNull() || name.isNull()) return;
        const Value type = row.value(typeColumn);
        const Value flags = row.value(flagsColumn);
        entries.push_back({static_cast<std::int32_t>(id.integer), name.text,
                           type.isNull() ? 0 : static_cast<int>(type.integer),
                           flags.isNull() ? 0u : static_cast<std::uint32_t>(flags.integer)});
    });
    return entries;
}

} // namespace

Database::Database(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Database Database::openFile(const std::string& path) {
    return load(readFileImage(path));
}

bool Database::isUnchangedFileAt(const std::string& path) const {
    return impl_->file->unchangedAt(path);
}

Database Database::fromBytes(std::vector<std::uint8_t> bytes) {
    return load(fileImageOf(std::move(bytes)));
}

Database Database::load(const std::shared_ptr<FileImage>& file) {
    checkWholePages(*file);
    const FileImage::Use use(*file);
    const HeaderFields header = readHeader(file->page(0, "the header"));
    if (header.databaseKey != 0) fail("the database is encrypted, which is not supported");
    auto impl = std::make_shared<Impl>();
    impl->file = file;
    impl->codePage = header.codePage;
    impl->sortOrder = header.sortOrder;
    if (file->pages < 3)
        fail("the file has no system catalog (" + std::to_string(file->pages) + " pages)");
    // The catalog, MSysObjects, is defined on page 2 in every file.
    impl->catalog = readCatalog(Table(loadTable(file, 2, "MSysObjects")));
    return Database(impl);
}

std::vector<std::string> Database::tableNames() const {
    std::vector<std::string> names;
    for (const auto& e : impl_->catalog)
        if (impl_->isTable(e) && !impl_->isSystem(e)) names.push_back(e.name);
    return names;
}

std::vector<std::string> Database::systemTableNames() const {
    std::vector<std::string> names;
    for (const auto& e : impl_->catalog)
        if (impl_->isTable(e) && impl_->isSystem(e)) names.push_back(e.name);
    return names;
}

Table Database::table(const std::string& name) const {
    const auto& catalog = impl_->catalog;
    const auto find = [&](auto&& same) {
        return std::find_if(catalog.begin(), catalog.end(), [&](const Impl::Entry& e) {
            return impl_->isTable(e) && same(e.name);
        });
    };
    auto found = find([&](const std::string& n) { return n == name; });
    if (found == catalog.end())
        found = find([&](const std::string& n) { return equalsIgnoringAsciiCase(n, name); });
    if (found == catalog.end()) fail("the database has no table named '" + name + "'");
    const FileImage::Use use(*impl_->file);
    return Table(
        loadTable(impl_->file, static_cast<std::uint32_t>(found->id) & 0x00FFFFFF, found->name));
}

std::uint32_t Database::pageCount() const {
    return impl_->file->pages;
}
std::uint16_t Database::codePage() const {
    return impl_->codePage;
}
std::uint32_t Database::sortOrder() const {
    return impl_->sortOrder;
}

} // namespace jet4
