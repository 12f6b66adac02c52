// Speed of the import at real scale: a synthetic logbook of 25,000 routes (and one of 50,000),
// route pages of 10, 100 and 1,000 comments. Prints Google Benchmark's table, then the targets.
//
// Run through scripts/bench.sh; extra arguments go to Google Benchmark (e.g. --benchmark_filter).

#include "CollectingReporter.h"
#include "SyntheticLogbook.h"

#include "DisplayDoubles.h"
#include "import/CommentComparison.h"
#include "import/ImportWorkflow.h"
#include "import/MemoText.h"
#include "import/PageText.h"
#include "import/RouteKeys.h"
#include "import/RoutePage.h"
#include "import/SummitRouteMatching.h"
#include "sqlite/SqliteLogbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The 25,000-route logbook backs every benchmark; the 50,000-route one is only used by TakeOver,
// to measure how the take-over grows with the logbook.
constexpr int SmallLogbook = 25000;
constexpr int LargeLogbook = 50000;
// Each benchmark passed through withPageSizes in main runs once per size, and its run is named
// ".../comments:N", the names printTargets looks up.
const std::vector<int> PageSizes{10, 100, 1000};

// The synthetic logbook files, by their number of routes.
std::map<int, QString> logbookFiles;

// The workflow as the window runs it, with display doubles and the real SQLite logbook.
struct Harness
{
    // Members are built in declaration order, so displays, page and logbook exist before workflow
    // takes them; moving workflow above them would hand it unbuilt objects. logbookFiles.at throws
    // for a size main has not written.
    explicit Harness(int routes)
        : logbook(logbookFiles.at(routes))
        , workflow(displays, page, logbook)
    {
        // Done once in the constructor, so no timed take-over includes it.
        workflow.fillAreaNames();
    }

    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    SqliteLogbook logbook;
    ImportWorkflow workflow;
};

std::string text(const QString &value)
{
    return value.toStdString();
}

// Checks run after the timed loop, so they cost nothing in the measurement; a failed check marks
// the run as an error, and printTargets then exits 1.
void failIf(benchmark::State &state, bool wrong, const QString &what)
{
    if (wrong)
        state.SkipWithError(text(what).c_str());
}

void SplitAndReadRoutePage(benchmark::State &state)
{
    // The page is a single element text, joined and split again as the take-over does with a
    // page's elements.
    const QStringList texts{SyntheticLogbook::benchRoutePage(int(state.range(0)))};
    RoutePage page;
    for (auto _ : state) {
        page = readRoutePage(PageText::splitLines(PageText::joinElementTexts(texts)));
        benchmark::DoNotOptimize(page);
    }
    // Only the last iteration's result is checked; every iteration reads the same text.
    failIf(state, page.commentLines != SyntheticLogbook::benchRouteCommentLines(int(state.range(0))),
           QStringLiteral("the page's comment lines were not read"));
}

enum class MatchCase { FoundAtOnce, FoundSwapped, FoundByWalk, SummitNotFound };

void MatchSummitAndRoute(benchmark::State &state, MatchCase matchCase)
{
    const SyntheticLogbook::Cases &c = SyntheticLogbook::cases();
    SqliteLogbook logbook(logbookFiles.at(SmallLogbook));
    QString summit;
    QString route;
    switch (matchCase) {
    case MatchCase::FoundAtOnce:
        // section(", ", 0, 0) keeps the text before the first ", "; section(", ", 0, 1) keeps the
        // first two fields, so "A, B, C" gives "A" or "A, B".
        summit = c.foundSummitPage.section(QStringLiteral(", "), 0, 0);
        route = c.benchRouteName;
        break;
    case MatchCase::FoundSwapped:
        summit = c.swappedSummitPage.section(QStringLiteral(", "), 0, 1);
        route = c.swappedRouteName;
        break;
    case MatchCase::FoundByWalk:
        summit = c.walkSummitPage.section(QStringLiteral(", "), 0, 0);
        route = c.walkRouteName;
        break;
    case MatchCase::SummitNotFound:
        summit = c.missingSummitPage.section(QStringLiteral(", "), 0, 1);
        route = QStringLiteral("Alter Weg");
        break;
    }
    QString result;
    // As the take-over matches: the summit (swapped on a second try), then its route.
    for (auto _ : state) {
        const SummitSearch found = FindSummit(logbook, summit);
        // result holds either the found route's REG or NotFoundMarker.
        result = found.found ? FindRoute(logbook, found.summitKey, route).reg : NotFoundMarker;
    }
    const bool found = matchCase != MatchCase::SummitNotFound;
    // A found case must give a 10-character REG; the not-found case must give exactly
    // NotFoundMarker.
    failIf(state, found == (result.size() != 10) || (!found && result != NotFoundMarker),
           QStringLiteral("unexpected result %1").arg(result));
}

