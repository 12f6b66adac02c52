/*
 * Runs the built logbook tool as a separate process, with its working directory set to a fresh
 * temporary directory, and checks exit codes, output and the files it leaves.
 * LOGBOOK_ENGINE_CONFIG points at config/aliases.ini inside that directory; the tests expect both
 * the tool and in-process EngineConfig and openLogbook calls to use that file. After a run, most
 * tests open the result in process to check what the tool wrote. The commands covered are create,
 * demo with and without --force, register, has-alias and history, including how each treats bad
 * arguments, missing files and damaged files.
 */
#include "ToolRun.h"

#include "history/History.h"
#include "logbook/EngineConfig.h"
#include "sqlite/LogbookSchema.h"
#include "stores/OpenLogbook.h"

#include <QProcess>
#include <QtTest>

namespace {

} // namespace

// Runs the built zackenwelt-logbook as a user would, with the engine configuration in a
// temporary directory.
class TestLogbookTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badArgumentsShowUsage_data();
    void badArgumentsShowUsage();
    void createAndDemoMakeLogbooks_data();
    void createAndDemoMakeLogbooks();
    void existingFileNeedsForce();
    void registerWritesAbsolutePath();
    void registerRefusesMissingFile();
    void hasAliasIsSilent_data();
    void hasAliasIsSilent();
    void demoServesTheEngineEndToEnd();
    void historyListsTheSavesNewestFirst();
    void historyOfADamagedFileIsRefusedAndLeftAlone();

private:
    ToolRun run(const QStringList &arguments) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogbookTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The config file is only named here, not created. Several tests rely on it not existing until
    // a register command writes it.
    qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(path(QStringLiteral("config/aliases.ini"))));
}

void TestLogbookTool::cleanup()
{
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
    m_dir.reset();
}

// Runs the tool from the path set at build time, with the temporary directory as its working
// directory, so relative file arguments resolve inside it.
ToolRun TestLogbookTool::run(const QStringList &arguments) const
{
    return runTool(QStringLiteral(ZW_LOGBOOK_TOOL), m_dir->path(), arguments);
}

void TestLogbookTool::badArgumentsShowUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"delete", "x.sqlite"};
    QTest::newRow("create without file") << QStringList{"create"};
    QTest::newRow("create with two files") << QStringList{"create", "a.sqlite", "b.sqlite"};
    QTest::newRow("unknown option") << QStringList{"demo", "a.sqlite", "--overwrite"};
    QTest::newRow("register without file") << QStringList{"register", "HEFTBASIS"};
    QTest::newRow("has-alias without alias") << QStringList{"has-alias"};
}

void TestLogbookTool::badArgumentsShowUsage()
{
    QFETCH(QStringList, arguments);
    const ToolRun result = run(arguments);
    // Any usage error must fail with a real nonzero code and print the usage text, which includes
    // the create command.
    QVERIFY2(result.exitCode != 0 && result.exitCode != -1, qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("zackenwelt-logbook create")), qPrintable(result.err));
    // Nothing was made.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestLogbookTool::createAndDemoMakeLogbooks_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withRoutes");
    QTest::newRow("create") << "create" << false;
    QTest::newRow("demo") << "demo" << true;
}

// create must give only the grade list, while demo must also give summits and routes. The alias is
// registered in process, so only the tool's file writing is under test here.
void TestLogbookTool::createAndDemoMakeLogbooks()
{
    QFETCH(QString, command);
    QFETCH(bool, withRoutes);

    const ToolRun result = run({command, QStringLiteral("neu.sqlite")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), path(QStringLiteral("neu.sqlite")));
    const std::unique_ptr<Logbook> logbook = openLogbook(QStringLiteral("HEFTBASIS"));
    QCOMPARE(logbook->grades(), LogbookSchema::saxonGrades());
    QCOMPARE(logbook->findSummit(QStringLiteral("Zackenwächter")).has_value(), withRoutes);
    QCOMPARE(logbook->routesOfSummit(QStringLiteral("SSBI001")).isEmpty(), !withRoutes);
}

