// Several programs saving to one server logbook at once, each a real process (pg_save_helper):
// two appends to one route both kept, the same comment from two programs stored once, two new
// routes under one key give one route and one DuplicateRouteKey. The test makes the programs
// meet: it holds the row (or the key) itself until both wait for it, then lets go.

#include "PostgresFixture.h"

#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString Route = QStringLiteral("SSBI001001");

} // namespace

class TestPostgresConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoAppendsToOneRouteBothKept();
    void sameCommentFromTwoProgramsStoredOnce();
    void twoNewRoutesUnderOneKey();
    void manyProgramsAppendingLoseNothing();
    void twoImportsOfNewRoutesAtOneSummit();

private:
    QProcess *startHelper(const QStringList &arguments);
    // Waits until `count` logbook connections wait for a lock the test holds.
    void waitForWaiters(int count);
    QString lockWaiters();
    int finish(QProcess *helper);

    std::unique_ptr<ScratchDatabase> m_database;
    std::vector<std::unique_ptr<QProcess>> m_helpers;
};

void TestPostgresConcurrency::init()
{
    ZW_REQUIRE_TEST_SERVER();
    m_database = std::make_unique<ScratchDatabase>();
    m_database->createEmpty();
    m_database->addRoute(Route, QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt\r\n"));
}

void TestPostgresConcurrency::cleanup()
{
    for (auto &helper : m_helpers) {
        helper->kill();
        helper->waitForFinished();
    }
    m_helpers.clear();
    m_database.reset();
}

QProcess *TestPostgresConcurrency::startHelper(const QStringList &arguments)
{
    auto helper = std::make_unique<QProcess>();
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(QStringLiteral(ZW_PG_SAVE_HELPER), arguments);
    if (!helper->waitForStarted())
        qFatal("pg_save_helper did not start");
    m_helpers.push_back(std::move(helper));
    return m_helpers.back().get();
}

QString TestPostgresConcurrency::lockWaiters()
{
    // The test's session is inside its transaction, where the activity view keeps its first
    // snapshot unless cleared.
    m_database->exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    return m_database
        ->column(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ?"
                                " AND application_name = 'zackenwelt' AND wait_event_type = 'Lock'"),
                 {m_database->name()})
        .value(0);
}

void TestPostgresConcurrency::waitForWaiters(int count)
{
    QTRY_COMPARE_WITH_TIMEOUT(lockWaiters(), QString::number(count), 30000);
}

int TestPostgresConcurrency::finish(QProcess *helper)
{
    if (!helper->waitForFinished(60000))
        return -1;
    return helper->exitStatus() == QProcess::NormalExit ? helper->exitCode() : -1;
}

void TestPostgresConcurrency::twoAppendsToOneRouteBothKept()
{
    m_database->exec(QStringLiteral("BEGIN"));
    m_database->exec(QStringLiteral("SELECT 1 FROM wege WHERE REG = ? FOR UPDATE"), {Route});
    QProcess *first = startHelper({QStringLiteral("append"), m_database->name(), Route, QStringLiteral("von A\r\n")});
    QProcess *second = startHelper({QStringLiteral("append"), m_database->name(), Route, QStringLiteral("von B\r\n")});
    waitForWaiters(2);
    m_database->exec(QStringLiteral("COMMIT"));

    QCOMPARE(finish(first), 0);
    QCOMPARE(finish(second), 0);
    const QString tipp = m_database->tipp(Route);
    QVERIFY2(tipp == QStringLiteral("alt\r\nvon A\r\nvon B\r\n") || tipp == QStringLiteral("alt\r\nvon B\r\nvon A\r\n"), qPrintable(tipp));
}

void TestPostgresConcurrency::sameCommentFromTwoProgramsStoredOnce()
{
    // Each program decides on the comments stored when it holds the row, not on what it read before.
    const QString comment = QStringLiteral("12.05.2024 18:30 Kletterfex\r\nNeu.\r\n");
    m_database->exec(QStringLiteral("BEGIN"));
    m_database->exec(QStringLiteral("SELECT 1 FROM wege WHERE REG = ? FOR UPDATE"), {Route});
    QProcess *first = startHelper({QStringLiteral("append-new"), m_database->name(), Route, comment});
    QProcess *second = startHelper({QStringLiteral("append-new"), m_database->name(), Route, comment});
    waitForWaiters(2);
    m_database->exec(QStringLiteral("COMMIT"));

    QCOMPARE(finish(first), 0);
    QCOMPARE(finish(second), 0);
    QCOMPARE(m_database->tipp(Route), QStringLiteral("alt\r\n") + comment);
}

