// Faults of the logbook file while the user saves: a lock held by another connection, a read-only
// file, a full disk, a process killed in the middle of its saves, and two processes storing the
// same new key. Real SQLite files; the other program is a real process (fault_helper).

#include "FaultChunks.h"
#include "HistoryFileFaults.h"
#include "WorkflowFixture.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/UndoSaves.h"
#include "import/FailureGuard.h"
#include "sqlite/SqliteLogbook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <optional>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(UndoOutcome)

namespace {

const QString Summit = QStringLiteral("SSRA001");
const QStringList Routes{QStringLiteral("SSRA001001"), QStringLiteral("SSRA001002"), QStringLiteral("SSRA001003")};
const QString StoredTipp = QStringLiteral("01.01.2006 10:00 Anna\r\nalt\r\n");
const QString Place = QStringLiteral("Falkenturm, Rathener Gebiet");

// A connection of the test's own, as another program would hold one.
class OtherConnection
{
public:
    explicit OtherConnection(const QString &path)
        : m_name(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        if (!database.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    void exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    }

    QStringList rows(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        QStringList result;
        while (query.next())
            result.append(query.value(0).toString());
        return result;
    }

private:
    QString m_name;
};

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The fault helper as a process, read line by line.
class Helper
{
public:
    explicit Helper(const QString &program = QStringLiteral(ZW_FAULT_HELPER))
    {
        m_process.setProgram(program);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }

    void start(const QStringList &arguments)
    {
        m_process.setArguments(arguments);
        m_process.start();
    }

    // The next line that begins with prefix, waiting for output as it comes; empty at the end.
    QString waitForLine(const QString &prefix)
    {
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                m_lines.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            if (!m_process.waitForReadyRead(60000))
                return QString();
        }
    }

    // Every line up to the end of the process.
    QStringList finish()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).chopped(1));
        const QString rest = QString::fromUtf8(m_process.readAll());
        if (!rest.isEmpty())
            m_lines.append(rest);
        return m_lines;
    }

    QStringList lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

QStringList linesStartingWith(const QStringList &lines, const QString &prefix)
{
    QStringList result;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            result.append(line);
    return result;
}

} // namespace

