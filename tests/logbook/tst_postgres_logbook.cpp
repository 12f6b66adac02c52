// What only the logbook on a real PostgreSQL server does: the messages for a server, login,
// database or table that is not there, texts the server cannot hold, and a connection killed
// mid-save. The answers and changes every store gives are held to Logbook.h by
// tst_logbook_contract.

#include "EngineErrors.h"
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

    void textWithNulIsRefusedWhole();
    void gradesInTheirOrder();

    void openFailsNamingWhatFailed_data();
    void openFailsNamingWhatFailed();
    void connectionKilledMidSaveWritesNothing();
    void connectionKilledWhileIdleIsReplaced();

private:
    void terminateLogbookConnection();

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
    m_logbook.reset();
    m_database.reset();
}

// The server cannot hold NUL: the whole text is refused, nothing cut, and nothing is left locked.
void TestPostgresLogbook::textWithNulIsRefusedWhole()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    QVERIFY(!engineErrorOf([&] {
                 m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("a\0b"); });
             }).isEmpty());
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("alt"));
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("+"); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI001001")), QStringLiteral("alt+"));
}

void TestPostgresLogbook::gradesInTheirOrder()
{
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());
    QCOMPARE(m_logbook->grades(), LogbookSchema::saxonGrades());
}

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
    QTest::newRow("sslmode that is no mode") << "sslmode" << QStringList{"sslmode", "require host=x"};
}

void TestPostgresLogbook::openFailsNamingWhatFailed()
{
    QFETCH(QString, what);
    QFETCH(QStringList, expectedParts);
    EngineConfig::Alias alias = m_database->alias();
    QTemporaryDir dir;
    const QByteArray oldPassFile = qgetenv("PGPASSFILE");
    if (what == QLatin1String("port")) {
        alias.port = QStringLiteral("1");
    } else if (what == QLatin1String("password")) {
        const QString wrong = dir.filePath(QStringLiteral("pgpass"));
        QFile file(wrong);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("*:*:*:%1:falsch-%2\n").arg(alias.user, testPassword()).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(wrong));
    } else if (what == QLatin1String("user")) {
        alias.user = QStringLiteral("niemand");
    } else if (what == QLatin1String("dbname")) {
        alias.dbname = QStringLiteral("fehlende_db");
    } else if (what == QLatin1String("table")) {
        m_database->exec(QStringLiteral("DROP TABLE grade"));
    } else if (what == QLatin1String("field")) {
        m_database->exec(QStringLiteral("ALTER TABLE wege DROP COLUMN Tipp"));
    } else if (what == QLatin1String("sslmode")) {
        alias.sslmode = QStringLiteral("require host=x");
    }

    // A missing table or field fails the first call that needs it.
    const QString message = engineErrorOf([&] {
        PostgresLogbook logbook(alias);
        logbook.grades();
        logbook.storedComments(QStringLiteral("SSBI001001"));
    });
    qputenv("PGPASSFILE", oldPassFile);
    for (const QString &part : expectedParts)
        QVERIFY2(message.contains(part), qPrintable(message));
    const QString password = testPassword();
    QVERIFY(!password.isEmpty());
    QVERIFY2(!message.contains(password), "the message shows the password");
}

void TestPostgresLogbook::terminateLogbookConnection()
{
    // The test's own connection has another application name than the logbook's.
    const QStringList ended = m_database->column(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND application_name = 'zackenwelt'"),
        {m_database->name()});
    QCOMPARE(ended, QStringList{"true"});
}

void TestPostgresLogbook::connectionKilledMidSaveWritesNothing()
{
    m_database->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook = std::make_unique<PostgresLogbook>(m_database->alias());

    // The connection dies while the save holds the row, before it writes.
    const QString message = engineErrorOf([&] {
        m_logbook->appendComments(QStringLiteral("SSBI001001"), [&](const QString &) {
            terminateLogbookConnection();
            return QStringLiteral("neu");
        });
    });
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
    QCOMPARE(m_logbook->findSummit(QStringLiteral("mooskegel")), std::optional<QString>(QStringLiteral("SSBI002")));

    // A save as well: its transaction had not begun when the connection died.
    m_database->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Weg"), QStringLiteral("SSBI002"), QStringLiteral("alt"));
    terminateLogbookConnection();
    QVERIFY(m_logbook->appendComments(QStringLiteral("SSBI002001"), [](const QString &) { return QStringLiteral("+neu"); }));
    QCOMPARE(m_database->tipp(QStringLiteral("SSBI002001")), QStringLiteral("alt+neu"));
}

QTEST_GUILESS_MAIN(TestPostgresLogbook)
#include "tst_postgres_logbook.moc"
