// The logbook operations of a take-over and of the two saves on the same synthetic logbook of
// 25,000 routes, once in SQLite and once as Paradox tables (converted from the SQLite file), so
// that the two stores are compared in one run. Prints Google Benchmark's table.

#include "SyntheticLogbook.h"

#include "sqlite/SqliteLogbook.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Routes = 25000;

struct Stores
{
    QTemporaryDir dir;
    std::unique_ptr<Logbook> sqlite;
    std::unique_ptr<Logbook> paradox;

    Stores()
    {
        const QString file = dir.filePath(QStringLiteral("logbuch.sqlite"));
        const QString folder = dir.filePath(QStringLiteral("heft"));
        SyntheticLogbook::write(file, Routes);
        QDir().mkpath(folder);
        ParadoxContents::write(folder, SqliteTables::read(file));
        sqlite = std::make_unique<SqliteLogbook>(file);
        paradox = openParadoxLogbook(folder);
    }

    Logbook &store(int which) { return which == 0 ? *sqlite : *paradox; }
};

Stores &stores()
{
    static Stores instance;
    return instance;
}

void storeLabel(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "sqlite" : "paradox");
}

// What the take-over asks of the logbook: the summit, its routes, the route by name, its comments.
void BM_TakeOver(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    const SyntheticLogbook::Cases &cases = SyntheticLogbook::cases();
    const QString summitName = cases.foundSummitPage.section(u',', 0, 0);
    for (auto _ : state) {
        const std::optional<QString> summit = logbook.findSummit(summitName);
        benchmark::DoNotOptimize(logbook.routesOfSummit(*summit));
        benchmark::DoNotOptimize(logbook.routeKeysNamed(*summit, cases.benchRouteName));
        benchmark::DoNotOptimize(logbook.storedComments(cases.benchRouteKey));
    }
    storeLabel(state);
}

// The known-route save: ten new comments appended to one of the save routes, in turn.
void BM_KnownRouteSave(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    const QStringList &keys = SyntheticLogbook::cases().saveRouteKeys;
    const QString appended = QStringLiteral("17.12.2026 10:00 Neuer Kommentar über den Weg, etwa achtzig Zeichen lang.\r\n").repeated(10);
    int next = 0;
    for (auto _ : state)
        logbook.appendComments(keys[next++ % keys.size()], [&appended](const QString &) { return appended; });
    storeLabel(state);
}

// The new-route save: the next key of a summit with many routes, and the insert.
void BM_NewRouteSave(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    const QString summit = SyntheticLogbook::cases().allocationSummitKey;
    for (auto _ : state) {
        const std::optional<QString> greatest = logbook.greatestRouteKey(summit);
        const int number = greatest ? greatest->right(3).toInt() + 1 : 1;
        if (number > 999)
            state.SkipWithError("summit full");
        NewRouteRecord route;
        route.reg = summit + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
        route.name = QStringLiteral("Neuer Weg %1").arg(number);
        route.summitKey = summit;
        route.grade = QStringLiteral("VIIa");
        route.comments = QStringLiteral("17.12.2026 10:00 Erster Kommentar\r\n");
        logbook.storeNewRoute(route);
    }
    storeLabel(state);
}

BENCHMARK(BM_TakeOver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnownRouteSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewRouteSave)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    stores();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
