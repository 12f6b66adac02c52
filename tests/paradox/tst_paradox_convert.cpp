/*
 * Runs the logbook tool as a child process and checks its convert, register and has-alias
 * commands. Paradox tables from the fixture's writer are converted to SQLite and back, then read
 * again with the same Paradox reader and compared field by field and row by row. A demo SQLite
 * logbook is converted to Paradox tables. Converting onto a target that already exists must fail
 * unless --force is given. Before each test, init makes a fresh temporary directory and points
 * LOGBOOK_ENGINE_CONFIG at an aliases.ini inside it, so aliases never leak between tests.
 */
#include "ParadoxFixture.h"

#include "sqlite/LogbookSchema.h"
#include "sqlite/SqliteTables.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A logbook whose tables hold fields no Part names, of every type the stores must carry over.
LogbookContents richLogbook()
{
    // 4 summits with 3 routes each give 12 wege rows, all with the same Tipp memo holding an
    // umlaut and CRLF. gipfel gets 5 rows: Gipfel 1 to 4 plus Mönch.
    LogbookContents contents = ParadoxFixture::logbook(4, 3, QStringLiteral("12.03.2024 10:00 Kommentar mit Ümlaut\r\n"));
    // Field 7 is Tipp. Row 2 gets 3000 characters, far past the field's declared size of 40, so a
    // long memo must survive both conversions.
    contents.wege.rows[2][7] = QString(3000, u'l');
    // These twelve fields come after gipfel's three named ones. Every gipfel row must therefore
    // get exactly twelve more values, in this order.
    contents.gipfel.fields += {{QStringLiteral("Höhe"), 'N', 0}, {QStringLiteral("Wege"), 'S', 0}, {QStringLiteral("Nummer"), 'I', 0},
                               {QStringLiteral("Lfd"), '+', 0}, {QStringLiteral("Offen"), 'L', 0}, {QStringLiteral("Geändert"), '@', 0},
                               {QStringLiteral("Uhrzeit"), 'T', 0}, {QStringLiteral("Beitrag"), '#', 2}, {QStringLiteral("Kürzel"), 'Y', 4},
                               {QStringLiteral("Bild"), 'B', 10}, {QStringLiteral("Notiz"), 'F', 12}, {QStringLiteral("Preis"), '$', 0}};
    // Covers all 5 gipfel rows, the Mönch row included.
    for (int i = 0; i < contents.gipfel.rows.size(); ++i) {
        // Row 1 is null in every added field except Lfd, so both stores must carry nulls over.
        const bool blank = i == 1;
        const auto value = [blank](const QVariant &v) { return blank ? QVariant() : v; };
        // Values vary with i so that rows differ. For example, row 3 gets Höhe 415.5, Nummer
        // 100003, Lfd 4, Offen false and a 103-byte Bild.
        contents.gipfel.rows[i] += {value(412.5 + i), value(i), value(100000 + i), i + 1, value(i % 2 == 0),
                                    value(QDateTime(QDate(2023, 1, 1 + i), QTime(8, i, 0, 125), Qt::UTC)), value(QTime(9, i)),
                                    value(QStringLiteral("-12.5%1").arg(i)), value(QByteArray::fromHex("00ff10")), value(QByteArray(100 + i, 'b')),
                                    value(QStringLiteral("Notiz %1").arg(i)), value(-3.25)};
    }
    return contents;
}

// Waits up to 120 s for the tool. An abnormal exit gives -1, which matches neither the 0 nor the 1
// the tests expect. The tool's standard error is returned for failure messages.
QString runTool(const QStringList &arguments, int *exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(ZW_LOGBOOK_TOOL), arguments);
    tool.waitForFinished(120000);
    *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromUtf8(tool.readAllStandardError());
}

// Sizes and names must match exactly, and rows must come back in the same order.
void compareTables(const LogbookTable &actual, const LogbookTable &expected)
{
    QCOMPARE(actual.keyFields, expected.keyFields);
    QCOMPARE(actual.fields.size(), expected.fields.size());
    for (int f = 0; f < expected.fields.size(); ++f) {
        QCOMPARE(actual.fields[f].name, expected.fields[f].name);
        QCOMPARE(actual.fields[f].type, expected.fields[f].type);
        QCOMPARE(actual.fields[f].size, expected.fields[f].size);
    }
    QCOMPARE(actual.rows.size(), expected.rows.size());
    for (int r = 0; r < expected.rows.size(); ++r)
        QCOMPARE(actual.rows[r], expected.rows[r]);
}

} // namespace

