// Speed of the take-over on a logbook on a PostgreSQL server: the synthetic logbook of 25,000
// routes copied into a fresh database, route pages of 10, 100 and 1,000 comments, against the
// floor of the bare statements a take-over needs, sent through libpq to the same server in the
// same run; and the two saves against their undo on the same server. Prints Google Benchmark's
// table, then the targets.
//
// The server comes from the environment as for the server tests (ZW_TEST_PG_HOST, _PORT, _USER,
// _DBNAME, the password in PGPASSFILE); scripts/bench.sh starts a throwaway one.

#include "CollectingReporter.h"
#include "SaveOperations.h"
#include "SyntheticLogbook.h"

#include "DisplayDoubles.h"
#include "import/ImportWorkflow.h"
#include "postgres/PostgresLogbook.h"
#include "postgres/PostgresSchema.h"
#include "sqlite/SqliteTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int Routes = 25000;

EngineConfig::Alias server;

std::string text(const QString &value)
{
    return value.toStdString();
}

// Runs one statement on the server's own database (CREATE/DROP DATABASE cannot be prepared).
void onServer(const QString &statement)
{
    const QString name = QStringLiteral("bench-admin");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        database.setHostName(server.host);
        database.setPort(server.port.toInt());
        database.setUserName(server.user);
        database.setDatabaseName(qEnvironmentVariable("ZW_TEST_PG_DBNAME"));
        if (!database.open())
            throw std::runtime_error(text(database.lastError().text()));
        QSqlQuery query(database);
        if (!query.exec(statement))
            throw std::runtime_error(text(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

void TakeOverOnServer(benchmark::State &state)
{
    const int comments = int(state.range(0));
    DisplayDoubles displays;
    PageDouble page;
    PostgresLogbook logbook(server);
    ImportWorkflow workflow(displays, page, logbook);
    workflow.fillAreaNames();
    page.texts = {SyntheticLogbook::benchRoutePage(comments)};
    for (auto _ : state) {
        displays.messages.clear();
        workflow.takeOver();
    }
    if (workflow.routeKey() != SyntheticLogbook::cases().benchRouteKey
        || displays.messageTexts().value(0).section(u'\r', 1) != QStringLiteral("%1 neue Eintragungen gefunden").arg(comments - comments / 2))
        state.SkipWithError(text(QStringLiteral("unexpected take-over: %1").arg(displays.messageTexts().join(u'|'))).c_str());
}

// The saves and their undo on the server, each through a logbook of its own as the window has.
void KnownRouteSaveOnServer(benchmark::State &state)
{
    PostgresLogbook logbook(server);
    SaveOperations::knownRouteSaves(state, logbook);
}

void NewRouteSaveOnServer(benchmark::State &state)
{
    static int spare = 0;
    PostgresLogbook logbook(server);
    SaveOperations::newRouteSaves(state, logbook, spare);
}

void PutBackOnServer(benchmark::State &state)
{
    PostgresLogbook logbook(server);
    SaveOperations::commentsPutBack(state, logbook);
}

void DeleteRouteOnServer(benchmark::State &state)
{
    PostgresLogbook logbook(server);
    SaveOperations::newRoutesDeleted(state, logbook);
}

// The floor: the bare prepared statements a take-over needs (summit by name, routes of the
// summit, the route's Tipp by key) through libpq, and one scan of the page's characters.
class Floor
{
public:
    Floor()
    {
        const std::string conninfo = "host=" + text(server.host) + " port=" + text(server.port) + " user=" + text(server.user)
            + " dbname=" + text(server.dbname);
        m_connection = PQconnectdb(conninfo.c_str());
        if (PQstatus(m_connection) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_connection));
        // Through the same index on the name's length that the logbook's own lookup uses.
        prepare("summit", "SELECT reg_rggnr FROM gipfel WHERE char_length(coalesce(gipfel, '')) = char_length($1)"
                          " AND left(reg_rg, 2) = 'SS' AND gipfel = $1");
        prepare("routes", "SELECT reg, weg FROM wege WHERE reg_rggnr = $1");
        prepare("route", "SELECT tipp FROM wege WHERE reg = $1");
    }
    ~Floor() { PQfinish(m_connection); }

    std::size_t run(const std::string &summit, const std::string &summitKey, const std::string &routeKey)
    {
        return query("summit", summit) + query("routes", summitKey) + query("route", routeKey);
    }

private:
    void prepare(const char *name, const char *statement)
    {
        PGresult *result = PQprepare(m_connection, name, statement, 1, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_connection));
    }
    std::size_t query(const char *name, const std::string &value)
    {
        const char *values[] = {value.c_str()};
        PGresult *result = PQexecPrepared(m_connection, name, 1, values, nullptr, nullptr, 0);
        std::size_t bytes = 0;
        for (int row = 0; row < PQntuples(result); ++row) {
            for (int column = 0; column < PQnfields(result); ++column) {
                benchmark::DoNotOptimize(PQgetvalue(result, row, column));
                bytes += std::size_t(PQgetlength(result, row, column));
            }
        }
        PQclear(result);
        return bytes;
    }

    PGconn *m_connection = nullptr;
};

void FloorOfTakeOverOnServer(benchmark::State &state)
{
    const SyntheticLogbook::Cases &c = SyntheticLogbook::cases();
    const QString page = SyntheticLogbook::benchRoutePage(int(state.range(0)));
    Floor floor;
    const std::string summit = text(c.foundSummitPage.section(QStringLiteral(", "), 0, 0));
    const std::string summitKey = text(c.foundSummitKey);
    const std::string routeKey = text(c.benchRouteKey);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t lineBreaks = 0;
        for (const QChar ch : page)
            lineBreaks += (ch == u'\r' || ch == u'\n') ? 1 : 0;
        benchmark::DoNotOptimize(lineBreaks);
        bytes = floor.run(summit, summitKey, routeKey);
    }
    if (bytes < std::size_t(SyntheticLogbook::StoredComments * 40))
        state.SkipWithError("floor read no route");
}