void TestLogbookTool::existingFileNeedsForce()
{
    const ToolRun made = run({QStringLiteral("create"), QStringLiteral("log.sqlite")});
    QCOMPARE(made.exitCode, 0);
    // Keeps the bytes of the fresh empty logbook, so the refused demo run can be shown to have
    // left the file untouched.
    const QByteArray empty = [&] {
        QFile file(path(QStringLiteral("log.sqlite")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const ToolRun refused = run({QStringLiteral("demo"), QStringLiteral("log.sqlite")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
    QFile file(path(QStringLiteral("log.sqlite")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), empty);
    file.close();

    // --force comes before the file name, so the option is accepted in that position. The demo
    // content afterwards shows the file really was replaced.
    const ToolRun forced = run({QStringLiteral("demo"), QStringLiteral("--force"), QStringLiteral("log.sqlite")});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), path(QStringLiteral("log.sqlite")));
    QVERIFY(!openLogbook(QStringLiteral("HEFTBASIS"))->routesOfSummit(QStringLiteral("SSBI001")).isEmpty());
}

// A relative file name must be stored as an absolute path in the temporary directory. A second
// register of the same alias, given an absolute path, replaces the first entry.
void TestLogbookTool::registerWritesAbsolutePath()
{
    QCOMPARE(run({QStringLiteral("demo"), QStringLiteral("demo.sqlite")}).exitCode, 0);
    const ToolRun registered = run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), QStringLiteral("demo.sqlite")});
    QVERIFY2(registered.exitCode == 0, qPrintable(registered.err));
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).driver, QStringLiteral("sqlite"));
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path, path(QStringLiteral("demo.sqlite")));

    // Registering again replaces the alias.
    QCOMPARE(run({QStringLiteral("create"), QStringLiteral("leer.sqlite")}).exitCode, 0);
    QCOMPARE(run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), path(QStringLiteral("leer.sqlite"))}).exitCode, 0);
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path, path(QStringLiteral("leer.sqlite")));
}

// Registering a file that does not exist fails with exit code 1 and names the file. It must create
// neither the config file nor the logbook.
void TestLogbookTool::registerRefusesMissingFile()
{
    const ToolRun refused = run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), QStringLiteral("fehlt.sqlite")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("fehlt.sqlite")), qPrintable(refused.err));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("config/aliases.ini"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("fehlt.sqlite"))));
}

void TestLogbookTool::hasAliasIsSilent_data()
{
    QTest::addColumn<bool>("makeLogbook");
    QTest::addColumn<bool>("registerIt");
    QTest::addColumn<bool>("removeLogbook");
    QTest::addColumn<QString>("askedAlias");
    QTest::addColumn<int>("expectedExit");

    // Exit code 0 only when the alias is defined and its file exists. A missing config, another
    // alias and a deleted file each give 1.
    QTest::newRow("defined, file there") << true << true << false << "HEFTBASIS" << 0;
    QTest::newRow("no configuration") << false << false << false << "HEFTBASIS" << 1;
    QTest::newRow("other alias") << true << true << false << "ANDERES" << 1;
    QTest::newRow("file gone") << true << true << true << "HEFTBASIS" << 1;
}

void TestLogbookTool::hasAliasIsSilent()
{
    QFETCH(bool, makeLogbook);
    QFETCH(bool, registerIt);
    QFETCH(bool, removeLogbook);
    QFETCH(QString, askedAlias);
    QFETCH(int, expectedExit);

    if (makeLogbook)
        QCOMPARE(run({QStringLiteral("create"), QStringLiteral("log.sqlite")}).exitCode, 0);
    if (registerIt)
        QCOMPARE(run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), QStringLiteral("log.sqlite")}).exitCode, 0);
    if (removeLogbook)
        QVERIFY(QFile::remove(path(QStringLiteral("log.sqlite"))));

    const ToolRun result = run({QStringLiteral("has-alias"), askedAlias});
    // has-alias must stay silent on both output streams in every case, so callers can use the exit
    // code alone.
    QCOMPARE(result.exitCode, expectedExit);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QString());
    // The check must not recreate the logbook it found missing.
    if (removeLogbook)
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("log.sqlite"))));
}

void TestLogbookTool::demoServesTheEngineEndToEnd()
{
    // As the start script does it: no alias yet, so make a demo logbook and register it.
    QCOMPARE(run({QStringLiteral("has-alias"), QStringLiteral("HEFTBASIS")}).exitCode, 1);
    QCOMPARE(run({QStringLiteral("demo"), path(QStringLiteral("demo-logbook.sqlite"))}).exitCode, 0);
    QCOMPARE(run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), path(QStringLiteral("demo-logbook.sqlite"))}).exitCode, 0);
    QCOMPARE(run({QStringLiteral("has-alias"), QStringLiteral("HEFTBASIS")}).exitCode, 0);

    // Summits of Saxon Switzerland only, found without regard to case.
    const std::unique_ptr<Logbook> logbook = openLogbook(QStringLiteral("HEFTBASIS"));
    // Matching ignores case, including the umlaut: "kleiner BÄR" finds "Kleiner Bär". A summit
    // outside Saxon Switzerland is not found.
    const std::optional<QString> summitKey = logbook->findSummit(QStringLiteral("kleiner BÄR"));
    QVERIFY(summitKey);
    QVERIFY(!logbook->findSummit(QStringLiteral("Falkenwacht")));

    // Its routes, and a stored comment read whole.
    const QList<RouteRow> routes = logbook->routesOfSummit(*summitKey);
    QVERIFY(!routes.isEmpty());
    const std::optional<QString> tipp = logbook->storedComments(QStringLiteral("SSBI001001"));
    QVERIFY(tipp);
    // The stored comment must come back whole: ending in CR LF, with at least three line ends.
    QVERIFY2(tipp->endsWith(QStringLiteral("\r\n")) && tipp->count(QStringLiteral("\r\n")) >= 3, qPrintable(*tipp));
}


