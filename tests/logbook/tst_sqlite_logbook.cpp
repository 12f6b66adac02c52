#include "LogbookFixture.h"
#include "EngineErrors.h"

#include "sqlite/SqliteLogbook.h"

#include <QProcess>
#include <QtTest>

namespace {

NewRouteRecord newRoute(const QString &reg, const QString &name = QStringLiteral("Neuer Weg"))
{
    NewRouteRecord route;
    route.reg = reg;
    route.name = name;
    route.summitKey = reg.left(7);
    route.grade = QStringLiteral("VIIa");
    route.jumpGrade = QStringLiteral("2");
    route.comments = QStringLiteral("01.01.2010 10:00 Anna\r\nneu\r\n");
    return route;
}

} // namespace

// The SQLite store's answers and changes, each on a fresh logbook file.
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

    void findsSummitsOfSaxonSwitzerlandByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("same name") << "Falkenturm" << "SSRA001";
        QTest::newRow("other case") << "FALKENTURM" << "SSRA001";
        QTest::newRow("umlauts are case pairs") << "KLEINER BÄR" << "SSBI003";
        QTest::newRow("sharp s folds as ss") << "GROSSE EULE" << "";
        QTest::newRow("first in the logbook's order") << "Zwilling" << "SSST002";
        QTest::newRow("region must begin with SS, with case") << "Kleinturm" << "";
        QTest::newRow("region outside") << "Fremdturm" << "";
        QTest::newRow("part of a name is no match") << "Falken" << "";
        QTest::newRow("LIKE characters are plain") << "F%" << "";
        QTest::newRow("underscore is plain") << "Falkentur_" << "";
        QTest::newRow("quote in a name") << "Bergsteiger's Nadel" << "SSBI009";
    }
    void findsSummitsOfSaxonSwitzerlandByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        m_fixture->addSummit("Falkenturm", "SSRA001", "SSRA");
        m_fixture->addSummit("Kleiner Bär", "SSBI003", "SSBI");
        m_fixture->addSummit("Große Eule", "SSSR002", "SSSR");
        m_fixture->addSummit("Zwilling", "SSST002", "SSST");
        m_fixture->addSummit("zwilling", "SSST001", "SSST");
        m_fixture->addSummit("Kleinturm", "SSX0006", "ssxx");
        m_fixture->addSummit("Fremdturm", "BOX0005", "BOHM");
        m_fixture->addSummit("Bergsteiger's Nadel", "SSBI009", "SSBI");
        QCOMPARE(m_logbook->findSummit(name).value_or(QString()), key);
    }

    void routesComeInKeyOrder()
    {
        m_fixture->addRoute("SSBI001003", "Dritter", "SSBI001");
        m_fixture->addRoute("SSBI001001", "Erster", "SSBI001");
        m_fixture->addRoute("SSBI002001", "Fremder", "SSBI002");
        m_fixture->addRoute("SSBI001002", "Zweiter", "SSBI001");
        const QList<RouteRow> routes = m_logbook->routesOfSummit("SSBI001");
        QStringList seen;
        for (const RouteRow &route : routes)
            seen << route.reg + u':' + route.name;
        QCOMPARE(seen, (QStringList{"SSBI001001:Erster", "SSBI001002:Zweiter", "SSBI001003:Dritter"}));
        QVERIFY(m_logbook->routesOfSummit("SSBI00%").isEmpty());
        QVERIFY(m_logbook->routesOfSummit(QString()).isEmpty());
    }

    void routeKeysByExactName()
    {
        m_fixture->addRoute("SSBI001001", "Alter Weg", "SSBI001");
        m_fixture->addRoute("SSBI001002", "alter weg", "SSBI001");
        m_fixture->addRoute("SSBI001003", "Alter Weg", "SSBI001");
        m_fixture->addRoute("SSBI002001", "Alter Weg", "SSBI002");
        QCOMPARE(m_logbook->routeKeysNamed("SSBI001", "Alter Weg"), (QStringList{"SSBI001001", "SSBI001003"}));
        QCOMPARE(m_logbook->routeKeysNamed("SSBI001", "alter weg"), QStringList{"SSBI001002"});
        QVERIFY(m_logbook->routeKeysNamed("SSBI001", "Alter%").isEmpty());
    }

    void greatestRouteKeyKeepsCaseAndTakesNoWildcards_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("summitKey");
        QTest::addColumn<QString>("greatest");
        QTest::newRow("no route") << QStringList{"SSBI002001"} << "SSBI001" << "";
        QTest::newRow("highest number") << QStringList{"SSBI001001", "SSBI001010", "SSBI001002"} << "SSBI001" << "SSBI001010";
        QTest::newRow("lower case keys are others") << QStringList{"SSBI001001", "ssbi001900"} << "SSBI001" << "SSBI001001";
        QTest::newRow("% is no wildcard") << QStringList{"SS%I001004", "SSAI001999"} << "SS%I001" << "SS%I001004";
        QTest::newRow("_ is no wildcard") << QStringList{"SSAI001999"} << "SS_I001" << "";
        QTest::newRow("character beyond the basic plane")
            << QStringList{QString::fromUcs4(U"SSBI00\U0001F600001"), QString::fromUcs4(U"SSBI00\U0001F601009")}
            << QString::fromUcs4(U"SSBI00\U0001F600") << QString::fromUcs4(U"SSBI00\U0001F600001");
    }
    void greatestRouteKeyKeepsCaseAndTakesNoWildcards()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, summitKey);
        QFETCH(QString, greatest);
        for (const QString &key : keys)
            m_fixture->addRoute(key, "Weg", key.left(7));
        QCOMPARE(m_logbook->greatestRouteKey(summitKey).value_or(QString()), greatest);
    }

    void storedCommentsWholeOrNone()
    {
        const QString longText = QStringLiteral("12.05.2004 18:30 Kletterfex\r\n") + QString(700000, u'ä') + "\r\n";
        m_fixture->addRoute("SSBI001001", "Lang", "SSBI001", longText);
        m_fixture->addRoute("SSBI001002", "Leer", "SSBI001");
        QCOMPARE(m_logbook->storedComments("SSBI001001"), std::optional<QString>(longText));
        QCOMPARE(m_logbook->storedComments("SSBI001002"), std::optional<QString>(QString()));
        QCOMPARE(m_logbook->storedComments("ssbi001001"), std::nullopt);
        QCOMPARE(m_logbook->storedComments(QString()), std::nullopt);
    }

    void appendSeesTheStoredTextAndWritesOnlyThatRoute()
    {
        m_fixture->addRoute("SSBI001001", "Alter Weg", "SSBI001", "alt\r\n");
        m_fixture->addRoute("SSBI001002", "Südwand", "SSBI001", "andere\r\n");
        m_fixture->addRoute("SSBI001003", "Leer", "SSBI001");
        QString seen;
        QVERIFY(m_logbook->appendComments("SSBI001001", [&](const QString &stored) {
            seen = stored;
            return QStringLiteral("neu 'mit' \"Zeichen\"\r\n");
        }));
        QCOMPARE(seen, QString("alt\r\n"));
        QCOMPARE(m_fixture->tipp("SSBI001001"), QString("alt\r\nneu 'mit' \"Zeichen\"\r\n"));
        QCOMPARE(m_fixture->tipp("SSBI001002"), QString("andere\r\n"));
        // A null text grows from nothing.
        QVERIFY(m_logbook->appendComments("SSBI001003", [](const QString &) { return QStringLiteral("x"); }));
        QCOMPARE(m_fixture->tipp("SSBI001003"), QString("x"));

        bool called = false;
        QVERIFY(!m_logbook->appendComments("SSBI009001", [&](const QString &) {
            called = true;
            return QStringLiteral("x");
        }));
        QVERIFY(!called);
    }

    void failedAppendWritesNothing()
    {
        m_fixture->addRoute("SSBI001001", "Alter Weg", "SSBI001", "alt\r\n");
        const QString message = engineErrorOf([&] {
            m_logbook->appendComments("SSBI001001", [](const QString &) -> QString {
                throw EngineError(QStringLiteral("abgebrochen"));
            });
        });
        QCOMPARE(message, QString("abgebrochen"));
        QCOMPARE(m_fixture->tipp("SSBI001001"), QString("alt\r\n"));
        // No transaction was left open: the next change goes through.
        QVERIFY(m_logbook->appendComments("SSBI001001", [](const QString &) { return QStringLiteral("neu"); }));
        QCOMPARE(m_fixture->tipp("SSBI001001"), QString("alt\r\nneu"));
    }

    void storesANewRouteWithNullForGradesNotChosen()
    {
        NewRouteRecord route = newRoute("SSBI001001", QStringLiteral("Südwand"));
        route.redPointGrade = QStringLiteral("VIIIa");
        m_logbook->storeNewRoute(route);
        const QVariantMap row = m_fixture->route("SSBI001001");
        QCOMPARE(row.value("Weg").toString(), QString("Südwand"));
        QCOMPARE(row.value("REG_RGGNr").toString(), QString("SSBI001"));
        QCOMPARE(row.value("GRD").toString(), QString("VIIa"));
        QVERIFY(row.value("GRDoU").isNull());
        QCOMPARE(row.value("GRDRP").toString(), QString("VIIIa"));
        QCOMPARE(row.value("GRDSprung").toString(), QString("2"));
        QCOMPARE(row.value("Tipp").toString(), route.comments);
    }

    void refusesKeylessAndDuplicateRoutes()
    {
        m_fixture->addRoute("SSBI001001", "Alter Weg", "SSBI001", "alt");
        bool duplicate = false;
        try {
            m_logbook->storeNewRoute(newRoute("SSBI001001"));
        } catch (const DuplicateRouteKey &) {
            duplicate = true;
        }
        QVERIFY(duplicate);
        QCOMPARE(m_fixture->route("SSBI001001").value("Weg").toString(), QString("Alter Weg"));

        NewRouteRecord keyless = newRoute("SSBI001002");
        keyless.reg.clear();
        QVERIFY(!engineErrorOf([&] { m_logbook->storeNewRoute(keyless); }).isEmpty());
        NewRouteRecord noSummit = newRoute("SSBI001002");
        noSummit.summitKey.clear();
        QVERIFY(!engineErrorOf([&] { m_logbook->storeNewRoute(noSummit); }).isEmpty());
        QCOMPARE(m_fixture->routeKeys(), QStringList{"SSBI001001"});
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
        QVERIFY(!engineErrorOf([&] { m_logbook->storeNewRoute(newRoute("SSBI001002")); }).isEmpty());

        locker.write("ROLLBACK;\n.quit\n");
        QVERIFY(locker.waitForFinished(10000));
        QCOMPARE(m_fixture->tipp("SSBI001001"), QString("alt"));
        QVERIFY(m_logbook->appendComments("SSBI001001", [](const QString &) { return QStringLiteral("neu"); }));
        m_logbook->storeNewRoute(newRoute("SSBI001002"));
        QCOMPARE(m_fixture->routeKeys(), (QStringList{"SSBI001001", "SSBI001002"}));
    }

    void gradesInTheTablesOrder()
    {
        QCOMPARE(m_logbook->grades(), LogbookSchema::saxonGrades());
        m_fixture->exec("DELETE FROM grade");
        m_fixture->exec("INSERT INTO grade (GRD) VALUES ('VIIb'), ('I'), (NULL)");
        QCOMPARE(m_logbook->grades(), (QStringList{"VIIb", "I", ""}));
    }

    void missingTableOrFieldIsNamed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no wege") << "DROP TABLE wege" << "wege";
        QTest::newRow("no Tipp") << "ALTER TABLE wege DROP COLUMN Tipp" << "Tipp";
        QTest::newRow("no gipfel") << "DROP TABLE gipfel" << "gipfel";
        QTest::newRow("no grade") << "DROP TABLE grade" << "grade";
    }
    void missingTableOrFieldIsNamed()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        m_fixture->exec(change);
        const QString message = engineErrorOf([&] {
            if (expected == QLatin1String("gipfel"))
                m_logbook->findSummit("x");
            else if (expected == QLatin1String("grade"))
                m_logbook->grades();
            else
                m_logbook->storedComments("SSBI001001");
        });
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(message.contains(m_fixture->path()), qPrintable(message));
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