void CompareEntries(benchmark::State &state)
{
    const int comments = int(state.range(0));
    SqliteLogbook logbook(logbookFiles.at(SmallLogbook));
    const QStringList pageLines = SyntheticLogbook::benchRouteCommentLines(comments);
    // As the take-over compares: the stored comments read, then compared with the page's.
    Comparison comparison;
    for (auto _ : state) {
        const std::optional<QString> stored = logbook.storedComments(SyntheticLogbook::cases().benchRouteKey);
        comparison = compareComments(pageLines, MemoText::lines(stored.value_or(QString())));
    }
    // The synthetic page holds half of its comments already stored, so 100 comments give 100 - 50
    // = 50 new, and 1,000 give 500.
    failIf(state, comparison.newCount != comments - comments / 2,
           QStringLiteral("unexpected comparison: %1 new").arg(comparison.newCount));
}

// BitBtn1Click given the page text: splitting, reading, matching, comparing.
void TakeOver(benchmark::State &state, int logbookRoutes)
{
    const int comments = int(state.range(0));
    Harness h(logbookRoutes);
    h.page.texts = {SyntheticLogbook::benchRoutePage(comments)};
    for (auto _ : state) {
        // Cleared on every pass, so the message list does not grow over the run and the check
        // below reads the last take-over's message.
        h.displays.messages.clear();
        h.workflow.BitBtn1Click();
    }
    // Passes only when the route was matched, SpeedButton2 is enabled and the first message, after
    // its first '\r', reports the expected count of new entries.
    failIf(state,
           h.workflow.currentREG() != SyntheticLogbook::cases().benchRouteKey
               || !h.displays.isEnabled(Control::SpeedButton2)
               || h.displays.messageTexts().value(0).section(u'\r', 1) != QStringLiteral("%1 neue Eintragungen gefunden").arg(comments - comments / 2),
           QStringLiteral("unexpected take-over: %1").arg(h.displays.messageTexts().join(u'|')));
}

void NextRouteREG(benchmark::State &state)
{
    SqliteLogbook logbook(logbookFiles.at(SmallLogbook));
    std::optional<QString> key;
    for (auto _ : state)
        key = NextRouteKey(logbook, SyntheticLogbook::cases().allocationSummitKey);
    // The next free key on the allocation summit is its key followed by "151".
    failIf(state, key.value_or(QString()) != SyntheticLogbook::cases().allocationSummitKey + QStringLiteral("151"),
           QStringLiteral("unexpected key %1").arg(key.value_or(QStringLiteral("(none)"))));
}

// A known-route save of a 10-comment page, as the save runs it: one change that compares the page
// with the comments stored at that moment and appends the newer ones. Each iteration appends to
// another route, all of which hold the same stored comments, so every save does the same work.
void KnownRouteSave(benchmark::State &state)
{
    const QStringList &routes = SyntheticLogbook::cases().saveRouteKeys;
    SqliteLogbook logbook(logbookFiles.at(SmallLogbook));
    const QStringList pageLines = SyntheticLogbook::benchRouteCommentLines(10);
    int next = 0;
    int appended = 0;
    for (auto _ : state) {
        logbook.appendComments(routes.at(next++ % routes.size()), [&](const QString &stored) {
            const Comparison now = compareComments(pageLines, MemoText::lines(stored));
            appended = now.newCount;
            // The callback compares against the comments stored when it runs and returns only the
            // newer lines, built from an empty text.
            return MemoText::withAppendedLines(QString(), now.newLines);
        });
    }
    failIf(state, next > routes.size(), QStringLiteral("more saves than routes"));
    // A 10-comment page yields 10 - 10/2 = 5 new comments.
    failIf(state, appended != 5, QStringLiteral("%1 comments appended, not 5").arg(appended));
}

