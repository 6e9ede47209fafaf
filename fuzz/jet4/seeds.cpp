// Writes the seed corpus of fuzz_jet4: small files made by our writer. Besides whole
// Article databases there are a few with a catalog cut down to the rows and columns a
// reader needs, a third of the size: the fuzzer runs them faster and spends its
// mutations on the structures it reads.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "jet4/columns.h"
#include "jet4/jet4.h"
#include "jet4/text.h"
#include "jet4/writer.h"
#include "tools/mkdb/ArticleDatabase.h"

namespace {

using namespace jet4::detail;

std::string hex(std::size_t n) {
    std::string s(n, '0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = "0123456789ABCDEF"[(i * 7 + i / 3) % 16];
    return s;
}

// MSysObjects with Id, ParentId, Name, Type and Flags, the container Tables and one table.
std::vector<std::uint8_t> smallFile(const std::vector<mkdb::ArticleRow>& rows) {
    const auto column = [](const char16_t* name, jet4::ColumnType type, int length = 0) {
        ColumnDef c;
        c.name = name;
        c.type = type;
        c.length = length;
        c.compressed = type == jet4::ColumnType::Text || type == jet4::ColumnType::Memo;
        return c;
    };
    TableLayout catalog;
    catalog.name = "MSysObjects";
    catalog.system = true;
    catalog.columns = {
        column(u"Id", jet4::ColumnType::Long), column(u"ParentId", jet4::ColumnType::Long),
        column(u"Name", jet4::ColumnType::Text, 510), column(u"Type", jet4::ColumnType::Int),
        column(u"Flags", jet4::ColumnType::Long)};
    catalog.indexes = {{u"ParentIdName", {1, 2}, 0x81, false}};
    catalog.rows = {
        {Cell::of(0x0F000001), Cell::of(0x0F000000), Cell::ofText(u"Tables"), Cell::of(3),
         Cell::of(INT32_MIN)},
        {Cell::pageOf("Article"), Cell::of(0x0F000001), Cell::ofText(u"Article"), Cell::of(1),
         Cell::of(0)},
    };
    TableLayout article;
    article.name = "Article";
    ColumnDef id = column(u"编号", jet4::ColumnType::Long);
    id.autoLong = true;
    article.columns = {id, column(u"标题", jet4::ColumnType::Text, 100),
                       column(u"内容", jet4::ColumnType::Memo)};
    article.indexes = {{u"ID", {0}, 0x81, false}};
    for (const auto& r : rows)
        article.rows.push_back({Cell::of(r.id),
                                r.title ? Cell::ofText(utf8ToUtf16(*r.title)) : Cell::null(),
                                r.body ? Cell::ofText(utf8ToUtf16(*r.body)) : Cell::null()});
    FileLayout layout;
    layout.groups = {{{catalog}}, {{article}}};
    return writeFile(layout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_jet4_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::vector<mkdb::ArticleRow> forms = {{2147483647, std::nullopt, std::nullopt},
                                                 {-1, std::string(), hex(62)},
                                                 {0, std::string("abc"), hex(1000)},
                                                 {-2147483647, std::string("被蛇咬,ab"), hex(2039)},
                                                 {7, std::string("café"), hex(9664)}};
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds = {
        {"empty", mkdb::writeArticleDatabase({}, 1)},
        {"one", mkdb::writeArticleDatabase({{1, std::string("蛇"), hex(32)}}, 1)},
        {"forms", mkdb::writeArticleDatabase(forms, 1)},
        {"small-one", smallFile({{1, std::string("蛇"), hex(32)}})},
        {"small-forms", smallFile(forms)},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(dir / (std::string(name) + ".mdb"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    return 0;
}
