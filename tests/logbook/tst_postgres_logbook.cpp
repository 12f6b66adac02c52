// The logbook on a real PostgreSQL server: the same answers as the logbook file (prefixes with
#include "EngineErrors.h"
// case and without wildcards, case folding with umlauts, byte-wise key order), the messages for
// a server, login, database or table that is not there, and a connection killed mid-save.

#include "PostgresFixture.h"

#include "sqlite/LogbookSchema.h"
#include "postgres/PostgresLogbook.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The password the test role logs in with, from the .pgpass file the cluster script wrote.
QString testPassword()
{
    // Reads the first line of the password file, whose fields are
    // host:port:database:user:password. section(u':', 4) takes the fifth field to the end, so a
    // colon inside the password stays. If the file cannot be opened, the result is empty.
    QFile file(qEnvironmentVariable("PGPASSFILE"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed().section(u':', 4);
}

} // namespace

class TestPostgresLogbook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findSummit_data();
    void findSummit();
    void routesComeInByteOrder();
    void routeKeysNamedComparesWithCase();
    void greatestRouteKey_data();
    void greatestRouteKey();
    void storedCommentsOfMissingAndEmptyRoutes();

    void appendGivesTheStoredTextAndAppendsDirectly();
    void appendThatFailsWritesNothing();
    void storeNewRouteKeepsEveryField();
    void storeNewRouteRefusesATakenKey();
    void gradesInTheirOrder();

    void openFailsNamingWhatFailed_data();
    void openFailsNamingWhatFailed();
    void connectionKilledMidSaveWritesNothing();
    void connectionKilledWhileIdleIsReplaced();

private:
    void terminateLogbookConnection();

    // init gives each test function a fresh, empty scratch database. Each test fills it first and
    // then opens m_logbook on its alias.
    std::unique_ptr<ScratchDatabase> m_database;
    std::unique_ptr<PostgresLogbook> m_logbook;
};

void TestPostgresLogbook::init()
{
    ZW_REQUIRE_TEST_SERVER();
    m_database = std::make_unique<ScratchDatabase>();
    m_database->createEmpty();
}

void TestPostgresLogbook::cleanup()
{
    // The logbook, which keeps a connection into the scratch database, is released before the
    // database object.
    m_logbook.reset();
    m_database.reset();
}

// Each row gives a name to look up and the summit key expected back. An empty key means no match,
// because the test maps nullopt to the empty string.
void TestPostgresLogbook::findSummit_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("same spelling") << "Mooskegel" << "SSBI002";
    QTest::newRow("case differs") << "MOOSKEGEL" << "SSBI002";
    QTest::newRow("umlauts are case pairs") << "KLEINER BÄR" << "SSBI003";
    // Matches both Zackenwächter (SSBI009) and ZACKENWÄCHTER (SSBI001) without case. The one added
    // first wins, even though its key sorts after SSBI001.
    QTest::newRow("first in stored order, not key order") << "zackenwächter" << "SSBI009";
    // Falkenwacht lies in region BOEL and Kleine Wacht in ssXX, so only summits of a region
    // starting with upper-case SS are found.
    QTest::newRow("region not SS") << "Falkenwacht" << "";
    QTest::newRow("region ss in lower case") << "Kleine Wacht" << "";
    QTest::newRow("part of a name") << "Moos" << "";
    QTest::newRow("percent is no wildcard") << "Moos%" << "";
    QTest::newRow("underscore is no wildcard") << "Mooskege_" << "";
    // Große Eule lies in SSSR, so the only reason it is not found is that ß is not folded to ss.
    QTest::newRow("sharp s is not ss") << "GROSSE EULE" << "";
    // A NUL inside the name gives no match here, not an error.
    QTest::newRow("NUL in the name") << QStringLiteral("Moos\0kegel") << "";
}