void TestPostgresConcurrency::twoNewRoutesUnderOneKey()
{
    const QString key = QStringLiteral("SSBI001002");
    // The test's own uncommitted row holds the key, so both programs wait at the unique index.
    m_database->exec(QStringLiteral("BEGIN"));
    m_database->exec(QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr) VALUES (?, 'Test', 'SSBI001')"), {key});
    QProcess *first = startHelper({QStringLiteral("insert"), m_database->name(), key});
    QProcess *second = startHelper({QStringLiteral("insert"), m_database->name(), key});
    waitForWaiters(2);
    m_database->exec(QStringLiteral("ROLLBACK"));

    QList<int> codes{finish(first), finish(second)};
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int>{0, 3}));
    QCOMPARE(m_database->column(QStringLiteral("SELECT Weg FROM wege WHERE REG = ?"), {key}), QStringList{"Neuer Weg"});
}

void TestPostgresConcurrency::manyProgramsAppendingLoseNothing()
{
    const int programs = 4;
    const int saves = 15;
    QList<QProcess *> helpers;
    for (int i = 0; i < programs; ++i)
        helpers.append(startHelper({QStringLiteral("append"), m_database->name(), Route, QStringLiteral("[%1]").arg(i), QString::number(saves)}));
    for (QProcess *helper : helpers)
        QCOMPARE(finish(helper), 0);
    const QString tipp = m_database->tipp(Route);
    for (int i = 0; i < programs; ++i)
        QCOMPARE(tipp.count(QStringLiteral("[%1]").arg(i)), saves);
    QVERIFY(tipp.startsWith(QStringLiteral("alt\r\n")));
}

void TestPostgresConcurrency::twoImportsOfNewRoutesAtOneSummit()
{
    // Both imports allocate the same key; the one whose insert comes second allocates again.
    m_database->addSummit(QStringLiteral("Falkenturm"), QStringLiteral("SSR0001"), QStringLiteral("SSRA"));
    m_database->addRoute(QStringLiteral("SSR0001001"), QStringLiteral("Südwand"), QStringLiteral("SSR0001"));
    QProcess *first = startHelper({QStringLiteral("import-new"), m_database->name(), QStringLiteral("Westriss")});
    QProcess *second = startHelper({QStringLiteral("import-new"), m_database->name(), QStringLiteral("Ostkante")});
    QByteArray firstOut;
    QByteArray secondOut;
    QTRY_VERIFY_WITH_TIMEOUT((firstOut += first->readAllStandardOutput(), secondOut += second->readAllStandardOutput(),
                              firstOut.contains('\n') && secondOut.contains('\n')),
                             30000);
    QCOMPARE(firstOut, QByteArray("allocated SSR0001002\n"));
    QCOMPARE(secondOut, QByteArray("allocated SSR0001002\n"));
    first->write("go\n");
    second->write("go\n");

    QCOMPARE(finish(first), 0);
    QCOMPARE(finish(second), 0);
    QCOMPARE(m_database->column(QStringLiteral("SELECT reg FROM wege WHERE reg_rggnr = 'SSR0001' ORDER BY reg")),
             (QStringList{"SSR0001001", "SSR0001002", "SSR0001003"}));
    QStringList names = m_database->column(QStringLiteral("SELECT weg FROM wege WHERE reg_rggnr = 'SSR0001' AND reg <> 'SSR0001001'"));
    names.sort();
    QCOMPARE(names, (QStringList{"Ostkante", "Westriss"}));
    QCOMPARE(m_database->column(QStringLiteral("SELECT DISTINCT tipp FROM wege WHERE reg_rggnr = 'SSR0001' AND reg <> 'SSR0001001'")),
             QStringList{"01.02.2024 12:00 Anna\r\nneu\r\n"});
}

QTEST_GUILESS_MAIN(TestPostgresConcurrency)
#include "tst_postgres_concurrency.moc"
