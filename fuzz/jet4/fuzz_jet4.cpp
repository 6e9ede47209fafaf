// libFuzzer target: open any bytes as a database and read everything a caller could:
// every table of the catalog, every value of every row in its dump form.
// Anything but a clean jet4::Error (a crash, a sanitizer report, another exception,
// a hang or a huge allocation) is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "dump.h"
#include "jet4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(data, data + size));
        auto names = db.tableNames();
        for (const auto& name : db.systemTableNames())
            names.push_back(name);
        for (const auto& name : names) {
            std::ostringstream sink;
            jet4::dumpTable(db.table(name), sink);
        }
    } catch (const jet4::Error&) {
    }
    return 0;
}
