// zackenwelt-logbook on a server logbook, run as a user would: create and demo on a server,
// convert between a logbook file and a server both ways with every field and row kept, register
// a server alias, and no password on the command line.

#include "PostgresFixture.h"
#include "ToolRun.h"

#include "sqlite/LogbookSchema.h"
#include "stores/OpenLogbook.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"

#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <QTime>
#include <QtTest>

#include <memory>

namespace {

// user@host:port/dbname as the command line names the scratch database.
QString locationOf(const EngineConfig::Alias &alias)
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(alias.user, alias.host, alias.port, alias.dbname);
}

LogbookField field(const char *name, char type, int size = 0)
{
    return {QString::fromUtf8(name), type, size};
}

// Every Paradox field type, fields the import never names among them, with nulls, umlauts and
// line breaks in the values.
LogbookContents everyKindOfField()
{
    LogbookContents contents;
    contents.wege.name = QStringLiteral("wege");
    contents.wege.keyFields = 1;
    contents.wege.fields = {field("REG", 'A', 10), field("Weg", 'A', 60), field("REG_RGGNr", 'A', 7), field("GRD", 'A', 6),
                            field("GRDoU", 'A', 6), field("GRDRP", 'A', 6), field("GRDSprung", 'A', 1), field("Tipp", 'M', 40),
                            field("Höhe", 'N'), field("Preis", '$'), field("Seillängen", 'S'), field("Nummer", 'I'),
                            field("Lfd", '+'), field("Erstbegehung", 'D'), field("Uhrzeit", 'T'), field("Geändert", '@'),
                            field("Begangen", 'L'), field("Wert", '#', 2), field("Notiz", 'F', 10), field("Skizze", 'B', 10),
                            field("Kennung", 'Y', 4), field("Bild", 'G', 10), field("Objekt", 'O', 10)};
    contents.wege.rows = {
        {QStringLiteral("SSBI001001"), QStringLiteral("Überhang der Träume"), QStringLiteral("SSBI001"), QStringLiteral("VIIIb"),
         QVariant(), QStringLiteral("VIIIc"), QStringLiteral("2"), QStringLiteral("05.01.2006 10:00 Floh\r\nGriffig.\r\n"),
         25.5, 3.25, 2, 123456, 1, QDate(1905, 6, 1), QTime(14, 30, 15), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)),
         true, QStringLiteral("12.34"), QStringLiteral("formatiert"), QByteArray("\x00\x01\xff", 3), QByteArray("ABCD"),
         QByteArray("GIF89a"), QByteArray("\x7f", 1)},
        {QStringLiteral("SSBI001002"), QStringLiteral("Leerer Weg"), QStringLiteral("SSBI001"), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 2, QVariant(), QVariant(), QVariant(),
         false, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    contents.gipfel.name = QStringLiteral("gipfel");
    contents.gipfel.fields = {field("Gipfel", 'A', 40), field("REG_RGGNr", 'A', 7), field("REG_RG", 'A', 4)};
    // Stored out of key order: the copy keeps the rows' own order.
    contents.gipfel.rows = {{QStringLiteral("Zackenwächter"), QStringLiteral("SSBI009"), QStringLiteral("SSBI")},
                            {QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"), QStringLiteral("SSBI")}};
    contents.grade.name = QStringLiteral("grade");
    contents.grade.fields = {field("GRD", 'A', 6)};
    for (const QString &grade : LogbookSchema::saxonGrades())
        contents.grade.rows.append({grade});
    return contents;
}

void compareTables(const LogbookTable &actual, const LogbookTable &expected)
{
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.keyFields, expected.keyFields);
    QCOMPARE(actual.fields.size(), expected.fields.size());
    for (int i = 0; i < expected.fields.size(); ++i) {
        QCOMPARE(actual.fields[i].name, expected.fields[i].name);
        QCOMPARE(actual.fields[i].type, expected.fields[i].type);
        QCOMPARE(actual.fields[i].size, expected.fields[i].size);
    }
    QCOMPARE(actual.rows.size(), expected.rows.size());
    for (int row = 0; row < expected.rows.size(); ++row) {
        for (int i = 0; i < expected.fields.size(); ++i) {
            const QVariant &got = actual.rows[row][i];
            const QVariant &want = expected.rows[row][i];
            QVERIFY2(got.isNull() == want.isNull() && (want.isNull() || got == want),
                     qPrintable(QStringLiteral("%1 row %2 field %3: %4 instead of %5")
                                    .arg(expected.name).arg(row).arg(expected.fields[i].name, got.toString(), want.toString())));
        }
    }
}

} // namespace

class TestServerLogbookTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createAndDemoOnAServer_data();
    void createAndDemoOnAServer();
    void convertBothWaysKeepsEveryFieldAndRow();
    void convertParadoxToServerAndBack();
    void convertNeverWritesOverALogbook();
    void registerNamesTheServerWithoutPassword();
    void passwordOnTheCommandLineIsRefused();

private:
    ToolRun run(const QStringList &arguments) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScratchDatabase> m_database;
};

void TestServerLogbookTool::init()
{
    ZW_REQUIRE_TEST_SERVER();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(path(QStringLiteral("aliases.ini"))));
    m_database = std::make_unique<ScratchDatabase>();
}

void TestServerLogbookTool::cleanup()
{
    m_database.reset();
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
    m_dir.reset();
}

ToolRun TestServerLogbookTool::run(const QStringList &arguments) const
{
    return runTool(QStringLiteral(ZW_LOGBOOK_TOOL), m_dir->path(), arguments);
}

void TestServerLogbookTool::createAndDemoOnAServer_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withRoutes");
    QTest::newRow("create") << "create" << false;
    QTest::newRow("demo") << "demo" << true;
}

void TestServerLogbookTool::createAndDemoOnAServer()
{
    QFETCH(QString, command);
    QFETCH(bool, withRoutes);

    const ToolRun result = run({command, locationOf(m_database->alias())});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    EngineConfig::registerServerAlias(m_database->alias());
    const std::unique_ptr<Logbook> logbook = openLogbook(QStringLiteral("HEFTBASIS"));
    QCOMPARE(logbook->grades(), LogbookSchema::saxonGrades());
    QCOMPARE(logbook->findSummit(QStringLiteral("ZACKENWÄCHTER")).has_value(), withRoutes);
    QCOMPARE(logbook->routesOfSummit(QStringLiteral("SSBI001")).isEmpty(), !withRoutes);

    // The demo logbook on the server holds what the demo logbook file holds.
    if (withRoutes) {
        QVERIFY(run({command, path(QStringLiteral("demo.sqlite"))}).exitCode == 0);
        const LogbookContents file = SqliteTables::read(path(QStringLiteral("demo.sqlite")));
        QVERIFY(run({QStringLiteral("convert"), locationOf(m_database->alias()), path(QStringLiteral("back.sqlite"))}).exitCode == 0);
        const LogbookContents server = SqliteTables::read(path(QStringLiteral("back.sqlite")));
        compareTables(server.wege, file.wege);
        compareTables(server.gipfel, file.gipfel);
        compareTables(server.grade, file.grade);
    }
}

void TestServerLogbookTool::convertBothWaysKeepsEveryFieldAndRow()
{
    const LogbookContents original = everyKindOfField();
    SqliteTables::write(path(QStringLiteral("original.sqlite")), original);

    ToolRun result = run({QStringLiteral("convert"), path(QStringLiteral("original.sqlite")), locationOf(m_database->alias())});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.out.contains(QStringLiteral("2 Wege")), qPrintable(result.out));
    result = run({QStringLiteral("convert"), locationOf(m_database->alias()), path(QStringLiteral("back.sqlite"))});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    const LogbookContents back = SqliteTables::read(path(QStringLiteral("back.sqlite")));
    compareTables(back.wege, original.wege);
    compareTables(back.gipfel, original.gipfel);
    compareTables(back.grade, original.grade);

    // The server copy serves the import: a field the import names is found whatever its case.
    EngineConfig::registerServerAlias(m_database->alias());
    const std::unique_ptr<Logbook> logbook = openLogbook(QStringLiteral("HEFTBASIS"));
    QCOMPARE(logbook->findSummit(QStringLiteral("mooskegel")), std::optional<QString>(QStringLiteral("SSBI002")));
    QCOMPARE(logbook->storedComments(QStringLiteral("SSBI001001")),
             std::optional<QString>(QStringLiteral("05.01.2006 10:00 Floh\r\nGriffig.\r\n")));
    // A text wider than its field is refused whole, never cut.
    bool refused = false;
    try {
        logbook->storeNewRoute({QStringLiteral("SSBI001003"), QString(61, u'x'), QStringLiteral("SSBI001"), QStringLiteral("V")});
    } catch (const EngineError &) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(logbook->greatestRouteKey(QStringLiteral("SSBI001")), std::optional<QString>(QStringLiteral("SSBI001002")));
}