void TestPostgresLogbook::findSummit()
{
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    m_database->addSummit(QStringLiteral("Zackenwächter"), QStringLiteral("SSBI009"));
    m_database->addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"));
    m_database->addSummit(QStringLiteral("Kleiner Bär"), QStringLiteral("SSBI003"));
    m_database->addSummit(QStringLiteral("ZACKENWÄCHTER"), QStringLiteral("SSBI001"));
    m_database->addSummit(QStringLiteral("Große Eule"), QStringLiteral("SSSR002"), QStringLiteral("SSSR"));
    m_database->addSummit(QStringLiteral("Falkenwacht"), QStringLiteral("BOEL001"), QStringLiteral("BOEL"));
    m_database->addSummit(QStringLiteral("Kleine Wacht"), QStringLiteral("ssXX001"), QStringLiteral("ssXX"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    QCOMPARE(m_logbook->findSummit(asked).value_or(QString()), expected);
}

void TestPostgresLogbook::routesComeInByteOrder()
{
    // A linguistic collation would sort a before B and Ä next to A.
    for (const char *reg : {"SSBI001a01", "SSBI001Ä01", "SSBI001B01", "SSBI001Z01", "SSBI001001"})
        m_database->addRoute(QString::fromUtf8(reg), QStringLiteral("Weg ") + QString::fromUtf8(reg), QStringLiteral("SSBI001"));
    m_database->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Anderer"), QStringLiteral("SSBI002"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    QStringList keys;
    for (const RouteRow &route : m_logbook->routesOfSummit(QStringLiteral("SSBI001")))
        keys.append(route.reg);
    // Expected order is UTF-8 byte order. '0' (0x30) comes before 'B' and 'Z' (0x42, 0x5A), then
    // 'a' (0x61), and Ä last, because its first byte is 0xC3. SSBI002001 belongs to another summit
    // and stays out.
    QCOMPARE(keys, (QStringList{"SSBI001001", "SSBI001B01", "SSBI001Z01", "SSBI001a01", QStringLiteral("SSBI001Ä01")}));
    // The summit key is compared with case, so the lower-case key finds nothing.
    QVERIFY(m_logbook->routesOfSummit(QStringLiteral("ssbi001")).isEmpty());
}

void TestPostgresLogbook::routeKeysNamedComparesWithCase()
{
    m_database->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    m_database->addRoute(QStringLiteral("SSBI001003"), QStringLiteral("alter weg"), QStringLiteral("SSBI001"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    // The route name is compared exactly. Both "Alter Weg" rows come back in key order, although
    // SSBI001002 was added first. "alter weg" finds only its own row, and the % in "Alter%"
    // matches nothing.
    QCOMPARE(m_logbook->routeKeysNamed(QStringLiteral("SSBI001"), QStringLiteral("Alter Weg")),
             (QStringList{"SSBI001001", "SSBI001002"}));
    QCOMPARE(m_logbook->routeKeysNamed(QStringLiteral("SSBI001"), QStringLiteral("alter weg")), QStringList{"SSBI001003"});
    QVERIFY(m_logbook->routeKeysNamed(QStringLiteral("SSBI001"), QStringLiteral("Alter%")).isEmpty());
}

void TestPostgresLogbook::greatestRouteKey_data()
{
    QTest::addColumn<QString>("summitKey");
    QTest::addColumn<QString>("expected"); // empty: none

    // SSBI001005 wins over 001 and 002 even though it was added second. ssbi001099 does not count,
    // because the summit key is compared with case.
    QTest::newRow("highest number of the summit") << "SSBI001" << "SSBI001005";
    QTest::newRow("summit without routes") << "SSBI004" << "";
    QTest::newRow("case differs") << "Ssbi001" << "";
    QTest::newRow("underscore is no wildcard") << "SSBI00_" << "";
    QTest::newRow("percent is no wildcard") << "SSBI%" << "";
    // A % stored in the key matches itself when asked for literally, while as a pattern it finds
    // nothing.
    QTest::newRow("percent stored in the key") << "SS%I001" << "SS%I001001";
    QTest::newRow("umlaut in the key") << QStringLiteral("SSBÄ001") << QStringLiteral("SSBÄ001007");
}

void TestPostgresLogbook::greatestRouteKey()
{
    QFETCH(QString, summitKey);
    QFETCH(QString, expected);
    // key.left(7) gives the summit key: "SSBÄ001007" becomes "SSBÄ001", because Ä is one QChar.
    for (const char *reg : {"SSBI001001", "SSBI001005", "SSBI001002", "SSBI002009", "SS%I001001", "SSBÄ001007", "ssbi001099"}) {
        const QString key = QString::fromUtf8(reg);
        m_database->addRoute(key, QStringLiteral("Weg"), key.left(7));
    }
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    QCOMPARE(m_logbook->greatestRouteKey(summitKey).value_or(QString()), expected);
}

void TestPostgresLogbook::storedCommentsOfMissingAndEmptyRoutes()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Ohne"), QStringLiteral("SSBI001"));
    m_database->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Mit"), QStringLiteral("SSBI001"),
                         QStringLiteral("01.01.2006 10:00 Anna\r\nÜber den Riß\r\n"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    // A route without comments gives an empty text inside the optional. A key that is not there,
    // including the same key in lower case, gives nullopt.
    QCOMPARE(m_logbook->storedComments(QStringLiteral("SSBI001001")), std::optional<QString>(QString()));
    QCOMPARE(m_logbook->storedComments(QStringLiteral("SSBI001002")),
             std::optional<QString>(QStringLiteral("01.01.2006 10:00 Anna\r\nÜber den Riß\r\n")));
    QCOMPARE(m_logbook->storedComments(QStringLiteral("ssbi001002")), std::nullopt);
}

// appendComments hands the callback the stored text, appends what the callback returns and reports
// true. For a missing route it reports false without calling the callback.
void TestPostgresLogbook::appendGivesTheStoredTextAndAppendsDirectly()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_database->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Leer"), QStringLiteral("SSBI001"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    QString seen;
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001001"), [&](const QString &stored) {
        seen = stored;
        return QStringLiteral("neu\r\n");
    }));
    QCOMPARE(seen, QStringLiteral("alt"));
    // No separator is added between the stored text and the new one: "alt" plus "neu\r\n".
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("altneu\r\n"));

    // A null Tipp is appended to as the empty text.
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001002"), [](const QString &) { return QStringLiteral("x"); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001002")), QStringLiteral("x"));

    // Nothing to append leaves the row as it was.
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QString(); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("altneu\r\n"));

    bool asked = false;
    QVERIFY(!m_logbook->appendComments(QStringLiteral("SSBI001009"), [&](const QString &) {
        asked = true;
        return QStringLiteral("x");
    }));
    QVERIFY(!asked);
}

