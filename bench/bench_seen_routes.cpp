// "Neues auf meinen Wegen" at scale (Google Benchmark), on the synthetic logbook of 10,000 routes:
//  - OwnWorkPerPage: what the program does for one visited page beyond loading it and the pause,
//    with 1,000 remembered pages: the page's text joined, split and read, summit and route found,
//    the comments compared with the stored ones (examinePage on a page of 100 comments), and what
//    the visit tells remembered in the history file (a committed, synced write). Target: < 50 ms.
//  - LoadRememberedPages: the start of a run with 10,000 remembered pages: read from the history
//    file and put in visiting order. Target: < 100 ms.
//  - CountUnseenRoutes: the start's count of the routes no remembered page names (every route
//    key of the logbook against the 10,000 pages), made until the note is told once.
// Exits 1 when a target is missed. Run by scripts/bench.sh.
#include "CollectingReporter.h"
#include "SyntheticLogbook.h"

#include "history/History.h"
#include "history/SeenPages.h"
#include "import/BatchPage.h"
#include "sqlite/SqliteLogbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int Routes = 10000;
constexpr int PerPageRemembered = 1000;
constexpr int LoadRemembered = 10000;

QString logbookPath;
QString historyPath(int remembered)
{
    return QFileInfo(logbookPath).dir().filePath(QStringLiteral("verlauf-%1.sqlite").arg(remembered));
}

// Every route key of the logbook gets a page, the first `count` of them, seen by an earlier run.
void rememberPages(const QString &file, const QString &logbook, const QStringList &keys, int count)
{
    History history(file);
    QList<SeenPage> pages;
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count && i < keys.size(); ++i) {
        pages.append(SeenPage{logbook, QStringLiteral("https://zackenwelt.test/wege/weg/%1").arg(i), keys.at(i),
                              earlier.addSecs(i), QStringLiteral("01.05.2021 10:00"), SeenPage::State::Ok, i % 3});
    }
    history.rememberVisit(pages);
}

void OwnWorkPerPage(benchmark::State &state)
{
    SqliteLogbook logbook(logbookPath);
    History history(historyPath(PerPageRemembered));
    const QStringList body{SyntheticLogbook::benchRoutePage(100)};
    const QUrl url(QStringLiteral("https://zackenwelt.test/wege/weg/bench"));
    qint64 run = 10;
    for (auto _ : state) {
        const BatchPage page = examinePage(logbook, url, body);
        if (page.outcome != BatchOutcome::NewComments) {
            state.SkipWithError("the bench route's page did not read as new comments");
            return;
        }
        history.rememberVisit(SeenPages::fromVisit(page, logbook.location(), QDateTime::currentDateTimeUtc(), ++run));
    }
}
BENCHMARK(OwnWorkPerPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadRememberedPages(benchmark::State &state)
{
    const History history(historyPath(LoadRemembered));
    const QString logbook = SqliteLogbook(logbookPath).location();
    for (auto _ : state) {
        const QList<SeenPage> ordered = SeenPages::visitingOrder(history.seenPages(logbook));
        if (ordered.size() != LoadRemembered) {
            state.SkipWithError("not every remembered page was read");
            return;
        }
        benchmark::DoNotOptimize(ordered.constData());
    }
}
BENCHMARK(LoadRememberedPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void CountUnseenRoutes(benchmark::State &state)
{
    SqliteLogbook logbook(logbookPath);
    const History history(historyPath(LoadRemembered));
    const QList<SeenPage> remembered = history.seenPages(logbook.location());
    for (auto _ : state) {
        QSet<QString> seen;
        for (const SeenPage &page : remembered)
            seen.insert(page.reg);
        int unseen = 0;
        for (const QString &key : logbook.routeKeys())
            unseen += seen.contains(key) ? 0 : 1;
        benchmark::DoNotOptimize(unseen);
    }
}
BENCHMARK(CountUnseenRoutes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    logbookPath = dir.filePath(QStringLiteral("logbook.sqlite"));
    SyntheticLogbook::write(logbookPath, Routes);
    {
        SqliteLogbook logbook(logbookPath);
        const QStringList keys = logbook.routeKeys();
        rememberPages(historyPath(PerPageRemembered), logbook.location(), keys, PerPageRemembered);
        rememberPages(historyPath(LoadRemembered), logbook.location(), keys, LoadRemembered);
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = reporter.errors.empty() ? 0 : 1;
    for (const std::string &error : reporter.errors)
        std::printf("failed: %s\n", error.c_str());
    const auto target = [&](const char *name, double limitMs) {
        // Timed in real time, the benchmark's run is named "<name>/real_time".
        auto found = reporter.nanoseconds.find(name);
        if (found == reporter.nanoseconds.end())
            found = reporter.nanoseconds.find(std::string(name) + "/real_time");
        if (found == reporter.nanoseconds.end()) {
            std::printf("target: %s not measured (left out by a filter)\n", name);
            return;
        }
        const double ms = found->second / 1e6;
        std::printf("target: %s %.2f ms (limit %.0f ms)%s\n", name, ms, limitMs, ms < limitMs ? "" : "  MISSED");
        if (ms >= limitMs)
            status = 1;
    };
    target("OwnWorkPerPage", 50);
    target("LoadRememberedPages", 100);
    return status;
}
