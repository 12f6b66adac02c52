/*
 * Runs the save helper as separate processes against one Paradox logbook and checks what this
 * process then reads back from it. In the append test, three helpers append numbered pieces at
 * once, and the memo must end up with each piece exactly once. In the lock test, a helper holds a
 * lock on the table or on the folder's lock file, and a save made here must wait until the helper
 * lets go rather than fail. init rewrites the fixture before every test, so the tests share only
 * the folder.
 */
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "logbook/Failure.h"
#include "paradox/ParadoxLogbook.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Saves of two programs on one Paradox logbook at the same moment: a lock that the other save
// holds for a moment is waited for; a lock held longer still refuses the save.
class TestParadoxTwoSaves : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The one temporary folder lives as long as the test object, so each test starts from this
        // freshly written fixture with memos reading "alt" rather than from what the previous test
        // saved.
        ParadoxContents::write(m_dir.path(), ParadoxFixture::logbook(4, 6, QStringLiteral("alt")));
    }

    void appendsOfSeveralProgramsAreAllStoredOnce()
    {
        const QString reg = ParadoxFixture::routeKey(3, 4);
        constexpr int Appends = 12;
        // Two programs append the same pieces, a third its own.
        std::vector<std::unique_ptr<QProcess>> helpers;
        // The same mark "a" goes to two helpers, so both try to append identical pieces to the
        // same route at the same time.
        for (const char *mark : {"a", "b", "a"}) {
            helpers.push_back(std::make_unique<QProcess>());
            // Each helper gets the folder, the route key, its mark and the number of appends, and
            // runs on its own while the others start.
            helpers.back()->start(QStringLiteral(ZW_PARADOX_SAVE_HELPER),
                                  {QStringLiteral("append-each"), m_dir.path(), reg, QString::fromLatin1(mark), QString::number(Appends)});
        }
        for (const auto &helper : helpers) {
            // Generous two-minute limit because the helpers queue behind each other's locks; on a
            // failed exit, the helper's standard error becomes the failure message.
            QVERIFY(helper->waitForFinished(120000));
            QVERIFY2(helper->exitStatus() == QProcess::NormalExit && helper->exitCode() == 0,
                     helper->readAllStandardError().constData());
        }
        const QString stored = openParadoxLogbook(m_dir.path())->storedComments(reg).value_or(QString());
        QVERIFY(stored.startsWith(QLatin1String("alt")));
        // Worked length: "alt" gives 3, pieces "[a 1]" to "[a 9]" give 5 characters each, "[a 10]"
        // to "[a 12]" give 6, so 63 per mark and 3 + 126 = 129 in all; a lost or doubled piece
        // shows in either the count or the total length.
        qsizetype expectedLength = 3;
        for (const char *mark : {"a", "b"})
            for (int i = 1; i <= Appends; ++i) {
                const QString piece = QStringLiteral("[%1 %2]").arg(QString::fromLatin1(mark)).arg(i);
                QVERIFY2(stored.count(piece) == 1, qPrintable(piece + QStringLiteral(" in ") + stored));
                expectedLength += piece.size();
            }
        QCOMPARE(stored.size(), expectedLength);
        ParadoxChecks::verifyKeyedTable(m_dir.filePath(QStringLiteral("wege.DB")));
    }

    void lockHeldForAMomentIsWaitedFor_data()
    {
        QTest::addColumn<QString>("lockedFile");
        QTest::newRow("table") << "wege.DB";
        QTest::newRow("engine lock file of the folder") << "PDOXUSRS.LCK";
    }

    void lockHeldForAMomentIsWaitedFor()
    {
        QFETCH(QString, lockedFile);
        const QString lockedPath = m_dir.filePath(lockedFile);
        // The engine lock file may not exist in a fresh folder; an empty file is created so the
        // helper has something to lock.
        if (!QFileInfo::exists(lockedPath))
            QVERIFY(QFile(lockedPath).open(QIODevice::WriteOnly));
        QProcess other;
        other.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), {QStringLiteral("hold-lock"), lockedPath});
        // The save must not start before the helper reports "locked", or it could finish without
        // ever meeting the lock.
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));
        // The other program lets go while the save waits; the timer fires only because the
        // waiting save lets the events of this thread go on.
        bool released = false;
        // Parented to the helper process, so the timer is dropped with it; closing the helper's
        // input is what the test relies on to make it let go of the lock.
        QTimer::singleShot(700, &other, [&other, &released] {
            other.closeWriteChannel();
            released = true;
        });

        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(m_dir.path());
        const QString reg = ParadoxFixture::routeKey(2, 2);
        QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); }));
        // Proves the save returned only after the 700 ms release, not before it or by giving up
        // early.
        QVERIFY(released);
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("altneu")));
        // The helper may already have exited once its input closed; otherwise give it time to end
        // before the process object is destroyed.
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxTwoSaves)
#include "tst_paradox_two_saves.moc"