// The floor: the bare prepared statements a take-over needs, and one scan of the page's characters.
class Floor
{
public:
    // Opened read-only; the floor only reads.
    explicit Floor(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // One pass over the summits is cheaper than a lookup per summit through the REG_RG index.
        m_summit = prepare("SELECT REG_RGGNr FROM gipfel WHERE +REG_RG >= 'SS' AND +REG_RG < 'ST' AND Gipfel = ?1 COLLATE NOCASE");
        m_routes = prepare("SELECT REG, Weg FROM wege WHERE REG_RGGNr = ?1");
        m_route = prepare("SELECT Tipp FROM wege WHERE REG = ?1");
    }
    ~Floor()
    {
        // sqlite3_finalize accepts a null statement, so this also holds when a prepare left a
        // member null.
        for (sqlite3_stmt *statement : {m_summit, m_routes, m_route})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    // Bytes read, so that nothing is optimised away.
    std::size_t run(const std::string &summit, const std::string &summitKey, const std::string &routeKey)
    {
        std::size_t bytes = 0;
        // The summit and the route need only their first row; a summit's routes are all read.
        bytes += query(m_summit, summit, true);
        bytes += query(m_routes, summitKey, false);
        bytes += query(m_route, routeKey, true);
        return bytes;
    }

private:
    sqlite3_stmt *prepare(const char *statement)
    {
        sqlite3_stmt *prepared = nullptr;
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is reused many times.
        if (sqlite3_prepare_v3(m_db, statement, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return prepared;
    }
    static std::size_t query(sqlite3_stmt *statement, const std::string &value, bool firstRowOnly)
    {
        std::size_t bytes = 0;
        // SQLITE_STATIC makes SQLite use the string's bytes without copying them, so value must
        // live until the last step; each call binds again before stepping.
        sqlite3_bind_text(statement, 1, value.data(), int(value.size()), SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                bytes += std::size_t(sqlite3_column_bytes(statement, i));
            }
            if (firstRowOnly)
                break;
        }
        // Reset so the next run steps the statement from its first row again.
        sqlite3_reset(statement);
        return bytes;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_summit = nullptr;
    sqlite3_stmt *m_routes = nullptr;
    sqlite3_stmt *m_route = nullptr;
};

void FloorOfTakeOver(benchmark::State &state, const QString &path)
{
    const SyntheticLogbook::Cases &c = SyntheticLogbook::cases();
    const QString page = SyntheticLogbook::benchRoutePage(int(state.range(0)));
    Floor floor(path);
    const std::string summit = text(c.foundSummitPage.section(QStringLiteral(", "), 0, 0));
    const std::string summitKey = text(c.foundSummitKey);
    const std::string routeKey = text(c.benchRouteKey);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t lineBreaks = 0;
        // One scan over the page's characters, the least any splitting of the page must do.
        for (const QChar ch : page)
            lineBreaks += (ch == u'\r' || ch == u'\n') ? 1 : 0;
        benchmark::DoNotOptimize(lineBreaks);
        bytes = floor.run(summit, summitKey, routeKey);
    }
    // At least 40 bytes per stored comment must come back, or the route's Tipp was not read.
    failIf(state, bytes < std::size_t(SyntheticLogbook::StoredComments * 40), QStringLiteral("floor read no route"));
}

struct Target
{
    std::string what;
    double value;
    double limit;
};

int printTargets(const CollectingReporter &reporter)
{
    // Gives nullopt for a benchmark a filter left out, so ratio drops that target instead of
    // failing it.
    const auto at = [&](const std::string &name) -> std::optional<double> {
        const auto found = reporter.nanoseconds.find(name);
        if (found == reporter.nanoseconds.end())
            return std::nullopt;
        return found->second;
    };
    const std::string small = std::to_string(SmallLogbook);
    const std::string large = std::to_string(LargeLogbook);
    std::vector<Target> targets;
    // A target is the ratio of two median times; for example, a take-over of 300 µs over a floor
    // of 100 µs gives 3.00, which meets the limit of 3.0.
    const auto ratio = [&](const std::string &what, const std::string &top, const std::string &bottom, double limit) {
        const auto a = at(top);
        const auto b = at(bottom);
        if (a && b)
            targets.push_back({what, *a / *b, limit});
    };
    ratio("take-over of a 100-comment page / floor", "TakeOver/routes:" + small + "/comments:100/real_time",
          "FloorOfTakeOver/comments:100/real_time", 3.0);
    // Doubling the routes may add at most a tenth to the take-over.
    ratio("take-over, 50,000 / 25,000 routes (100 comments)", "TakeOver/routes:" + large + "/comments:100/real_time",
          "TakeOver/routes:" + small + "/comments:100/real_time", 1.10);
    // Linear growth with a fixed share gives less than ten times the time for ten times the comments.
    ratio("take-over, 1,000 / 100 comments (linear: at most 10)", "TakeOver/routes:" + small + "/comments:1000/real_time",
          "TakeOver/routes:" + small + "/comments:100/real_time", 10.0);
    ratio("take-over, 100 / 10 comments (linear: at most 10)", "TakeOver/routes:" + small + "/comments:100/real_time",
          "TakeOver/routes:" + small + "/comments:10/real_time", 10.0);

    std::printf("\nTargets\n");
    bool allMet = true;
    for (const Target &target : targets) {
        // A ratio equal to its limit counts as met.
        const bool met = target.value <= target.limit;
        allMet = allMet && met;
        std::printf("  %-55s %6.2f  (at most %.2f)  %s\n", target.what.c_str(), target.value, target.limit,
                    met ? "met" : "MISSED");
    }
    // Any benchmark error fails the run, even when every ratio is met.
    for (const std::string &error : reporter.errors) {
        std::printf("  error: %s\n", error.c_str());
        allMet = false;
    }
    // Happens when a filter left out the benchmarks named above.
    if (targets.empty())
        std::printf("  (the benchmarks behind the targets did not run)\n");
    std::fflush(stdout);
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Initialize takes out the flags Google Benchmark knows; anything left is reported and ends
    // the run with 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The logbooks must be written before any benchmark runs, because the benchmark functions look
    // up their files in logbookFiles.
    std::map<int, QString> &paths = logbookFiles;
    for (int routes : {SmallLogbook, LargeLogbook}) {
        QElapsedTimer timer;
        timer.start();
        paths[routes] = dir.filePath(QStringLiteral("logbook-%1.sqlite").arg(routes));
        SyntheticLogbook::write(paths[routes], routes);
        std::printf("Synthetic logbook of %d routes: %.1f MB, made in %.1f s\n", routes,
                    double(QFile(paths[routes]).size()) / 1e6, double(timer.elapsed()) / 1e3);
    }
    std::fflush(stdout);

    // Names the argument "comments" and adds one run per page size.
    const auto withPageSizes = [](benchmark::internal::Benchmark *b) {
        b->ArgName("comments");
        for (int size : PageSizes)
            b->Arg(size);
    };
    // SplitAndReadRoutePage uses CPU time; the benchmarks that touch the logbook file are timed in
    // real time, giving names ending in "/real_time".
    withPageSizes(benchmark::RegisterBenchmark("SplitAndReadRoutePage", SplitAndReadRoutePage)->Unit(benchmark::kMicrosecond));
    benchmark::RegisterBenchmark("MatchSummitAndRoute/found_at_once", MatchSummitAndRoute, MatchCase::FoundAtOnce)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("MatchSummitAndRoute/found_swapped", MatchSummitAndRoute, MatchCase::FoundSwapped)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("MatchSummitAndRoute/found_by_walk", MatchSummitAndRoute, MatchCase::FoundByWalk)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("MatchSummitAndRoute/summit_not_found", MatchSummitAndRoute, MatchCase::SummitNotFound)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    withPageSizes(benchmark::RegisterBenchmark("CompareEntries", CompareEntries)->Unit(benchmark::kMicrosecond)->UseRealTime());
    for (int routes : {SmallLogbook, LargeLogbook}) {
        const std::string name = "TakeOver/routes:" + std::to_string(routes);
        withPageSizes(benchmark::RegisterBenchmark(name.c_str(), TakeOver, routes)->Unit(benchmark::kMicrosecond)->UseRealTime());
    }
    // The path is handed over at registration and given to FloorOfTakeOver on each run.
    withPageSizes(benchmark::RegisterBenchmark("FloorOfTakeOver", FloorOfTakeOver, paths[SmallLogbook])
                      ->Unit(benchmark::kMicrosecond)->UseRealTime());
    benchmark::RegisterBenchmark("NextRouteREG", NextRouteREG)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // Fixed at 200 iterations and one repetition, so the save benchmark does not pick its own
    // iteration count and every route in saveRouteKeys is saved to at most once while the list
    // holds at least 200.
    benchmark::RegisterBenchmark("KnownRouteSave", KnownRouteSave)
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200)->Repetitions(1);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The exit code is 0 only when every target printed is met and no benchmark reported an error.
    return printTargets(reporter);
}