void TestServerLogbookTool::convertParadoxToServerAndBack()
{
    const QString source = path(QStringLiteral("paradox/"));
    const QString back = path(QStringLiteral("zurueck/"));
    QVERIFY(QDir().mkpath(source));
    LogbookContents original = everyKindOfField();
    // Graphic and OLE fields are read from Paradox tables, not written.
    original.wege.fields.resize(original.wege.fields.size() - 2);
    for (QVariantList &row : original.wege.rows)
        row.resize(row.size() - 2);
    ParadoxContents::write(source, original);
    const LogbookContents paradox = ParadoxContents::read(source);

    ToolRun result = run({QStringLiteral("convert"), source, locationOf(m_database->alias())});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    result = run({QStringLiteral("convert"), locationOf(m_database->alias()), back});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    const LogbookContents copied = ParadoxContents::read(back);
    compareTables(copied.wege, paradox.wege);
    compareTables(copied.gipfel, paradox.gipfel);
    compareTables(copied.grade, paradox.grade);
}

void TestServerLogbookTool::convertNeverWritesOverALogbook()
{
    QVERIFY(run({QStringLiteral("demo"), locationOf(m_database->alias())}).exitCode == 0);
    QVERIFY(run({QStringLiteral("create"), path(QStringLiteral("leer.sqlite"))}).exitCode == 0);
    const QStringList before = m_database->column(QStringLiteral("SELECT reg FROM wege ORDER BY reg"));

    const ToolRun onServer = run({QStringLiteral("convert"), path(QStringLiteral("leer.sqlite")), locationOf(m_database->alias())});
    QCOMPARE(onServer.exitCode, 1);
    QVERIFY2(onServer.err.contains(QStringLiteral("existiert bereits")), qPrintable(onServer.err));
    QCOMPARE(m_database->column(QStringLiteral("SELECT reg FROM wege ORDER BY reg")), before);

    const ToolRun onFile = run({QStringLiteral("convert"), locationOf(m_database->alias()), path(QStringLiteral("leer.sqlite"))});
    QCOMPARE(onFile.exitCode, 1);
    QVERIFY2(onFile.err.contains(QStringLiteral("existiert bereits")), qPrintable(onFile.err));
    QVERIFY(SqliteTables::read(path(QStringLiteral("leer.sqlite"))).wege.rows.isEmpty());
}

void TestServerLogbookTool::registerNamesTheServerWithoutPassword()
{
    QVERIFY(run({QStringLiteral("demo"), locationOf(m_database->alias())}).exitCode == 0);
    const ToolRun result = run({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), locationOf(m_database->alias()) + QStringLiteral("?sslmode=disable")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(run({QStringLiteral("has-alias"), QStringLiteral("HEFTBASIS")}).exitCode == 0);

    const EngineConfig::Alias alias = EngineConfig::lookup(QStringLiteral("HEFTBASIS"));
    QCOMPARE(alias.driver, QStringLiteral("postgresql"));
    QCOMPARE(alias.dbname, m_database->name());
    QCOMPARE(alias.sslmode, QStringLiteral("disable"));
    QVERIFY(openLogbook(QStringLiteral("HEFTBASIS"))->findSummit(QStringLiteral("Mooskegel")).has_value());
}

void TestServerLogbookTool::passwordOnTheCommandLineIsRefused()
{
    const QString secret = QStringLiteral("Geheim123");
    const EngineConfig::Alias alias = m_database->alias();
    const QString location = QStringLiteral("postgresql://%1:%2@%3:%4/%5").arg(alias.user, secret, alias.host, alias.port, alias.dbname);
    for (const QStringList &arguments : {QStringList{QStringLiteral("demo"), location},
                                         QStringList{QStringLiteral("register"), QStringLiteral("HEFTBASIS"), location}}) {
        const ToolRun result = run(arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Passwort")), qPrintable(result.err));
        QVERIFY2(!result.err.contains(secret) && !result.out.contains(secret), qPrintable(result.err));
    }
    QVERIFY(!QFile::exists(path(QStringLiteral("aliases.ini"))));
    QVERIFY(m_database->column(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'")).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerLogbookTool)
#include "tst_server_logbook_tool.moc"
