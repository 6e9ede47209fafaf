// Our files read by two other readers: mdbtools (mdb-schema, mdb-export) and the npm
// package mdb-reader. Both print the jet4dump form (oracle/); all three must agree.
// Skipped with a message where a reader is not installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "tests/jet4/TestSupport.h"
#include "tests/jet4/TypeTable.h"
#include "tests/support/Skip.h"
#include "tools/mkdb/ArticleDatabase.h"

using namespace jet4test;

namespace {

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command and returns its standard output; a failure status fails the test.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 65536> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

bool available(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

class Oracles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!available("mdb-export") || !available("mdb-schema"))
            SKIP_UNLESS_CI("mdbtools is not installed (Debian package mdbtools)");
        if (!available("node") || !std::filesystem::exists(oracle() + "/node_modules/mdb-reader"))
            SKIP_UNLESS_CI("mdb-reader is not installed: run npm ci in " << oracle());
    }
    static std::string oracle() { return JET4_ORACLE_DIR; }
    static std::string ours(const std::string& file) {
        return run(quote(JET4DUMP_EXE) + " " + quote(file));
    }
    static std::string mdbtools(const std::string& file) {
        return run("python3 " + quote(oracle() + "/mdbtools_dump.py") + " " + quote(file));
    }
    static std::string mdbReader(const std::string& file) {
        return run("cd " + quote(oracle()) + " && node mdbreader_dump.mjs " + quote(file));
    }
    TempDir dir;
};

std::vector<mkdb::ArticleRow> articles(std::size_t n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::set<std::int32_t> ids;
    std::vector<mkdb::ArticleRow> rows;
    while (rows.size() < n) {
        const auto id = static_cast<std::int32_t>(random());
        if (!ids.insert(id).second) continue;
        std::string title = repeatUtf8("梦见", 1 + random() % 3) + std::to_string(rows.size());
        rows.push_back({id, title, hexDigits(16 * (2 + random() % 100), random())});
    }
    return rows;
}

// Applies a replacement throughout a dump.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// mdb-export prints zero-length text exactly like NULL, so its dump can only be
// compared with ours after empty cells become \N.
std::string emptyAsNull(const std::string& dump) {
    std::string out;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '#') {
            std::string row;
            std::size_t start = 0;
            while (true) {
                const std::size_t tab = line.find('\t', start);
                const std::string cell =
                    line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                row += cell.empty() ? "\\N" : cell;
                if (tab == std::string::npos) break;
                row += '\t';
                start = tab + 1;
            }
            line = row;
        }
        out += line + '\n';
    }
    return out;
}

// Compares two dumps line by line and reports the first difference, shortened.
void expectSameDump(const std::string& theirs, const std::string& ours, const char* reader) {
    std::istringstream a(theirs), b(ours);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, x));
        const bool moreB = static_cast<bool>(std::getline(b, y));
        if (!moreA && !moreB) return;
        if (x != y || moreA != moreB) {
            ADD_FAILURE() << reader << " differs at line " << line << ":\n  " << reader << ": "
                          << (moreA ? x.substr(0, 160) : "(end)")
                          << "\n  jet4dump: " << (moreB ? y.substr(0, 160) : "(end)");
            return;
        }
    }
}

} // namespace

// libmdb renders text into a bind buffer of 16384 bytes by default and cuts longer
// values silently; the longest body here (9664 digits) stays below it. mdb-export prints
// zero-length text as NULL; mdb-reader tells the two apart like our reader.
TEST_F(Oracles, WrittenFilesReadTheSameEverywhere) {
    const struct {
        const char* name;
        std::vector<mkdb::ArticleRow> rows;
    } files[] = {
        {"boundary", boundaryRows()},
        {"empty", {}},
        {"one", articles(1)},
        {"three-thousand", articles(3000)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = (dir.path() / (std::string(f.name) + ".mdb")).string();
        writeFile(path, mkdb::writeArticleDatabase(f.rows, 1));
        const std::string dump = ours(path);
        EXPECT_EQ(dump.substr(0, dump.find("#ROWS")),
                  "#TABLE Article\n#COL 0 编号 LONG 4 auto\n#COL 1 标题 TEXT 100 -\n"
                  "#COL 2 内容 MEMO 0 -\n");
        EXPECT_NE(dump.find("#ROWS " + std::to_string(f.rows.size()) + "\n"), std::string::npos);
        expectSameDump(mdbtools(path), emptyAsNull(dump), "mdbtools");
        expectSameDump(mdbReader(path), dump, "mdb-reader");
    }
}

// Every column type with its boundary values, NULL and long values, as our writer stores
// them: all three readers print the dump the type table expects, the oracles' known
// shortcomings listed in the table.
TEST_F(Oracles, EveryColumnTypeReadsTheSameEverywhere) {
    const std::string path = (dir.path() / "types.mdb").string();
    writeFile(path, typeDatabase());
    const std::string dump = ours(path);
    EXPECT_EQ(dump, typeDump(Reader::Ours));
    expectSameDump(mdbtools(path), typeDump(Reader::Mdbtools), "mdbtools");
    expectSameDump(mdbReader(path), typeDump(Reader::MdbReader), "mdb-reader");
}

// The same comparison on files that Access made. Known differences: mdbtools does not
// mark GUID autonumbers and prints zero-length text as NULL, mdb-reader reports no stored length
// for Boolean columns, and on overflow rows both differ from Access (test_fixtures checks those
// rows).
TEST_F(Oracles, AccessMadeFilesReadTheSameEverywhere) {
    if (!std::filesystem::is_directory(JET4_FIXTURES))
        SKIP_UNLESS_CI("the Access-made fixtures are not here: " << JET4_FIXTURES);
    for (const auto& entry : std::filesystem::directory_iterator(JET4_FIXTURES)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".mdb" || path.find("overflowTest") != std::string::npos)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string dump = ours(path);
        expectSameDump(mdbtools(path),
                       emptyAsNull(replaceAll(dump, " GUID 16 auto\n", " GUID 16 -\n")),
                       "mdbtools");
        expectSameDump(replaceAll(mdbReader(path), " BOOLEAN 0 ", " BOOLEAN 1 "), dump,
                       "mdb-reader");
    }
}
