#include "LogbookFixture.h"

#include "logbook/Failure.h"
#include "sqlite/LogbookSchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Reads a logbook file through a connection of the test's own.
class FileReader
{
public:
    // A UUID name keeps each reader apart from every other connection in Qt's process-wide
    // registry, so two readers on one file cannot collide. The result of open() is not checked: on
    // an unopened file, prepare fails later and rows returns an empty list.
    explicit FileReader(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        database.open();
    }
    // The database(name, false) call fetches the handle without opening it. That temporary handle
    // is gone before removeDatabase runs, so no live handle remains on the connection being
    // removed.
    ~FileReader()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    QList<QStringList> rows(const QString &statement, const QVariantList &values = {}) const
    {
        QList<QStringList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.prepare(statement))
            return result;
        for (const QVariant &value : values)
            query.addBindValue(value);
        query.exec();
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i).toString());
            result.append(row);
        }
        return result;
    }

    // row.value(0) returns an empty string for a row without fields instead of asserting.
    QStringList column(const QString &statement, const QVariantList &values = {}) const
    {
        QStringList result;
        for (const QStringList &row : rows(statement, values))
            result.append(row.value(0));
        return result;
    }

private:
    QString m_name;
};

class TestLogbookSchema : public QObject
{
    Q_OBJECT

private slots:
    void emptyLogbookHasTablesIndexesAndGrades();
    void routeKeyIsUniqueAndNotNull();
    void existingFileIsRefusedAndKept();
    void missingDirectoryIsRefused();
    void demoLogbookShowsEveryCase();
    void fixtureWritesAndReadsBack();
    void fixtureRestoresConfigVariable();
};

// The empty logbook must hold exactly three tables, with columns in a fixed order, exactly four
// indexed columns, and the grade list. It must hold no summits or routes.
void TestLogbookSchema::emptyLogbookHasTablesIndexesAndGrades()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("leer.sqlite"));
    LogbookSchema::createEmpty(path);

    FileReader file(path);
    QCOMPARE(file.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
             (QStringList{"gipfel", "grade", "wege"}));
    QCOMPARE(file.column(QStringLiteral("SELECT name FROM pragma_table_info('wege')")),
             (QStringList{"REG", "Weg", "REG_RGGNr", "GRD", "GRDoU", "GRDRP", "GRDSprung", "Tipp"}));
    QCOMPARE(file.column(QStringLiteral("SELECT name FROM pragma_table_info('gipfel')")),
             (QStringList{"Gipfel", "REG_RGGNr", "REG_RG"}));
    const QStringList indexedColumns = file.column(QStringLiteral(
        "SELECT m.tbl_name || '.' || i.name FROM sqlite_master m, pragma_index_info(m.name) i"
        " WHERE m.type = 'index' ORDER BY 1"));
    QCOMPARE(indexedColumns, (QStringList{"gipfel.Gipfel", "gipfel.REG_RG", "wege.REG", "wege.REG_RGGNr"}));
    // Ordering by rowid compares the grades in insertion order, so the table must be filled in the
    // order saxonGrades returns.
    QCOMPARE(file.column(QStringLiteral("SELECT GRD FROM grade ORDER BY rowid")), LogbookSchema::saxonGrades());
    QCOMPARE(LogbookSchema::saxonGrades().first(), QStringLiteral("I"));
    QCOMPARE(LogbookSchema::saxonGrades().last(), QStringLiteral("XIIc"));
    QCOMPARE(LogbookSchema::saxonGrades().size(), 24);
    QVERIFY(file.column(QStringLiteral("SELECT REG FROM wege")).isEmpty());
    QVERIFY(file.column(QStringLiteral("SELECT Gipfel FROM gipfel")).isEmpty());
    // No scratch file is left beside the logbook.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"leer.sqlite"});
}

// Both bad inserts must throw, one a duplicate REG and one a row without REG. Afterwards only the
// first route may remain, which shows that a rejected insert leaves nothing behind.
void TestLogbookSchema::routeKeyIsUniqueAndNotNull()
{
    LogbookFixture logbook;
    logbook.addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             logbook.addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Nordweg"),
                                              QStringLiteral("SSBI001")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             logbook.exec(QStringLiteral("INSERT INTO wege (Weg) VALUES ('ohne Schlüssel')")));
    QCOMPARE(logbook.routeKeys(), QStringList{"SSBI001001"});
}

