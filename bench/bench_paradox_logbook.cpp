// The logbook operations of a take-over, of the two saves and of their undo on the same synthetic
// logbook of 25,000 routes (`--routes=N` for another size), once in SQLite and as Paradox tables
// (converted from the SQLite file), without and with a secondary index on REG_RGGNr, so that the
// stores are compared in one run. Prints Google Benchmark's table, then the targets: Paradox at
// most twice SQLite, and on every store an undo no dearer than the save it takes back.

#include "CollectingReporter.h"
#include "SaveOperations.h"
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

int routes = 25000; // --routes=N

struct Stores
{
    QTemporaryDir dir;
    std::unique_ptr<Logbook> sqlite;
    std::unique_ptr<Logbook> paradox;
    std::unique_ptr<Logbook> indexed; // Paradox with a secondary index on REG_RGGNr

    Stores()
    {
        const QString file = dir.filePath(QStringLiteral("logbuch.sqlite"));
        SyntheticLogbook::write(file, routes);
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

// Closed at the end of main, while Qt is still there: closing a Paradox logbook tidies its folder.
std::unique_ptr<Stores> &openStores()
{
    static std::unique_ptr<Stores> instance;
    return instance;
}

Stores &stores()
{
    if (!openStores())
        openStores() = std::make_unique<Stores>();
    return *openStores();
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

void BM_KnownRouteSave(benchmark::State &state)
{
    SaveOperations::knownRouteSaves(state, stores().store(int(state.range(0))));
    storeLabel(state);
}

void BM_NewRouteSave(benchmark::State &state)
{
    static QMap<int, int> spareSummits; // per store: summits handed over to so far
    SaveOperations::newRouteSaves(state, stores().store(int(state.range(0))), spareSummits[int(state.range(0))]);
    storeLabel(state);
}

void BM_PutBackComments(benchmark::State &state)
{
    SaveOperations::commentsPutBack(state, stores().store(int(state.range(0))));
    storeLabel(state);
}

void BM_DeleteRoute(benchmark::State &state)
{
    SaveOperations::newRoutesDeleted(state, stores().store(int(state.range(0))));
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
    std::printf("\nTargets (%d routes)\n", routes);
    bool allMet = true;
    int printed = 0;
    const auto verdict = [&](const char *what, std::optional<double> value, std::optional<double> base, double limit) {
        if (!value || !base)
            return;
        const double ratio = *value / *base;
        const bool met = ratio <= limit;
        allMet = allMet && met;
        ++printed;
        std::printf("  %-62s %6.2f  (at most %.2f)  %s\n", what, ratio, limit, met ? "met" : "MISSED");
    };
    for (const Ratio &ratio : ratios)
        verdict(ratio.what, at(ratio.benchmark, ratio.store), at(ratio.benchmark, 0), Limit);
    // An undo costs no more than the save it takes back, on the same store. Both wait for the
    // same syncs; a tenth is left for the run's noise.
    constexpr double UndoLimit = 1.1;
    const char *storeNames[] = {"SQLite", "Paradox", "Paradox with an index"};
    for (int store = 0; store < 3; ++store) {
        const std::string putBack = std::string("comments put back / known-route save, ") + storeNames[store];
        const std::string deleted = std::string("new route deleted / new-route save, ") + storeNames[store];
        verdict(putBack.c_str(), at("BM_PutBackComments", store), at("BM_KnownRouteSave", store), UndoLimit);
        verdict(deleted.c_str(), at("BM_DeleteRoute", store), at("BM_NewRouteSave", store), UndoLimit);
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
    // Our own flag, taken out before Google Benchmark sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--routes=")) {
            bool ok = false;
            routes = argument.mid(9).toInt(&ok);
            if (!ok || routes < 2000) {
                std::fprintf(stderr, "--routes wants a number of at least 2000\n");
                return 2;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    stores();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int result = printTargets(reporter);
    openStores().reset();
    return result;
}
