// jet4dump FILE [TABLE...]: prints tables of an Access 2000 file in the text form of
// jet4/dump.h; without TABLE, every user table.
#include <iostream>

#include "jet4/dump.h"
#include "jet4/jet4.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cerr << "usage: jet4dump FILE [TABLE...]\n"
                     "Prints the columns and rows of the named tables, or of every user table.\n";
        return argc < 2 ? 2 : 0;
    }
    try {
        const jet4::Database db = jet4::Database::openFile(argv[1]);
        std::vector<std::string> names(argv + 2, argv + argc);
        if (names.empty()) names = db.tableNames();
        for (const auto& name : names)
            jet4::dumpTable(db.table(name), std::cout);
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "jet4dump: " << e.what() << '\n';
        return 1;
    }
}
