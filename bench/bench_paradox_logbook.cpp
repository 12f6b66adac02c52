// The logbook operations of a take-over, of the two saves and of their undo on the same synthetic logbook of
// 25,000 routes, once in SQLite and as Paradox tables (converted from the SQLite file), without
// and with a secondary index on REG_RGGNr, so that the stores are compared in one run. Prints
// Google Benchmark's table.

#include "CollectingReporter.h"
#include "SyntheticLogbook.h"

#include "sqlite/SqliteLogbook.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/TableWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int Routes = 25000;

struct Stores
{
    QTemporaryDir dir;
    std::unique_ptr<Logbook> sqlite;
    std::unique_ptr<Logbook> paradox;
    std::unique_ptr<Logbook> indexed; // Paradox with a secondary index on REG_RGGNr

    Stores()
    {
        const QString file = dir.filePath(QStringLiteral("logbuch.sqlite"));
        SyntheticLogbook::write(file, Routes);
        const LogbookContents contents = SqliteTables::read(file);
        const QString folder = dir.filePath(QStringLiteral("heft"));
        const QString indexedFolder = dir.filePath(QStringLiteral("heft-mit-index"));
        for (const QString &path : {folder, indexedFolder}) {
            QDir().mkpath(path);
            ParadoxContents::write(path, contents);
        }
        TableWriter::SecondaryOptions index;
        index.fields = QStringList{QStringLiteral("REG_RGGNr")};
        TableWriter::writeSecondaryIndex(indexedFolder, QStringLiteral("wege"), index);
        sqlite = std::make_unique<SqliteLogbook>(file);
        paradox = openParadoxLogbook(folder);
        indexed = openParadoxLogbook(indexedFolder);
    }

    Logbook &store(int which) { return which == 0 ? *sqlite : which == 1 ? *paradox : *indexed; }
};

Stores &stores()
{
    static Stores instance;
    return instance;
}

void storeLabel(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "sqlite" : state.range(0) == 1 ? "paradox" : "paradox, secondary index");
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

// The new-route save: the next key of a summit with many routes, and the insert. A summit whose
// keys run out (999 routes) hands over to a summit of its own for the benchmark, so any number of
// iterations and repetitions stores new keys only.
void BM_NewRouteSave(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    static QMap<int, int> spareSummits; // per store: summits handed over to so far
    int &spare = spareSummits[int(state.range(0))];
    const auto summitKey = [&spare] {
        return spare == 0 ? SyntheticLogbook::cases().allocationSummitKey : QStringLiteral("SSZX%1").arg(spare, 3, 10, QLatin1Char('0'));
    };
    for (auto _ : state) {
        QString summit = summitKey();
        std::optional<QString> greatest = logbook.greatestRouteKey(summit);
        int number = greatest ? greatest->right(3).toInt() + 1 : 1;
        if (number > 999) {
            ++spare;
            summit = summitKey();
            greatest = logbook.greatestRouteKey(summit);
            number = greatest ? greatest->right(3).toInt() + 1 : 1;
        }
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

// The undo of an append: one of the save routes' comments put back to what they were before ten
// comments were appended, and the next round appends them again (not timed).
void BM_PutBackComments(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    const QStringList &keys = SyntheticLogbook::cases().saveRouteKeys;
    const QString appended = QStringLiteral("17.12.2026 10:00 Neuer Kommentar über den Weg, etwa achtzig Zeichen lang.\r\n").repeated(10);
    int next = 0;
    try {
        for (auto _ : state) {
            const QString &reg = keys[next++ % keys.size()];
            state.PauseTiming();
            const QString before = logbook.storedComments(reg).value_or(QString());
            logbook.appendComments(reg, [&appended](const QString &) { return appended; });
            state.ResumeTiming();
            logbook.replaceComments(reg, [&](const QString &stored) {
                return stored == before + appended ? std::optional<QString>(before) : std::nullopt;
            });
        }
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
    storeLabel(state);
}

// The undo of a new-route save: the route stored (not timed) at the next key of a summit with
// many routes, then deleted if it is still as stored.
void BM_DeleteRoute(benchmark::State &state)
{
    Logbook &logbook = stores().store(int(state.range(0)));
    const QString summit = SyntheticLogbook::cases().allocationSummitKey;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            const std::optional<QString> greatest = logbook.greatestRouteKey(summit);
            NewRouteRecord route;
            route.reg = summit + QStringLiteral("%1").arg(greatest ? greatest->right(3).toInt() + 1 : 1, 3, 10, QLatin1Char('0'));
            route.name = QStringLiteral("Neuer Weg");
            route.summitKey = summit;
            route.grade = QStringLiteral("VIIa");
            route.comments = QStringLiteral("17.12.2026 10:00 Erster Kommentar\r\n");
            logbook.storeNewRoute(route);
            state.ResumeTiming();
            logbook.deleteRoute(route.reg, [&route](const NewRouteRecord &stored) {
                return stored.name == route.name && stored.comments == route.comments;
            });
        }
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
    storeLabel(state);
}

BENCHMARK(BM_TakeOver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KnownRouteSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NewRouteSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PutBackComments)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DeleteRoute)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Paradox at most twice the SQLite time, for each operation.
int printTargets(const CollectingReporter &reporter)
{
    struct Ratio
    {
        const char *what;
        const char *benchmark;
        int store;
    };
    const Ratio ratios[] = {
        {"take-over, Paradox / SQLite", "BM_TakeOver", 1},
        {"known-route save, Paradox / SQLite", "BM_KnownRouteSave", 1},
        {"known-route save, Paradox with an index / SQLite", "BM_KnownRouteSave", 2},
        {"new-route save, Paradox / SQLite", "BM_NewRouteSave", 1},
        {"new-route save, Paradox with an index / SQLite", "BM_NewRouteSave", 2},
        {"comments put back, Paradox / SQLite", "BM_PutBackComments", 1},
        {"comments put back, Paradox with an index / SQLite", "BM_PutBackComments", 2},
        {"new route deleted, Paradox / SQLite", "BM_DeleteRoute", 1},
        {"new route deleted, Paradox with an index / SQLite", "BM_DeleteRoute", 2},
    };
    constexpr double Limit = 2.0;
    const auto at = [&](const std::string &benchmark, int store) -> std::optional<double> {
        const auto found = reporter.nanoseconds.find(benchmark + "/" + std::to_string(store) + "/real_time");
        return found == reporter.nanoseconds.end() ? std::nullopt : std::optional<double>(found->second);
    };
    std::printf("\nTargets\n");
    bool allMet = true;
    int printed = 0;
    for (const Ratio &ratio : ratios) {
        const std::optional<double> paradox = at(ratio.benchmark, ratio.store);
        const std::optional<double> sqlite = at(ratio.benchmark, 0);
        if (!paradox || !sqlite)
            continue;
        const double value = *paradox / *sqlite;
        const bool met = value <= Limit;
        allMet = allMet && met;
        ++printed;
        std::printf("  %-55s %6.2f  (at most %.2f)  %s\n", ratio.what, value, Limit, met ? "met" : "MISSED");
    }
    for (const std::string &error : reporter.errors) {
        std::printf("  error: %s\n", error.c_str());
        allMet = false;
    }
    if (printed == 0)
        std::printf("  (the benchmarks behind the targets did not run)\n");
    std::fflush(stdout);
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    stores();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printTargets(reporter);
}