void TestPostgresLogbook::appendThatFailsWritesNothing()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    // A non-empty text from engineErrorOf is taken as the failure having been raised as an error.
    // Here the callback's own exception stops the save.
    QVERIFY(!engineErrorOf([&] {
                 m_logbook->appendComments(QStringLiteral("SSBI001001"),
                                           [](const QString &) -> QString { throw EngineError(QStringLiteral("abgebrochen")); });
             }).isEmpty());
    // The server cannot hold NUL: the whole text is refused, nothing cut.
    QVERIFY(!engineErrorOf([&] {
                 m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("a\0b"); });
             }).isEmpty());
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("alt"));
    // The row is not left locked: the next change goes through.
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("+"); }));
    // "alt+" shows that both failed attempts wrote nothing.
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("alt+"));
}

void TestPostgresLogbook::storeNewRouteKeepsEveryField()
{
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());
    // The fields are, in order, key, name, summit key, the grades GRD, GRDoU (left empty as
    // nullopt), GRDRP and GRDSprung, then the comments.
    m_logbook->storeNewRoute({QStringLiteral("SSBI001001"), QStringLiteral("Überhang der Träume"), QStringLiteral("SSBI001"),
                              QStringLiteral("VIIIb"), std::nullopt, QStringLiteral("VIIIc"), QStringLiteral("2"),
                              QStringLiteral("05.01.2006 10:00 Floh\r\nGriffig.\r\n")});
    // concat_ws skips NULLs, so coalesce turns a NULL GRDoU into '<null>'. That way a NULL shows
    // up differently from an empty text.
    const QStringList row = m_database->column(
        QStringLiteral("SELECT concat_ws('|', REG, Weg, REG_RGGNr, GRD, coalesce(GRDoU, '<null>'), GRDRP,"
                       " GRDSprung, Tipp) FROM wege"));
    QCOMPARE(row, QStringList{QStringLiteral("SSBI001001|Überhang der Träume|SSBI001|VIIIb|<null>|VIIIc|2|05.01.2006 10:00 Floh\r\nGriffig.\r\n")});

    // A route with an empty key is refused with an error, and the count stays at the one row
    // stored above.
    QVERIFY(!engineErrorOf([&] { m_logbook->storeNewRoute({QString(), QStringLiteral("Weg"), QStringLiteral("SSBI001")}); }).isEmpty());
    QCOMPARE(m_database->column(QStringLiteral("SELECT count(*) FROM wege")), QStringList{"1"});
}

