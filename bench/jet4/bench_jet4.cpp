// Full scans of a 3,000-article database by our reader and by libmdb, measured in the
// same run; the report ends with the ratios and the size of the carried database per
// hex digit of its bodies.
// glib first: mdbtools.h includes it inside extern "C", which breaks its C++ parts.
#include <glib.h>
#include <mdbtools.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "bench/RatioReporter.h"
#include "jet4/jet4.h"
#include "tools/mkdb/ArticleDatabase.h"
#include "tools/mkdb/ArticleText.h"

namespace {

struct Sample {
    std::string path;
    std::size_t rows;
};

// A synthetic database written once per run into the temporary folder.
const Sample& sample(std::size_t rows) {
    static std::map<std::size_t, Sample> made;
    auto it = made.find(rows);
    if (it == made.end()) {
        const auto path =
            std::filesystem::temp_directory_path() /
            ("bench_jet4_" + std::to_string(rows) + "_" + std::to_string(::getpid()) + ".mdb");
        const auto bytes = mkdb::writeArticleDatabase(mkdb::syntheticArticles(rows, 2013119), 1);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        it = made.emplace(rows, Sample{path.string(), rows}).first;
    }
    return it->second;
}

void removeSamples() {
    for (std::size_t rows : {3000u, 100000u})
        std::filesystem::remove(sample(rows).path);
}

// Our reader: decode every column of every row (or only the titles).
std::size_t ourScan(const jet4::Table& table, bool titlesOnly) {
    std::size_t bytes = 0;
    std::string title, body;
    table.scan([&](const jet4::RowView& row) {
        bytes += static_cast<std::size_t>(row.value(0).integer & 1);
        title.clear();
        row.appendText(1, title);
        bytes += title.size();
        if (!titlesOnly) {
            body.clear();
            row.appendText(2, body);
            bytes += body.size();
        }
    });
    return bytes;
}

std::size_t ourOpenAndScan(const std::string& path) {
    const auto db = jet4::Database::openFile(path);
    return ourScan(db.table("Article"), false);
}

// libmdb doing the same work through its bound-column interface, with a bind buffer
// large enough for the longest body.
class Libmdb {
  public:
    Libmdb(const std::string& path, bool titlesOnly) : columns_(titlesOnly ? 2 : 3) {
        mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (!mdb_) throw std::runtime_error("libmdb cannot open " + path);
        mdb_set_bind_size(mdb_, kBind);
        mdb_read_catalog(mdb_, MDB_TABLE);
        table_ = mdb_read_table_by_name(mdb_, const_cast<gchar*>("Article"), MDB_TABLE);
        if (!table_) throw std::runtime_error("libmdb finds no Article table");
        mdb_read_columns(table_);
        for (int c = 0; c < columns_; ++c) {
            buffers_[c].resize(kBind);
            mdb_bind_column(table_, c + 1, buffers_[c].data(), &lengths_[c]);
        }
    }
    ~Libmdb() {
        if (table_) mdb_free_tabledef(table_);
        if (mdb_) mdb_close(mdb_);
    }
    std::size_t scan() {
        mdb_rewind_table(table_);
        std::size_t bytes = 0;
        while (mdb_fetch_row(table_)) {
            bytes += static_cast<std::size_t>(std::atoi(buffers_[0].data()) & 1);
            for (int c = 1; c < columns_; ++c)
                bytes += static_cast<std::size_t>(lengths_[c]);
        }
        return bytes;
    }

  private:
    static constexpr std::size_t kBind = 65536;
    MdbHandle* mdb_ = nullptr;
    MdbTableDef* table_ = nullptr;
    int columns_;
    std::vector<char> buffers_[3];
    int lengths_[3] = {0, 0, 0};
};

// Open the file, find Article, read every row: the whole job of a first listing.
void BM_OurOpenAndScan3000(benchmark::State& state) {
    const auto& s = sample(3000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ourOpenAndScan(s.path));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
void BM_LibmdbOpenAndScan3000(benchmark::State& state) {
    const auto& s = sample(3000);
    for (auto _ : state) {
        Libmdb reader(s.path, false);
        benchmark::DoNotOptimize(reader.scan());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
// A scan of a table already open: every later listing or search.
void BM_OurScan3000(benchmark::State& state) {
    const auto& s = sample(3000);
    const auto table = jet4::Database::openFile(s.path).table("Article");
    for (auto _ : state)
        benchmark::DoNotOptimize(ourScan(table, false));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
void BM_LibmdbScan3000(benchmark::State& state) {
    const auto& s = sample(3000);
    Libmdb reader(s.path, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.scan());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
void BM_OurTitleScan100k(benchmark::State& state) {
    const auto& s = sample(100000);
    const auto table = jet4::Database::openFile(s.path).table("Article");
    for (auto _ : state)
        benchmark::DoNotOptimize(ourScan(table, true));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
void BM_LibmdbTitleScan100k(benchmark::State& state) {
    const auto& s = sample(100000);
    Libmdb reader(s.path, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.scan());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.rows));
}
BENCHMARK(BM_OurOpenAndScan3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibmdbOpenAndScan3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurScan3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibmdbScan3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurTitleScan100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibmdbTitleScan100k)->Unit(benchmark::kMillisecond);

// Bytes of the file per hex digit of its bodies.
void printSize(const bench::RatioReporter& reporter, const char* what, const std::string& path) {
    const auto db = jet4::Database::openFile(path);
    std::size_t digits = 0, rows = 0;
    db.table("Article").scan([&](const jet4::RowView& row) {
        std::string body;
        row.appendText(2, body);
        digits += body.size();
        ++rows;
    });
    const auto size = std::filesystem::file_size(path);
    std::printf("%s: %zu articles, %zu hex digits, %ju bytes\n", what, rows, digits,
                static_cast<std::uintmax_t>(size));
    if (digits)
        reporter.printGoal((std::string(what) + ": bytes per hex digit").c_str(),
                           static_cast<double>(size) / static_cast<double>(digits), 2.0, false);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printGoal("open + full scan, 3000 articles: our reader vs libmdb",
                       reporter.speedup("BM_OurOpenAndScan3000", "BM_LibmdbOpenAndScan3000"), 3.0);
    reporter.printGoal("full scan of an open table, 3000 articles: ours vs libmdb",
                       reporter.speedup("BM_OurScan3000", "BM_LibmdbScan3000"), 3.0);
    reporter.printGoal("title scan of an open table, 100000 articles: ours vs libmdb",
                       reporter.speedup("BM_OurTitleScan100k", "BM_LibmdbTitleScan100k"), 3.0);
    reporter.printAbsoluteGoal("title scan of 100000 articles", "BM_OurTitleScan100k", 100.0);
    // The Access-made original: 2,830,336 bytes for 1.26 million digits, 2.25 per digit.
    printSize(reporter, "synthetic 2954 articles", [] {
        const auto path = std::filesystem::temp_directory_path() / "bench_jet4_2954.mdb";
        const auto bytes = mkdb::writeArticleDatabase(mkdb::syntheticArticles(2954, 2013119), 1);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }());
    std::filesystem::remove(std::filesystem::temp_directory_path() / "bench_jet4_2954.mdb");
    if (std::filesystem::exists(CARRIED_DATABASE))
        printSize(reporter, "carried database", CARRIED_DATABASE);
    else
        std::printf("carried database not built yet: %s\n", CARRIED_DATABASE);
    removeSamples();
    benchmark::Shutdown();
    return 0;
}