// A file that is not a logbook already sits at the path. createEmpty must throw an EngineError
// whose message names the path, and must leave the file's bytes exactly as they were.
void TestLogbookSchema::existingFileIsRefusedAndKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("da.sqlite"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kein Logbuch");
    }
    try {
        LogbookSchema::createEmpty(path);
        QFAIL("an existing file was overwritten");
    } catch (const EngineError &error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kein Logbuch"));
}

// The parent folder does not exist. createDemo must refuse, and must not create the folder as a
// side effect.
void TestLogbookSchema::missingDirectoryIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fehlt/log.sqlite"));
    QVERIFY_THROWS_EXCEPTION(EngineError, LogbookSchema::createDemo(path));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fehlt"))));
}

// Checks the demo logbook's content rules: the full grade list, thirteen distinct SS areas, at
// least one summit outside them, and well-formed keys that point at existing summits. It also
// requires exactly one summit without routes, grades taken only from the grade table, and stored
// comments in the header-and-CR-LF layout.
void TestLogbookSchema::demoLogbookShowsEveryCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.sqlite"));
    LogbookSchema::createDemo(path);
    FileReader file(path);

    QCOMPARE(file.column(QStringLiteral("SELECT GRD FROM grade ORDER BY rowid")), LogbookSchema::saxonGrades());
    // Thirteen areas in Saxon Switzerland, and summits outside it.
    QCOMPARE(file.column(QStringLiteral("SELECT COUNT(DISTINCT REG_RG) FROM gipfel WHERE substr(REG_RG, 1, 2) = 'SS'")),
             QStringList{"13"});
    QVERIFY(!file.column(QStringLiteral("SELECT Gipfel FROM gipfel WHERE substr(REG_RG, 1, 2) <> 'SS'")).isEmpty());
    QVERIFY(file.column(QStringLiteral("SELECT Gipfel FROM gipfel")).contains(QStringLiteral("Kleiner Bär")));
    // Keys: 7-character summit keys, route keys of summit key and three digits.
    QVERIFY(file.column(QStringLiteral("SELECT REG_RGGNr FROM gipfel WHERE length(REG_RGGNr) <> 7")).isEmpty());
    // A route key is its 7-character summit key followed by three digits other than 000. For
    // example, SSBI001001 belongs to SSBI001 with number 001.
    QVERIFY(file.column(QStringLiteral("SELECT REG FROM wege WHERE length(REG) <> 10 OR substr(REG, 1, 7) <> REG_RGGNr"
                                       " OR substr(REG, 8) NOT GLOB '[0-9][0-9][0-9]' OR substr(REG, 8) = '000'"))
                .isEmpty());
    QVERIFY(file.column(QStringLiteral("SELECT REG FROM wege WHERE REG_RGGNr NOT IN (SELECT REG_RGGNr FROM gipfel)"))
                .isEmpty());
    // Exactly one summit without routes.
    QCOMPARE(file.column(QStringLiteral("SELECT Gipfel FROM gipfel WHERE REG_RGGNr NOT IN (SELECT REG_RGGNr FROM wege)"))
                 .size(),
             1);
    const QStringList names = file.column(QStringLiteral("SELECT Weg FROM wege"));
    QVERIFY(names.contains(QStringLiteral("Alter Weg")));
    QVERIFY(names.contains(QStringLiteral("Großer Riß")));
    QVERIFY(names.contains(QStringLiteral("Überhang der Träume")));
    // Every grade is one of the grade list.
    QVERIFY(file.column(QStringLiteral("SELECT REG FROM wege WHERE GRD NOT IN (SELECT GRD FROM grade)"
                                       " OR GRDoU NOT IN (SELECT GRD FROM grade) OR GRDRP NOT IN (SELECT GRD FROM grade)"))
                .isEmpty());

    // Stored comments: header lines with a stamp and author, CR LF line ends, a final CR LF.
    const QStringList tipps = file.column(QStringLiteral("SELECT Tipp FROM wege WHERE Tipp IS NOT NULL"));
    QVERIFY(tipps.size() >= 2);
    // A header line is "dd.dd.dddd dd:dd" followed by a space and at least one non-space
    // character. Any line not matching it counts as comment body.
    const QRegularExpression header(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d \\S.*$"));
    for (const QString &tipp : tipps) {
        QVERIFY2(tipp.endsWith(QStringLiteral("\r\n")), qPrintable(tipp));
        // Catches a bare LF or a bare CR anywhere after the first character. Together with the
        // endsWith check above, this leaves CR LF as the only line end.
        QVERIFY2(!tipp.contains(QRegularExpression(QStringLiteral("[^\r]\n|\r[^\n]"))), qPrintable(tipp));
        // chopped(2) drops the final CR LF, so split produces no trailing empty line. Example:
        // "h\r\nNass.\r\n" becomes ["h", "Nass."].
        const QStringList lines = tipp.chopped(2).split(QStringLiteral("\r\n"));
        QVERIFY2(header.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        for (const QString &line : lines) {
            // The regex accepts impossible values such as month 13. Parsing the first 16
            // characters as a date-time rejects them.
            if (header.match(line).hasMatch())
                QVERIFY2(QDateTime::fromString(line.left(16), QStringLiteral("dd.MM.yyyy HH:mm")).isValid(),
                         qPrintable(line));
        }
    }
}

// The fixture must create its file, point LOGBOOK_ENGINE_CONFIG at its own alias file, and
// register HEFTBASIS for that file. Routes are added out of order, yet routeKeys is expected in
// key order. A missing key gives an empty map, and an absent Tipp reads as null, not as an empty
// string.
void TestLogbookSchema::fixtureWritesAndReadsBack()
{
    LogbookFixture logbook;
    QVERIFY(QFileInfo::exists(logbook.path()));
    QCOMPARE(qEnvironmentVariable("LOGBOOK_ENGINE_CONFIG"), logbook.configPath());
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path, logbook.path());

    logbook.addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"));
    logbook.addRoute(QStringLiteral("SSBI002002"), QStringLiteral("Moosrinne"), QStringLiteral("SSBI002"),
                     QStringLiteral("01.02.2003 04:05 Bergmaus\r\nNass.\r\n"));
    logbook.addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI002"));

    QCOMPARE(logbook.routeKeys(), (QStringList{"SSBI002001", "SSBI002002"}));
    QCOMPARE(logbook.tipp(QStringLiteral("SSBI002002")), QStringLiteral("01.02.2003 04:05 Bergmaus\r\nNass.\r\n"));
    const QVariantMap route = logbook.route(QStringLiteral("SSBI002001"));
    QCOMPARE(route.value(QStringLiteral("Weg")).toString(), QStringLiteral("Alter Weg"));
    QCOMPARE(route.value(QStringLiteral("REG_RGGNr")).toString(), QStringLiteral("SSBI002"));
    QVERIFY(route.value(QStringLiteral("Tipp")).isNull());
    QVERIFY(logbook.route(QStringLiteral("SSBI002003")).isEmpty());
    // No named connection may be left open once the fixture's helper calls return.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

// Covers both prior states: a set variable must get its old value back, and an unset one must end
// up unset rather than empty.
void TestLogbookSchema::fixtureRestoresConfigVariable()
{
    qputenv("LOGBOOK_ENGINE_CONFIG", "/vorher/aliases.ini");
    {
        LogbookFixture logbook;
        QCOMPARE(qEnvironmentVariable("LOGBOOK_ENGINE_CONFIG"), logbook.configPath());
    }
    QCOMPARE(qEnvironmentVariable("LOGBOOK_ENGINE_CONFIG"), QStringLiteral("/vorher/aliases.ini"));
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
    {
        LogbookFixture logbook;
    }
    QVERIFY(!qEnvironmentVariableIsSet("LOGBOOK_ENGINE_CONFIG"));
}

QTEST_GUILESS_MAIN(TestLogbookSchema)
#include "tst_logbook_schema.moc"