int printTarget(const CollectingReporter &reporter)
{
    std::printf("\nTargets\n");
    bool met = reporter.errors.empty();
    for (const std::string &error : reporter.errors)
        std::printf("  error: %s\n", error.c_str());
    for (const char *comments : {"10", "100", "1000"}) {
        const auto takeOver = reporter.nanoseconds.find(std::string("TakeOverOnServer/comments:") + comments + "/real_time");
        const auto floor = reporter.nanoseconds.find(std::string("FloorOfTakeOverOnServer/comments:") + comments + "/real_time");
        if (takeOver == reporter.nanoseconds.end() || floor == reporter.nanoseconds.end())
            continue;
        const double ratio = takeOver->second / floor->second;
        // The target is set for the 100-comment page; the others are shown for comparison.
        const bool target = std::string(comments) == "100";
        met = met && (!target || ratio <= 3.0);
        std::printf("  take-over on the server, %4s comments / floor %20.2f  %s\n", comments, ratio,
                    target ? (ratio <= 3.0 ? "(at most 3.00)  met" : "(at most 3.00)  MISSED") : "");
    }
    // An undo costs no more than the save it takes back; a tenth is left for the run's noise.
    for (const auto &[what, undo, save] : {std::tuple{"comments put back / known-route save", "PutBackOnServer", "KnownRouteSaveOnServer"},
                                           std::tuple{"new route deleted / new-route save", "DeleteRouteOnServer", "NewRouteSaveOnServer"}}) {
        const auto undone = reporter.nanoseconds.find(std::string(undo) + "/real_time");
        const auto saved = reporter.nanoseconds.find(std::string(save) + "/real_time");
        if (undone == reporter.nanoseconds.end() || saved == reporter.nanoseconds.end())
            continue;
        const double ratio = undone->second / saved->second;
        met = met && ratio <= 1.1;
        std::printf("  %-47s %6.2f  (at most 1.10)  %s\n", what, ratio, ratio <= 1.1 ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    if (qEnvironmentVariable("ZW_TEST_PG_HOST").isEmpty()) {
        std::fprintf(stderr, "No server: set ZW_TEST_PG_HOST etc. (scripts/pg-cluster.sh start DIR writes them)\n");
        return 2;
    }
    server.driver = QStringLiteral("postgresql");
    server.host = qEnvironmentVariable("ZW_TEST_PG_HOST");
    server.port = qEnvironmentVariable("ZW_TEST_PG_PORT");
    server.user = qEnvironmentVariable("ZW_TEST_PG_USER");
    server.dbname = QStringLiteral("zw_bench_") + QUuid::createUuid().toString(QUuid::Id128);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QElapsedTimer timer;
    timer.start();
    const QString file = dir.filePath(QStringLiteral("logbook.sqlite"));
    SyntheticLogbook::write(file, Routes);
    onServer(QStringLiteral("CREATE DATABASE %1").arg(server.dbname));
    int status = 1;
    try {
        PostgresSchema::create(server, SqliteTables::read(file));
        // Statistics for the planner, as autovacuum would gather them soon after a copy.
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-analyze"));
            database.setHostName(server.host);
            database.setPort(server.port.toInt());
            database.setUserName(server.user);
            database.setDatabaseName(server.dbname);
            if (database.open())
                QSqlQuery(database).exec(QStringLiteral("ANALYZE wege, gipfel, grade"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-analyze"));
        std::printf("Synthetic logbook of %d routes copied to the server in %.1f s\n", Routes, double(timer.elapsed()) / 1e3);
        std::fflush(stdout);

        const auto withPageSizes = [](benchmark::internal::Benchmark *b) {
            b->ArgName("comments")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
        };
        withPageSizes(benchmark::RegisterBenchmark("TakeOverOnServer", TakeOverOnServer));
        withPageSizes(benchmark::RegisterBenchmark("FloorOfTakeOverOnServer", FloorOfTakeOverOnServer));
        for (const auto &[name, function] : {std::pair{"KnownRouteSaveOnServer", &KnownRouteSaveOnServer},
                                             std::pair{"NewRouteSaveOnServer", &NewRouteSaveOnServer},
                                             std::pair{"PutBackOnServer", &PutBackOnServer},
                                             std::pair{"DeleteRouteOnServer", &DeleteRouteOnServer}})
            benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond)->UseRealTime();
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        status = printTarget(reporter);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.dbname));
    return status;
}