class TestDatabaseFaults : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        fx->logbook.addSummit(QStringLiteral("Falkenturm"), Summit, QStringLiteral("SSRA"));
        fx->logbook.addRoute(Routes.at(0), QStringLiteral("Südwand"), Summit, StoredTipp);
        fx->logbook.addRoute(Routes.at(1), QStringLiteral("Nordkante"), Summit, StoredTipp);
        fx->logbook.addRoute(Routes.at(2), QStringLiteral("Talweg"), Summit, StoredTipp);
    }
    void cleanup()
    {
        HistoryFileFaults::install({});
        fx.reset();
    }

    // What an undo tells when it fails on an SQLite logbook or at its history: that the save was
    // not taken back and the route is unchanged (or, when only the mark failed, that it was), in
    // German throughout, and never a word of a save.
    void undoFailureTexts_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<UndoOutcome>("outcome");
        QTest::addColumn<QString>("says");
        QTest::newRow("logbook locked by another writer") << "lock" << UndoOutcome::Failed << "gesperrt";
        QTest::newRow("logbook: full disk") << "logbook-full" << UndoOutcome::Failed << "Datenträger des Logbuchs ist voll";
        QTest::newRow("logbook: I/O error") << "logbook-io" << UndoOutcome::Failed << "Datenträger des Logbuchs meldet einen Fehler";
        QTest::newRow("history read-only") << "history-read-only" << UndoOutcome::Failed << "schreibgeschützt";
        QTest::newRow("history: full disk at the mark") << "history-full" << UndoOutcome::NotMarked
                                                        << "kann nicht geschrieben werden: der Datenträger ist voll.";
        QTest::newRow("history: I/O error at the mark")
            << "history-io" << UndoOutcome::NotMarked << "kann nicht geschrieben werden: der Datenträger meldet einen Fehler";
    }
    void undoFailureTexts()
    {
        QFETCH(QString, fault);
        QFETCH(UndoOutcome, outcome);
        QFETCH(QString, says);
        const QString appended = QStringLiteral("02.01.2006 10:00 Bert\r\nneu\r\n");
        const QString historyFile = QDir(fx->logbook.dir()).filePath(QStringLiteral("verlauf.sqlite"));
        // The files opened from here on go through the faulting file system.
        HistoryFileFaults::install({});
        SqliteLogbook logbook(fx->logbook.path());
        {
            SavedRoute saved;
            saved.savedAt = QDateTime::currentDateTimeUtc();
            saved.logbook = logbook.location();
            saved.reg = Routes.at(0);
            saved.summitName = QStringLiteral("Falkenturm");
            saved.routeName = QStringLiteral("Südwand");
            saved.appended = appended;
            QVERIFY(logbook.appendComments(saved.reg, [&](const QString &stored) {
                saved.commentsBefore = stored;
                return appended;
            }));
            History(historyFile).record(saved);
        }
        if (fault == "history-read-only")
            QVERIFY(QFile::setPermissions(historyFile, QFile::ReadOwner | QFile::ReadOther));
        std::optional<OtherConnection> other;
        if (fault == "lock") {
            other.emplace(fx->logbook.path());
            other->exec(QStringLiteral("BEGIN IMMEDIATE"));
        }
        HistoryFileFaults::install([&](const char *operation, const QString &path) {
            const bool history = path.startsWith(historyFile);
            if (fault == (history ? "history-full" : "logbook-full"))
                return HistoryFileFaults::errorFor(operation, ENOSPC);
            if (fault == (history ? "history-io" : "logbook-io"))
                return HistoryFileFaults::errorFor(operation, EIO);
            return 0;
        });
        History history(historyFile);
        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), QDateTime::currentDateTimeUtc());
        HistoryFileFaults::install({});
        other.reset();
        QCOMPARE(results.size(), 1);
        const QString told = HistoryTexts::outcome(results.first());
        QCOMPARE(results.first().outcome, outcome);
        QVERIFY2(told.contains(says), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("gespeichert")) && !told.contains(QStringLiteral("Speichern")), qPrintable(told));
        // The history's failures in German alone: SQLite's own English words stay in the log.
        if (fault.startsWith(QLatin1String("history")))
            QVERIFY2(!told.contains(QRegularExpression(QStringLiteral("disk|Unable|database (is|or)|readonly"))), qPrintable(told));
        if (outcome == UndoOutcome::Failed) {
            QVERIFY2(told.startsWith(QStringLiteral("Zurücknehmen fehlgeschlagen, der Weg ist unverändert: ")), qPrintable(told));
            QCOMPARE(fx->logbook.tipp(Routes.at(0)), StoredTipp + appended);
        } else {
            QVERIFY2(told.startsWith(QStringLiteral("rückgängig gemacht, im Verlauf aber noch nicht vermerkt")), qPrintable(told));
            QCOMPARE(fx->logbook.tipp(Routes.at(0)), StoredTipp);
            // The next opening of the window finds it undone.
            History next(historyFile);
            const QList<UndoResult> found = reconcileUndone(logbook, next, QDateTime::currentDateTimeUtc());
            QCOMPARE(found.size(), 1);
            QVERIFY(HistoryTexts::outcome(found.first()).startsWith(QStringLiteral("bereits rückgängig gemacht")));
        }
    }

    // Another program holds the logbook while the user saves: after the engine's short wait the
    // save ends with a clear error, nothing is written or left pending, and saving again once the
    // lock is gone stores everything once.
    void lockedLogbook_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("newRoute");
        QTest::newRow("known route, another writer") << "BEGIN IMMEDIATE" << false;
        QTest::newRow("known route, exclusive lock") << "BEGIN EXCLUSIVE" << false;
        QTest::newRow("new route, another writer") << "BEGIN IMMEDIATE" << true;
        QTest::newRow("new route, exclusive lock") << "BEGIN EXCLUSIVE" << true;
    }
    void lockedLogbook()
    {
        QFETCH(QString, lock);
        QFETCH(bool, newRoute);
        ImportWorkflow &workflow = fx->start();
        fx->setPage(newRoute ? QStringLiteral("Westriß [VI]") : QStringLiteral("Südwand [VIIa]"), Place,
                    {QStringLiteral("01.01.2006 10:00 Anna"), QStringLiteral("alt"),
                     QStringLiteral("02.01.2006 10:00 Bert"), QStringLiteral("neu")});
        workflow.takeOver();
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        fx->displays.messages.clear();
        fx->grades.answer = [](GradeDouble &dialog) { dialog.grd = QStringLiteral("VI"); };
        const QByteArray before = fileHash(fx->logbook.path());

        {
            OtherConnection other(fx->logbook.path());
            other.exec(lock);
            other.exec(QStringLiteral("UPDATE wege SET Tipp = 'fremd' WHERE REG = 'SSRA001003'"));

            runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

            QCOMPARE(fx->displays.messages.size(), 1);
            QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
            QVERIFY2(fx->displays.messages.first().text.contains(QStringLiteral("gesperrt")),
                     qPrintable(fx->displays.messages.first().text));
            QVERIFY(fx->displays.isEnabled(Control::SaveButton));
            if (newRoute)
                QVERIFY(workflow.routeKey().isEmpty());
            other.exec(QStringLiteral("ROLLBACK"));
        }
        QCOMPARE(fileHash(fx->logbook.path()), before);
        // The failed save left no change pending: another writer gets the file at once.
        {
            OtherConnection next(fx->logbook.path());
            next.exec(QStringLiteral("BEGIN IMMEDIATE"));
            next.exec(QStringLiteral("ROLLBACK"));
        }

        fx->displays.messages.clear();
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QVERIFY2(fx->displays.messages.isEmpty(), qPrintable(fx->displays.messageTexts().join(u'\n')));
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
        const QString added = QStringLiteral("02.01.2006 10:00 Bert\r\nneu\r\n");
        if (newRoute) {
            QCOMPARE(fx->logbook.routeKeys(), Routes + QStringList{QStringLiteral("SSRA001004")});
            QCOMPARE(fx->logbook.route(QStringLiteral("SSRA001004")).value(QStringLiteral("Weg")).toString(),
                     QStringLiteral("Westriß"));
        } else {
            QCOMPARE(fx->logbook.tipp(Routes.at(0)), StoredTipp + added);
        }
        QCOMPARE(fx->logbook.tipp(Routes.at(2)), StoredTipp);
    }

    // A logbook the user may only read: the save ends with a clear error and the file stays as it
    // was, byte for byte. Root may write any file, so then the saving program runs as nobody.
    void readOnlyLogbook()
    {
        const QString dir = fx->logbook.dir();
        const QString path = fx->logbook.path();
        QString program = QStringLiteral(ZW_FAULT_HELPER);
        const bool root = ::geteuid() == 0;
        if (root) {
            // nobody must reach the helper and the configuration, and may write neither the file
            // nor its folder (where the journal would go).
            program = dir + QStringLiteral("/fault_helper");
            QVERIFY(QFile::copy(QStringLiteral(ZW_FAULT_HELPER), program));
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::ExeOther));
            QVERIFY(QFile::setPermissions(fx->logbook.configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
        } else {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray before = fileHash(path);

        Helper helper(program);
        if (root) {
            helper.process().setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            });
        }
        helper.start({QStringLiteral("append-once"), Place, Routes.at(0), QStringLiteral("5000")});
        const QStringList lines = helper.finish();
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        QCOMPARE(helper.process().exitCode(), 0);
        QVERIFY2(linesStartingWith(lines, QStringLiteral("stored")).isEmpty(), qPrintable(lines.join(u'\n')));
        const QStringList errors = linesStartingWith(lines, QStringLiteral("message ErrorReport"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("schreibgeschützt")), qPrintable(errors.first()));
        QCOMPARE(fileHash(path), before);
        QCOMPARE(fx->logbook.tipp(Routes.at(0)), StoredTipp);
    }

    // The disk fills up in the middle of a save (the saving process may not grow any file past the
    // logbook's present size): a clear error, the logbook as it was; with room again, the save works.
    void fullDisk()
    {
        const QString path = fx->logbook.path();
        const qint64 limit = QFileInfo(path).size() + 8192;
        Helper full;
        full.process().setChildProcessModifier([limit] {
            // Past the limit a write fails with EFBIG instead of killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{rlim_t(limit), rlim_t(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                ::_exit(3);
        });
        full.start({QStringLiteral("append-once"), Place, Routes.at(0), QStringLiteral("2000000")});
        const QStringList lines = full.finish();
        QCOMPARE(full.process().exitCode(), 0);
        QVERIFY2(linesStartingWith(lines, QStringLiteral("stored")).isEmpty(), qPrintable(lines.join(u'\n')));
        const QStringList errors = linesStartingWith(lines, QStringLiteral("message ErrorReport"));
        QCOMPARE(errors.size(), 1);
        // A file that may not grow is a write error to SQLite, a full disk SQLITE_FULL: both are
        // said as a fault of the disk.
        QVERIFY2(errors.first().contains(QStringLiteral("Datenträger des Logbuchs")), qPrintable(errors.first()));

        OtherConnection check(path);
        QCOMPARE(check.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        QCOMPARE(fx->logbook.tipp(Routes.at(0)), StoredTipp);

        Helper roomy;
        roomy.start({QStringLiteral("append-once"), Place, Routes.at(0), QStringLiteral("2000000")});
        QCOMPARE(linesStartingWith(roomy.finish(), QStringLiteral("stored")), QStringList{"stored " + Routes.at(0)});
        QVERIFY(fx->logbook.tipp(Routes.at(0)).size() > 2000000);
    }

    // SIGKILL in the middle of a series of saves: the file passes SQLite's integrity check and every
    // route's Tipp holds its stored text followed by whole appended comments, none cut off.
    void killedWhileSaving_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("after the first save") << 0;
        QTest::newRow("after 10 saves") << 10;
        QTest::newRow("after 40 saves") << 40;
    }
    void killedWhileSaving()
    {
        QFETCH(int, killAfter);
        Helper helper;
        helper.start(QStringList{QStringLiteral("append-loop"), Place} + Routes);
        QVERIFY2(!helper.waitForLine(QStringLiteral("saved %1").arg(killAfter)).isEmpty(),
                 qPrintable(helper.lines().join(u'\n')));
        helper.process().kill();
        QVERIFY(helper.process().waitForFinished());
        QCOMPARE(helper.process().exitStatus(), QProcess::CrashExit);

        OtherConnection check(fx->logbook.path());
        QCOMPARE(check.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});

        // Save i went to route i mod 3; all saves before some count T are there, whole, in order.
        int total = 0;
        QList<int> perRoute;
        for (int r = 0; r < Routes.size(); ++r) {
            const QString tipp = fx->logbook.tipp(Routes.at(r));
            QVERIFY(tipp.startsWith(StoredTipp));
            qsizetype at = StoredTipp.size();
            int count = 0;
            for (int i = r; at < tipp.size(); i += int(Routes.size())) {
                const QString chunk = faultChunk(i);
                QVERIFY2(QStringView(tipp).mid(at, chunk.size()) == chunk,
                         qPrintable(QStringLiteral("route %1: save %2 is not whole").arg(Routes.at(r)).arg(i)));
                at += chunk.size();
                ++count;
            }
            perRoute.append(count);
            total += count;
        }
        QVERIFY(total > killAfter);
        for (int r = 0; r < Routes.size(); ++r)
            QCOMPARE(perRoute.at(r), (total - r + int(Routes.size()) - 1) / int(Routes.size()));
    }

    // Two programs save a new route at the same summit at once: both are handed the same key, the
    // first save stores it, the other finds it taken and stores its route under the next key; no
    // row is overwritten.
    void twoProcessesStoreTheSameNewKey()
    {
        const QStringList rowsBefore = {fx->logbook.tipp(Routes.at(0)), fx->logbook.tipp(Routes.at(1)),
                                        fx->logbook.tipp(Routes.at(2))};
        Helper west;
        Helper east;
        west.start({QStringLiteral("new-route"), Place, QStringLiteral("Westriß [VI]")});
        east.start({QStringLiteral("new-route"), Place, QStringLiteral("Ostkante [V]")});
        // Both grade dialogs are open: each program has its key.
        QCOMPARE(west.waitForLine(QStringLiteral("allocated")), QStringLiteral("allocated SSRA001004"));
        QCOMPARE(east.waitForLine(QStringLiteral("allocated")), QStringLiteral("allocated SSRA001004"));
        west.process().write("ok\n");
        east.process().write("ok\n");
        const QStringList westLines = west.finish();
        const QStringList eastLines = east.finish();

        const QStringList westStored = linesStartingWith(westLines, QStringLiteral("stored"));
        const QStringList eastStored = linesStartingWith(eastLines, QStringLiteral("stored"));
        QCOMPARE(westStored.size(), 1);
        QCOMPARE(eastStored.size(), 1);
        const bool westWon = westStored.first() == QStringLiteral("stored SSRA001004");
        QCOMPARE((westWon ? eastStored : westStored).first(), QStringLiteral("stored SSRA001005"));
        QVERIFY2(linesStartingWith(westLines + eastLines, QStringLiteral("message Error")).isEmpty(),
                 qPrintable((westLines + eastLines).join(u'\n')));

        const QStringList newKeys{QStringLiteral("SSRA001004"), QStringLiteral("SSRA001005")};
        QCOMPARE(fx->logbook.routeKeys(), Routes + newKeys);
        const QList<std::pair<QString, QString>> expected{{QStringLiteral("Westriß"), QStringLiteral("Westriß [VI]")},
                                                          {QStringLiteral("Ostkante"), QStringLiteral("Ostkante [V]")}};
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == westWon;
            const QVariantMap row = fx->logbook.route(first ? QStringLiteral("SSRA001004") : QStringLiteral("SSRA001005"));
            QCOMPARE(row.value(QStringLiteral("Weg")).toString(), expected.at(k).first);
            QCOMPARE(row.value(QStringLiteral("Tipp")).toString(), QStringLiteral("01.01.2031 12:00 %1\r\n").arg(expected.at(k).second));
        }
        QCOMPARE((QStringList{fx->logbook.tipp(Routes.at(0)), fx->logbook.tipp(Routes.at(1)), fx->logbook.tipp(Routes.at(2))}),
                 rowsBefore);
    }

private:
    std::unique_ptr<WorkflowFixture> fx;
};

QTEST_GUILESS_MAIN(TestDatabaseFaults)
#include "tst_database_faults.moc"