class TestParadoxConvert : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test. emplace destroys the previous temporary directory and makes a new
    // one.
    void init()
    {
        m_dir.emplace();
        qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(path(QStringLiteral("aliases.ini"))));
    }

    // The start script asks has-alias before it makes a demo logbook: a Paradox alias must count.
    void registerAFolderAsParadoxLogbook()
    {
        const QString folder = path(QStringLiteral("heft"));
        QDir().mkpath(folder);
        ParadoxContents::write(folder, ParadoxFixture::logbook(1, 1));
        int exitCode = 0;
        // register writes the alias into the aliases.ini set in init.
        const QString errors = runTool({QStringLiteral("register"), QStringLiteral("HEFTBASIS"), folder}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(errors));
        QVERIFY(ParadoxFixture::readAll(path(QStringLiteral("aliases.ini"))).contains("driver=paradox"));
        runTool({QStringLiteral("has-alias"), QStringLiteral("HEFTBASIS")}, &exitCode);
        QCOMPARE(exitCode, 0);
        // has-alias must check that the folder exists, not just look in the alias file: once the
        // folder is gone it exits 1.
        QVERIFY(QDir(folder).removeRecursively());
        runTool({QStringLiteral("has-alias"), QStringLiteral("HEFTBASIS")}, &exitCode);
        QCOMPARE(exitCode, 1);
    }

    void paradoxToSqliteAndBackGivesTheSameTables()
    {
        const QString source = path(QStringLiteral("paradox"));
        const QString sqlite = path(QStringLiteral("logbuch.sqlite"));
        // A target path ending in a slash is the form used here for a Paradox folder target, as in
        // existingTargetNeedsForce.
        const QString back = path(QStringLiteral("zurueck/"));
        QDir().mkpath(source);
        ParadoxContents::write(source, richLogbook());
        int exitCode = 0;
        QString errors = runTool({QStringLiteral("convert"), source, sqlite}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(errors));
        errors = runTool({QStringLiteral("convert"), sqlite, back}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(errors));

        // The source is read back from disk rather than taken from richLogbook(), so both sides go
        // through the same reader.
        const LogbookContents original = ParadoxContents::read(source);
        const LogbookContents copied = ParadoxContents::read(back);
        compareTables(copied.wege, original.wege);
        compareTables(copied.gipfel, original.gipfel);
        compareTables(copied.grade, original.grade);

        // The program reads the named fields of the SQLite file as text.
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            database.setDatabaseName(sqlite);
            QVERIFY(database.open());
            QSqlQuery query(database);
            // The cross join with LIMIT 1 yields one row, enough to read each column's storage
            // type: Höhe holds 412.5, so it stays real.
            QVERIFY(query.exec(QStringLiteral("SELECT typeof(REG), typeof(Tipp), typeof(\"Höhe\") FROM wege, gipfel LIMIT 1")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("text"));
            QCOMPARE(query.value(1).toString(), QStringLiteral("text"));
            QCOMPARE(query.value(2).toString(), QStringLiteral("real"));
        }
        // The connection is removed only after the block has destroyed its QSqlDatabase and
        // QSqlQuery.
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void textOnlySqliteLogbookBecomesParadoxTables()
    {
        const QString sqlite = path(QStringLiteral("demo.sqlite"));
        const QString folder = path(QStringLiteral("heft/"));
        LogbookSchema::createDemo(sqlite);
        int exitCode = 0;
        const QString errors = runTool({QStringLiteral("convert"), sqlite, folder}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(errors));

        const LogbookContents source = SqliteTables::read(sqlite);
        const LogbookContents copied = ParadoxContents::read(folder);
        // The converted wege keeps the fixture's layout: one key field, REG of size 10, Tipp at
        // index 7 as a memo. Its rows are only counted.
        QCOMPARE(copied.wege.keyFields, 1);
        QCOMPARE(copied.wege.fields.first().size, 10);
        QCOMPARE(copied.wege.fields.at(7).type, 'M');
        compareTables(copied.gipfel, source.gipfel);
        compareTables(copied.grade, source.grade);
        QCOMPARE(copied.wege.rows.size(), source.wege.rows.size());
    }

    void existingTargetNeedsForce_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("paradox folder") << "ziel/";
        QTest::newRow("sqlite file") << "ziel.sqlite";
    }

    void existingTargetNeedsForce()
    {
        QFETCH(QString, target);
        const QString source = path(QStringLiteral("quelle"));
        QDir().mkpath(source);
        ParadoxContents::write(source, ParadoxFixture::logbook(2, 2));
        int exitCode = 0;
        // The first convert creates the target, so the second one meets an existing target.
        runTool({QStringLiteral("convert"), source, path(target)}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString errors = runTool({QStringLiteral("convert"), source, path(target)}, &exitCode);
        QCOMPARE(exitCode, 1);
        QVERIFY2(errors.contains(QStringLiteral("--force")), qPrintable(errors));
        // The same convert with --force overwrites it and succeeds.
        runTool({QStringLiteral("convert"), source, path(target), QStringLiteral("--force")}, &exitCode);
        QCOMPARE(exitCode, 0);
    }

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Held in an optional so that init can replace it before each test.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxConvert)
#include "tst_paradox_convert.moc"