void TestPostgresLogbook::storeNewRouteRefusesATakenKey()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Erster"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    bool duplicate = false;
    try {
        m_logbook->storeNewRoute({QStringLiteral("SSBI001001"), QStringLiteral("Zweiter"), QStringLiteral("SSBI001"), QStringLiteral("V")});
    } catch (const DuplicateRouteKey &error) {
        // The refusal must come as DuplicateRouteKey and name the taken key; the first route's
        // name stays "Erster".
        duplicate = error.message().contains(QStringLiteral("SSBI001001"));
    }
    QVERIFY(duplicate);
    QCOMPARE(m_database->column(QStringLiteral("SELECT Weg FROM wege")), QStringList{"Erster"});
    // The connection is usable after the refusal.
    m_logbook->storeNewRoute({QStringLiteral("SSBI001002"), QStringLiteral("Zweiter"), QStringLiteral("SSBI001"), QStringLiteral("V")});
    // greatestRouteKey moving on to SSBI001002 shows that the second insert went through on the
    // same connection.
    QCOMPARE(m_logbook->greatestRouteKey(QStringLiteral("SSBI001")), std::optional<QString>(QStringLiteral("SSBI001002")));
}

void TestPostgresLogbook::gradesInTheirOrder()
{
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());
    // The grades come back in the same order as the schema's saxonGrades list.
    QCOMPARE(m_logbook->grades(), LogbookSchema::saxonGrades());
}

// Each row names one thing to break before opening, and text pieces the resulting message must all
// contain.
void TestPostgresLogbook::openFailsNamingWhatFailed_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("expectedParts");

    QTest::newRow("server not reachable") << "port" << QStringList{"nicht erreichbar", "127.0.0.1:1"};
    QTest::newRow("login refused: wrong password") << "password" << QStringList{"Anmeldung", "abgelehnt", "zwtest"};
    QTest::newRow("login refused: unknown user") << "user" << QStringList{"Anmeldung", "abgelehnt", "niemand"};
    QTest::newRow("database missing") << "dbname" << QStringList{"existiert nicht", "fehlende_db"};
    QTest::newRow("table missing") << "table" << QStringList{"Tabelle grade fehlt", "Datenbank"};
    QTest::newRow("field missing") << "field" << QStringList{"Feld Tipp fehlt in Tabelle wege"};
    // An sslmode that carries a space and a second key=value must fail, with the value quoted
    // whole in the message.
    QTest::newRow("sslmode that is no mode") << "sslmode" << QStringList{"sslmode", "require host=x"};
}

