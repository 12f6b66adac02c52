#include "SampleRoute.h"
#include "LogbookFixture.h"
#include "EngineErrors.h"

#include "sqlite/SqliteLogbook.h"

#include <QProcess>
#include <QtTest>

// What only the SQLite store does, each on a fresh logbook file: another program's write lock, files
// that are missing or no logbook. The answers and changes every store gives are held to Logbook.h
// by tst_logbook_contract.
class TestSqliteLogbook : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<LogbookFixture>();
        m_logbook = m_fixture->open();
    }
    void cleanup()
    {
        m_logbook.reset();
        m_fixture.reset();
    }

    // Another program holds the write lock: the change is refused in words, nothing is written,
    // and once the lock is gone the next change works.
    void lockedLogbookIsRefusedClearly()
    {
        m_fixture->addRoute("SSBI001001", "Alter Weg", "SSBI001", "alt");
        QProcess locker;
        locker.start(QStringLiteral("sqlite3"), {m_fixture->path()});
        QVERIFY(locker.waitForStarted());
        locker.write("BEGIN IMMEDIATE;\nSELECT 'gesperrt';\n");
        QVERIFY(locker.waitForReadyRead(10000));

        const QString message = engineErrorOf([&] {
            m_logbook->appendComments("SSBI001001", [](const QString &) { return QStringLiteral("neu"); });
        });
        QVERIFY2(message.contains("gesperrt"), qPrintable(message));
        QVERIFY2(message.contains(m_fixture->path()), qPrintable(message));
        QVERIFY(!engineErrorOf([&] { m_logbook->storeNewRoute(sampleNewRoute("SSBI001002")); }).isEmpty());

        locker.write("ROLLBACK;\n.quit\n");
        QVERIFY(locker.waitForFinished(10000));
        QCOMPARE(m_fixture->tipp("SSBI001001"), QString("alt"));
        QVERIFY(m_logbook->appendComments("SSBI001001", [](const QString &) { return QStringLiteral("neu"); }));
        m_logbook->storeNewRoute(sampleNewRoute("SSBI001002"));
        QCOMPARE(m_fixture->routeKeys(), (QStringList{"SSBI001001", "SSBI001002"}));
    }

    void aNewLogbookFileListsTheSaxonGrades()
    {
        QCOMPARE(m_logbook->grades(), LogbookSchema::saxonGrades());
    }

    void openingNeitherCreatesNorAcceptsOtherFiles()
    {
        const QString missing = m_fixture->dir() + QStringLiteral("/fehlt.sqlite");
        QVERIFY(engineErrorOf([&] { SqliteLogbook logbook(missing); }).contains("existiert nicht"));
        QVERIFY(!QFileInfo::exists(missing));
        QFile text(m_fixture->dir() + QStringLiteral("/text.sqlite"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Kein Logbuch.\n").repeated(100));
        text.close();
        const QString message = engineErrorOf([&] { SqliteLogbook(text.fileName()).grades(); });
        QVERIFY2(message.contains("text.sqlite"), qPrintable(message));
    }

private:
    std::unique_ptr<LogbookFixture> m_fixture;
    std::unique_ptr<Logbook> m_logbook;
};

QTEST_GUILESS_MAIN(TestSqliteLogbook)
#include "tst_sqlite_logbook.moc"
