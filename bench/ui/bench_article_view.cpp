// The article view on hostile pages: tables nested deep and long bodies full of 梦见, from
// the load of the page file to the view laid out and painted, against an ordinary article.
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "bench/RatioReporter.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/WebBrowser.h"
#include "store/ArticlePage.h"

namespace {

QString nestedTables(int depth) {
    return QString("<table><tr><td>").repeated(depth) + "梦见" +
           QString("</td></tr></table>").repeated(depth);
}

// About `bytes` of GBK text: sentences with a 梦见 in each.
QString dreamText(int bytes) {
    const QString sentence = QStringLiteral("梦见蛇，主财运亨通，家中平安。");
    return sentence.repeated(bytes / 30 + 1);
}

void showPage(benchmark::State& state, const QString& body) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/1.htm";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(store::PageBytes(store::PageLines("标题", store::MarkUpBody(body)))) < 0) {
        state.SkipWithError("cannot write the page");
        return;
    }
    file.close();
    platform::WebBrowser view;
    view.resize(600, 400);
    view.show();
    QSignalSpy loaded(&view, &platform::WebBrowser::DocumentComplete);
    for (auto _ : state) {
        const auto before = loaded.count();
        view.Navigate(path);
        while (loaded.count() == before)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.document()->size()); // the whole layout
        view.grab();
    }
}

void OrdinaryArticle(benchmark::State& state) {
    showPage(state, "<p>" + dreamText(1000) + "</p>");
}
void NestedTables(benchmark::State& state) {
    showPage(state, nestedTables(static_cast<int>(state.range(0))));
}
void DreamText(benchmark::State& state) {
    showPage(state, "<p>" + dreamText(static_cast<int>(state.range(0)) << 10) + "</p>");
}

BENCHMARK(OrdinaryArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedTables)->Arg(10)->Arg(15)->Arg(20)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(DreamText)->Arg(8)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"NestedTables/10", "NestedTables/15", "NestedTables/20",
                             "NestedTables/3000", "DreamText/8", "DreamText/128", "DreamText/1024"})
        if (const double speedup = reporter.speedup(name, "OrdinaryArticle"); speedup > 0)
            std::printf("%-20s / an ordinary article: %10.1f\n", name, 1 / speedup);
    reporter.printAbsoluteGoal("a 1 MiB body shown (ms)", "DreamText/1024", 1500);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