void TestPostgresLogbook::openFailsNamingWhatFailed()
{
    QFETCH(QString, what);
    QFETCH(QStringList, expectedParts);
    EngineConfig::Alias alias = m_database->alias();
    QTemporaryDir dir;
    // The caller's PGPASSFILE is saved so it can be put back once the logbook has been tried.
    const QByteArray oldPassFile = qgetenv("PGPASSFILE");
    if (what == QLatin1String("port")) {
        alias.port = QStringLiteral("1");
    } else if (what == QLatin1String("password")) {
        const QString wrong = dir.filePath(QStringLiteral("pgpass"));
        QFile file(wrong);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Wildcards for host, port and database with the real user. The password is "falsch-"
        // followed by the real one, so it is wrong yet contains the real password. The leak check
        // below therefore also catches a message that echoes the wrong password.
        file.write(QStringLiteral("*:*:*:%1:falsch-%2\n").arg(alias.user, testPassword()).toUtf8());
        file.close();
        // libpq ignores a password file that group or others can read, so it is narrowed to the
        // owner.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(wrong));
    } else if (what == QLatin1String("user")) {
        alias.user = QStringLiteral("niemand");
    } else if (what == QLatin1String("dbname")) {
        alias.dbname = QStringLiteral("fehlende_db");
    } else if (what == QLatin1String("table")) {
        // Dropping grade makes grades() fail, and dropping Tipp makes storedComments() fail.
        // Opening the logbook itself still works in both cases.
        m_database->exec(QStringLiteral("DROP TABLE grade"));
    } else if (what == QLatin1String("field")) {
        m_database->exec(QStringLiteral("ALTER TABLE wege DROP COLUMN Tipp"));
    } else if (what == QLatin1String("sslmode")) {
        alias.sslmode = QStringLiteral("require host=x");
    }

    // A missing table or field fails the first call that needs it.
    const QString message = engineErrorOf([&] {
        // Opening, then the two calls, all inside engineErrorOf. The connection cases fail while
        // opening, the schema cases at the first call that needs the missing part.
        PostgresLogbook logbook(alias);
        logbook.grades();
        logbook.storedComments(QStringLiteral("SSBI001001"));
    });
    // Put back before any check, since a failing QVERIFY returns at once and would leave the wrong
    // password file in place for later tests.
    qputenv("PGPASSFILE", oldPassFile);
    for (const QString &part : expectedParts)
        QVERIFY2(message.contains(part), qPrintable(message));
    const QString password = testPassword();
    // Without this, an empty password would pass the leak check below, since every text contains
    // the empty string.
    QVERIFY(!password.isEmpty());
    QVERIFY2(!message.contains(password), "the message shows the password");
}

void TestPostgresLogbook::terminateLogbookConnection()
{
    // The test's own connection has another application name than the logbook's.
    const QStringList ended = m_database->column(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND application_name = 'zackenwelt'"),
        {m_database->name()});
    // Exactly one "true" means the logbook held exactly one connection and it was ended.
    QCOMPARE(ended, QStringList{"true"});
}

void TestPostgresLogbook::connectionKilledMidSaveWritesNothing()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    // The connection dies while the save holds the row, before it writes.
    const QString message = engineErrorOf([&] {
        // The connection is killed from inside the callback, while the save holds the row and
        // before anything is written.
        m_logbook->appendComments(QStringLiteral("SSBI001001"), [&](const QString &) {
            terminateLogbookConnection();
            return QStringLiteral("neu");
        });
    });
    // The message must say the connection broke off and name the scratch database.
    QVERIFY2(message.contains(QStringLiteral("Verbindung")) && message.contains(QStringLiteral("abgebrochen"))
                 && message.contains(m_database->name()),
             qPrintable(message));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("alt"));

    // The next save connects again and works.
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("neu"); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("altneu"));
}

void TestPostgresLogbook::connectionKilledWhileIdleIsReplaced()
{
    m_database->addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());
    QCOMPARE(m_logbook->findSummit(QStringLiteral("Mooskegel")), std::optional<QString>(QStringLiteral("SSBI002")));

    terminateLogbookConnection();
    // After the idle connection is killed, the next lookup still answers, here with the name in
    // lower case.
    QCOMPARE(m_logbook->findSummit(QStringLiteral("mooskegel")), std::optional<QString>(QStringLiteral("SSBI002")));

    // A save as well: its transaction had not begun when the connection died.
    m_database->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Weg"), QStringLiteral("SSBI002"), QStringLiteral("alt"));
    terminateLogbookConnection();
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI002001"), [](const QString &) { return QStringLiteral("+neu"); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI002001")), QStringLiteral("alt+neu"));
}

QTEST_GUILESS_MAIN(TestPostgresLogbook)
#include "tst_postgres_logbook.moc"