// Listing a history file that does not exist succeeds with nothing to show and must not create the
// file. Two saves are then recorded a day apart, and the first is marked undone 60 seconds after
// the second.
void TestLogbookTool::historyListsTheSavesNewestFirst()
{
    const QString file = path(QStringLiteral("verlauf.sqlite"));
    QCOMPARE(run({"history", "--file", file}).exitCode, 0); // none yet: nothing to list, nothing made
    QVERIFY(!QFileInfo::exists(file));
    {
        History history(file);
        SavedRoute saved;
        saved.kind = SavedRoute::Kind::NewRoute;
        saved.savedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        saved.logbook = QStringLiteral("/home/anna/logbuch.sqlite");
        saved.reg = QStringLiteral("SSBI001004");
        saved.summitName = QStringLiteral("Mönch");
        saved.routeName = QStringLiteral("Weg\tmit Tabulator");
        saved.pageAddress = QStringLiteral("https://zackenwelt.test/wege/4");
        const qint64 first = history.record(saved);
        saved.kind = SavedRoute::Kind::CommentsAppended;
        saved.savedAt = saved.savedAt.addDays(1);
        saved.routeName = QStringLiteral("Talweg");
        saved.appended = QStringLiteral("neu\r\n");
        history.record(saved);
        history.markUndone(first, saved.savedAt.addSecs(60));
    }
    const ToolRun listed = run({"history", "--file", file});
    QCOMPARE(listed.exitCode, 0);
    // Expected output: one header line, then one tab-separated line of 8 fields per save, newest
    // first.
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].split(u'\t').size(), 8);
    const QStringList newest = lines[1].split(u'\t');
    QCOMPARE(newest.size(), 8);
    // Times are parsed as ISO and converted to UTC, so any offset the tool prints does not matter.
    QCOMPARE(QDateTime::fromString(newest[0], Qt::ISODate).toUTC(), QDateTime(QDate(2026, 12, 2), QTime(9, 30), Qt::UTC));
    QCOMPARE(newest.mid(1, 7), (QStringList{"Kommentare angehängt", "/home/anna/logbuch.sqlite", "SSBI001004", "Mönch", "Talweg",
                                            "https://zackenwelt.test/wege/4", ""}));
    const QStringList oldest = lines[2].split(u'\t');
    QCOMPARE(oldest.size(), 8);
    QCOMPARE(oldest[1], QString("Neuer Weg"));
    // The tab in the route name comes out as a space, which keeps the field count at 8.
    QCOMPARE(oldest[5], QString("Weg mit Tabulator"));
    // The last field is the undo time. It is empty for the save that was not undone.
    QCOMPARE(QDateTime::fromString(oldest[7], Qt::ISODate).toUTC(), QDateTime(QDate(2026, 12, 2), QTime(9, 31), Qt::UTC));
}

// A history file that is not a database must give exit code 1 with a message that it is damaged,
// and nothing on standard output.
void TestLogbookTool::historyOfADamagedFileIsRefusedAndLeftAlone()
{
    const QString file = path(QStringLiteral("verlauf.sqlite"));
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("kein Verlauf");
    damaged.close();
    const ToolRun listed = run({"history", "--file", file});
    QCOMPARE(listed.exitCode, 1);
    QVERIFY2(listed.err.contains("beschädigt"), qPrintable(listed.err));
    QVERIFY(listed.out.isEmpty());
    // Only the original file may match "verlauf*". No side file with that prefix may be left next
    // to it.
    QCOMPARE(QDir(m_dir->path()).entryList({"verlauf*"}), QStringList{"verlauf.sqlite"});
}

QTEST_GUILESS_MAIN(TestLogbookTool)
#include "tst_logbook_tool.moc"
