// libFuzzer target: open any bytes as a database and read every table of its catalog
// twice: along the program's road (a scan that checks memos without decoding them, then
// each row read again by its place) and in full, every value of every row.
// Anything but a clean jet4::Error (a crash, a sanitizer report, another exception, a
// hang, a huge allocation, or a row the second pass reads otherwise than the scan) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "jet4/jet4.h"
#include "tests/jet4/ProgramRoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    std::optional<jet4::Database> db;
    try {
        db = jet4::Database::fromBytes(std::vector<std::uint8_t>(data, data + size));
        names = db->tableNames();
        for (const auto& name : db->systemTableNames())
            names.push_back(name);
    } catch (const jet4::Error&) {
        return 0;
    }
    for (const auto& name : names) {
        try {
            const jet4::Table table = db->table(name);
            const std::string problem = jet4test::walkAsTheProgramDoes(table);
            if (!problem.empty()) {
                std::fprintf(stderr, "program road: %s\n", problem.c_str());
                std::abort();
            }
            table.scan([&](const jet4::RowView& row) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const jet4::Value v = row.value(i);
                    if (table.columns()[i].type == jet4::ColumnType::Numeric && !v.isNull())
                        (void)jet4::formatNumeric(v.text, table.columns()[i].scale);
                }
            });
        } catch (const jet4::Error&) {
        }
    }
    return 0;
}
