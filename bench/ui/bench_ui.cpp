// The window's hot paths with the carried dictionary and with a synthetic database of
// 100,000 articles: a title search, and a click up to the article page written and shown.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "bench/RatioReporter.h"
#include "platform/core/ProgramDirectory.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/WebBrowser.h"
#include "ui/Unit1.h"

namespace {

// A program folder holding the given database, and the window started on it.
struct Program {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    explicit Program(const QString& database) {
        QFile::copy(database, dir.path() + "/data.mdb");
        platform::SetProgramDirectory(dir.path());
        form = std::make_unique<TForm1>();
        form->show();
    }
};

QString gSyntheticDatabase;

Program& dictionary() {
    static Program p(":/MDB/DATA");
    return p;
}
Program& synthetic() {
    static Program p(gSyntheticDatabase);
    return p;
}

void search(benchmark::State& state, Program& program, const QString& keyword) {
    platform::SetProgramDirectory(program.dir.path());
    TForm1& form = *program.form;
    form.searchkeyword->setText(keyword);
    for (auto _ : state)
        form.Button_SearchClick(form.Button_Search);
    state.counters["hits"] = form.ADOQuery1->RecordCount();
}

void Search_dictionary(benchmark::State& state) {
    search(state, dictionary(), "梦见蛇");
}
void Search_100000_articles(benchmark::State& state) {
    search(state, synthetic(), "梦见蛇");
}
// The baseline for both: the full listing of the same database.
void FullListing_dictionary(benchmark::State& state) {
    TForm1& form = *dictionary().form;
    for (auto _ : state)
        form.Button_RefreshClick(form.Button_Refresh);
}

void ClickLongestArticle(benchmark::State& state) {
    Program& program = dictionary();
    platform::SetProgramDirectory(program.dir.path());
    TForm1& form = *program.form;
    form.Button_RefreshClick(form.Button_Refresh);
    int longest = 0;
    for (int r = 0; r < form.ADOQuery1->RecordCount(); ++r)
        if (form.ADOQuery1->FieldAt(r, 2).utf8.size() >
            form.ADOQuery1->FieldAt(longest, 2).utf8.size())
            longest = r;
    form.ADOQuery1->SetCurrentRow(longest);
    state.counters["hex_digits"] = static_cast<double>(form.ADOQuery1->FieldText(2).size());
    QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
    for (auto _ : state) {
        const auto before = loaded.count();
        form.DBGrid1CellClick(1);
        while (loaded.count() == before)
            QCoreApplication::processEvents();
    }
}

BENCHMARK(Search_dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(FullListing_dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_100000_articles)->Unit(benchmark::kMillisecond);
BENCHMARK(ClickLongestArticle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    platform::SetMessageBoxHook([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ui SYNTHETIC_100000.mdb [benchmark flags]\n");
        return 2;
    }
    gSyntheticDatabase = QString::fromLocal8Bit(argv[1]);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printAbsoluteGoal("search over the dictionary (ms)", "Search_dictionary", 10);
    reporter.printAbsoluteGoal("search over 100,000 articles (ms)", "Search_100000_articles", 100);
    reporter.printAbsoluteGoal("click to page written and loaded (ms)", "ClickLongestArticle", 5);
    std::printf("search over the dictionary / its full listing: %.3f\n",
                1 / reporter.speedup("Search_dictionary", "FullListing_dictionary"));
    std::fflush(stdout);
    benchmark::Shutdown();
    // The windows go before the application object does.
    dictionary().form.reset();
    synthetic().form.reset();
    return 0;
}
