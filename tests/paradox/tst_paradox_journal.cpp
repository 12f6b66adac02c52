#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "paradox/ParadoxLogbook.h"
#include "paradox/SaveFiles.h"
#include "paradox/SaveJournal.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

constexpr int KilledExit = 77;

// The table header's update time differs between two runs of the same save.
QMap<QString, QByteArray> comparable(QMap<QString, QByteArray> files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().endsWith(QLatin1String(".DB"), Qt::CaseInsensitive))
            it.value().replace(TableHeader::UpdateTime, 4, QByteArray(4, '\0'));
    return files;
}

int runHelper(const QStringList &arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), arguments);
    if (!helper.waitForFinished(60000))
        return -1;
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -2;
}

QStringList saveArguments(const QString &operation, const QString &folder)
{
    const QString reg = ParadoxFixture::routeKey(4, 5);
    if (operation == QLatin1String("append"))
        return {operation, folder, ParadoxFixture::routeKey(4, 6), QString(6000, u'z')};
    if (operation == QLatin1String("put-back"))
        return {operation, folder, ParadoxFixture::routeKey(4, 6), QStringLiteral("kurz")};
    if (operation == QLatin1String("delete"))
        return {operation, folder, ParadoxFixture::routeKey(4, 6)};
    return {operation, folder, reg};
}

TableWriter::Options fullBlocks()
{
    TableWriter::Options options;
    options.blockKilobytes = 1; // full blocks: the insert splits one
    return options;
}

void makeLogbook(const QString &folder)
{
    ParadoxContents::write(folder, ParadoxFixture::logbook(6, 10, QString(900, u'a')), fullBlocks());
}

// The table files only: without the journal and journals set aside.
QMap<QString, QByteArray> tables(const QString &folder)
{
    QMap<QString, QByteArray> files = ParadoxFixture::snapshot(folder);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith(QLatin1String("zackenwelt-import")) ? files.erase(it) : std::next(it);
    return files;
}

// The warnings of the save journal while it lives, kept out of the test's output with those of
// the opening (an interrupted save rolled back).
class JournalWarnings
{
public:
    JournalWarnings()
    {
        m_warnings.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && qstrcmp(context.category, "zackenwelt.paradox.journal") == 0)
                m_warnings.append(message);
            else if (qstrcmp(context.category, "zackenwelt.paradox") != 0 && m_previous)
                m_previous(type, context, message);
        });
    }
    ~JournalWarnings() { qInstallMessageHandler(m_previous); }
    JournalWarnings(const JournalWarnings &) = delete;
    JournalWarnings &operator=(const JournalWarnings &) = delete;

    QStringList take() { return std::exchange(m_warnings, {}); }

private:
    static inline QStringList m_warnings;
    static inline QtMessageHandler m_previous = nullptr;
};

QStringList setAside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("zackenwelt-import.journal.*")}, QDir::Files);
}

// The saves of the helper, in this process.
void save(const QString &operation, const QString &folder)
{
    const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder);
    if (operation == QLatin1String("append")) {
        QVERIFY(logbook->appendComments(ParadoxFixture::routeKey(4, 6), [](const QString &) { return QString(6000, u'z'); }));
        return;
    }
    if (operation == QLatin1String("put-back")) {
        QCOMPARE(logbook->replaceComments(ParadoxFixture::routeKey(4, 6), [](const QString &) { return QStringLiteral("kurz"); }),
                 ConditionalChange::Done);
        return;
    }
    if (operation == QLatin1String("delete")) {
        QCOMPARE(logbook->deleteRoute(ParadoxFixture::routeKey(4, 6), [](const NewRouteRecord &) { return true; }), ConditionalChange::Done);
        return;
    }
    NewRouteRecord route;
    route.reg = ParadoxFixture::routeKey(4, 5);
    route.name = QStringLiteral("Neuer Weg");
    route.summitKey = route.reg.left(7);
    route.grade = QStringLiteral("VIIa");
    route.jumpGrade = QStringLiteral("2");
    route.comments = QString(3000, u'n');
    logbook->storeNewRoute(route);
}

} // namespace

class TestParadoxJournal : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesBeforeOrAfter_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("rolledForward");
        for (const char *operation : {"append", "insert", "put-back", "delete"}) {
            QTest::addRow("%s, journal half written", operation) << operation << "journal-half-written" << false;
            QTest::addRow("%s, journal synced", operation) << operation << "journal-synced" << false;
            QTest::addRow("%s, first file changed", operation) << operation << "file-changed:1" << false;
            QTest::addRow("%s, second file changed", operation) << operation << "file-changed:2" << false;
            QTest::addRow("%s, all files synced", operation) << operation << "files-synced" << false;
            QTest::addRow("%s, journal removed", operation) << operation << "journal-removed" << true;
        }
        QTest::newRow("insert, third file changed") << "insert" << "file-changed:3" << false;
        QTest::newRow("delete, third file changed") << "delete" << "file-changed:3" << false;
    }

    void killedSaveLeavesBeforeOrAfter()
    {
        QFETCH(QString, operation);
        QFETCH(QString, step);
        QFETCH(bool, rolledForward);
        TableWriter::Options options;
        options.blockKilobytes = 1; // full blocks: the insert splits one
        QTemporaryDir killed;
        QTemporaryDir finished;
        for (const QTemporaryDir *dir : {&killed, &finished})
            ParadoxContents::write(dir->path(), ParadoxFixture::logbook(6, 10, QString(900, u'a')), options);
        const auto before = comparable(ParadoxFixture::snapshot(killed.path()));
        QCOMPARE(runHelper(saveArguments(operation, finished.path())), 0);
        const auto after = comparable(ParadoxFixture::snapshot(finished.path()));
        QVERIFY(before != after);

        QCOMPARE(runHelper(saveArguments(operation, killed.path()) << step), KilledExit);
        openParadoxLogbook(killed.path()); // opening rolls an interrupted save back
        QVERIFY(!QFileInfo::exists(SaveJournal::journalPath(killed.path())));
        const auto state = comparable(ParadoxFixture::snapshot(killed.path()));
        QVERIFY2(state == (rolledForward ? after : before), rolledForward ? "not the state after the save" : "not the state before the save");
        ParadoxChecks::verifyKeyedTable(QDir(killed.path()).filePath(QStringLiteral("wege.DB")));
    }

    // An error (EIO, ENOSPC) at each file operation of a save, once or from there on (a disk that
    // is gone): the tables are as before when the save says so, as after when it succeeds, as
    // before after the next opening when the save says that this is left to it; and a later save
    // goes through.
    void errorAtEachStep_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("lasting");
        for (const char *operation : {"append", "insert", "put-back", "delete"})
            for (const auto &[name, error] : {std::pair{"EIO", EIO}, std::pair{"ENOSPC", ENOSPC}})
                for (const bool lasting : {false, true})
                    QTest::addRow("%s, %s %s", operation, name, lasting ? "from there on" : "once") << operation << error << lasting;
    }

    void errorAtEachStep()
    {
        QFETCH(QString, operation);
        QFETCH(int, error);
        QFETCH(bool, lasting);
        QStringList steps;
        QMap<QString, QByteArray> after;
        {
            QTemporaryDir dir;
            makeLogbook(dir.path());
            SaveFiles::setFaultHook([&steps](const char *name, const QString &path) {
                steps.append(QString::fromLatin1(name) + u' ' + QFileInfo(path).fileName());
                return 0;
            });
            save(operation, dir.path());
            SaveFiles::setFaultHook({});
            after = comparable(tables(dir.path()));
        }
        const qsizetype commit = steps.indexOf(QStringLiteral("remove zackenwelt-import.journal"));
        QVERIFY2(commit > 8, qPrintable(steps.join(u',')));
        QVERIFY(steps.contains(QStringLiteral("sync zackenwelt-import.journal")));

        for (qsizetype failing = 0; failing < steps.size(); ++failing) {
            const QByteArray where = QStringLiteral("error at step %1 (%2)").arg(failing).arg(steps[failing]).toUtf8();
            QTemporaryDir dir;
            makeLogbook(dir.path());
            const auto before = tables(dir.path());
            JournalWarnings warnings;
            qsizetype seen = 0;
            SaveFiles::setFaultHook([&](const char *, const QString &) {
                const qsizetype at = seen++;
                return at == failing || (lasting && at > failing) ? error : 0;
            });
            QString failure;
            try {
                save(operation, dir.path());
            } catch (const EngineError &caught) {
                failure = caught.message();
            }
            SaveFiles::setFaultHook({});
            if (QTest::currentTestFailed())
                return;

            if (!lasting)
                QVERIFY2(failure.isEmpty() == (failing >= commit), where + ' ' + failure.toUtf8());
            if (failure.isEmpty()) {
                // Saved although a step after the commit point failed: that is logged.
                QVERIFY2(!warnings.take().isEmpty(), where);
                QVERIFY2(comparable(tables(dir.path())) == after, where);
                QVERIFY2(!SaveJournal::holdsJournal(dir.path()), where);
            } else if (failure.contains(QStringLiteral("nichts gespeichert"))) {
                QVERIFY2(tables(dir.path()) == before, where);
                if (!lasting)
                    QVERIFY2(!SaveJournal::holdsJournal(dir.path()), where);
            } else {
                QVERIFY2(lasting && failure.contains(QStringLiteral("beim nächsten Öffnen")), where + ' ' + failure.toUtf8());
                QVERIFY2(SaveJournal::holdsJournal(dir.path()), where);
            }
            // The next start: the tables are as the save said, no journal is left.
            const auto told = failure.isEmpty() ? comparable(tables(dir.path())) : before;
            openParadoxLogbook(dir.path());
            QVERIFY2((failure.isEmpty() ? comparable(tables(dir.path())) : tables(dir.path())) == told, where);
            QVERIFY2(!QFileInfo::exists(SaveJournal::journalPath(dir.path())), where);
            QVERIFY2(setAside(dir.path()).isEmpty(), where);

            // A later save goes through.
            if (failure.isEmpty()) {
                const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
                const QString reg = ParadoxFixture::routeKey(1, 2);
                QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("b"); }));
                QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QString(900, u'a') + u'b'));
            } else {
                save(operation, dir.path());
                QVERIFY2(comparable(tables(dir.path())) == after, where);
            }
            QVERIFY2(!QFileInfo::exists(SaveJournal::journalPath(dir.path())), where);
        }
    }

    // A save was interrupted, then another writer changed wege before the next start: the start
    // keeps the other writer's change, sets the journal aside and says so.
    void journalOverChangedTablesIsSetAside_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("otherAppendsTo"); // else the other writer adds a route
        QTest::newRow("append interrupted, then a route added") << "append" << "file-changed:1" << QString();
        QTest::newRow("append interrupted late, then a route added") << "append" << "files-synced" << QString();
        QTest::newRow("insert interrupted, then comments appended") << "insert" << "file-changed:1" << ParadoxFixture::routeKey(3, 4);
        // Same lengths as the interrupted save would give: its ranges show the change.
        QTest::newRow("append interrupted before the tables, then the same route appended to")
            << "append" << "journal-synced" << ParadoxFixture::routeKey(4, 6);
    }

    void journalOverChangedTablesIsSetAside()
    {
        QFETCH(QString, operation);
        QFETCH(QString, step);
        QFETCH(QString, otherAppendsTo);
        QTemporaryDir dir;
        makeLogbook(dir.path());
        QCOMPARE(runHelper(saveArguments(operation, dir.path()) << step), KilledExit);
        const QString journal = SaveJournal::journalPath(dir.path());
        QVERIFY(SaveJournal::holdsJournal(dir.path()));

        // The other writer does not know the journal: it is out of our writer's way meanwhile.
        QVERIFY(QFile::rename(journal, journal + QStringLiteral(".hidden")));
        const QString otherRoute = ParadoxFixture::routeKey(2, 3);
        const QString otherTipp = QString(5000, u'o');
        {
            const std::unique_ptr<Logbook> other = openParadoxLogbook(dir.path());
            if (otherAppendsTo.isEmpty()) {
                NewRouteRecord route;
                route.reg = otherRoute;
                route.name = QStringLiteral("Weg eines anderen");
                route.summitKey = ParadoxFixture::summitKey(2);
                route.grade = QStringLiteral("III");
                route.comments = otherTipp;
                other->storeNewRoute(route);
            } else {
                QVERIFY(other->appendComments(otherAppendsTo, [&](const QString &) { return otherTipp; }));
            }
        }
        QVERIFY(QFile::rename(journal + QStringLiteral(".hidden"), journal));
        const auto changed = tables(dir.path());

        QString message;
        try {
            openParadoxLogbook(dir.path());
        } catch (const SaveJournal::SetAside &refusal) {
            message = refusal.message();
        }
        QVERIFY2(message.contains(QStringLiteral("unterbrochen")) && message.contains(QStringLiteral("seither geändert")), qPrintable(message));
        QCOMPARE(tables(dir.path()), changed);
        QVERIFY(!QFileInfo::exists(journal));
        const QStringList aside = setAside(dir.path());
        QCOMPARE(aside.size(), 1);
        QVERIFY2(message.contains(aside.first()), qPrintable(message));

        // The next start opens as usual, with the other writer's change.
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
        if (otherAppendsTo.isEmpty())
            QCOMPARE(logbook->storedComments(otherRoute), std::optional<QString>(otherTipp));
        else
            QCOMPARE(logbook->storedComments(otherAppendsTo), std::optional<QString>(QString(900, u'a') + otherTipp));
        QCOMPARE(tables(dir.path()), changed);
    }

    // A journal that cannot be applied is outside input like any other: the tables stay as they
    // are, the journal is set aside, the message says why.
    void unusableJournalIsSetAside_data()
    {
        const auto entries = [](const QByteArray &name, qint64 offset, const QByteArray &before, const QByteArray &after) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << quint32(1) << name << qint64(4096) << qint64(4096) << quint32(1) << offset << qint64(after.size()) << before << after;
            return bytes;
        };
        const auto earlier = [](const QByteArray &body) { // the check sum of the journal's writer
            quint64 hash = 1469598103934665603ULL;
            for (const char byte : body) {
                hash ^= static_cast<unsigned char>(byte);
                hash *= 1099511628211ULL;
            }
            QByteArray journal = body;
            QDataStream(&journal, QIODevice::Append) << hash;
            return journal + "DONE";
        };
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file name outside the folder")
            << SaveJournal::sealed(entries("../wege.DB", 0, QByteArray(4, 'x'), QByteArray(4, 'y'))) << "ungültiger Dateiname";
        QTest::newRow("a range past the file") << SaveJournal::sealed(entries("wege.DB", 4094, QByteArray(4, 'x'), QByteArray(4, 'y')))
                                              << "außerhalb der Datei";
        QTest::newRow("bytes left over") << SaveJournal::sealed(entries("wege.DB", 0, "ab", "cd") + "z") << "passt nicht";
        QTest::newRow("written by an earlier version") << earlier("ZWJ1" + QByteArray(40, '\1')) << "früheren Version";
    }

    void unusableJournalIsSetAside()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        makeLogbook(dir.path());
        const auto before = tables(dir.path());
        QFile file(SaveJournal::journalPath(dir.path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journal);
        file.close();
        QVERIFY(SaveJournal::holdsJournal(dir.path()));

        QString message;
        try {
            openParadoxLogbook(dir.path());
        } catch (const SaveJournal::SetAside &refusal) {
            message = refusal.message();
        }
        QVERIFY2(message.contains(QStringLiteral("unterbrochen")) && message.contains(reason), qPrintable(message));
        QCOMPARE(tables(dir.path()), before);
        QVERIFY(!file.exists());
        QCOMPARE(setAside(dir.path()).size(), 1);
        QVERIFY(openParadoxLogbook(dir.path())->storedComments(ParadoxFixture::routeKey(1, 2)).has_value());
    }

    void lockOfAnotherProgramRefusesTheSave_data()
    {
        QTest::addColumn<QString>("lockedFile");
        QTest::newRow("table") << "wege.DB";
        QTest::newRow("primary index") << "wege.PX";
        QTest::newRow("memo file") << "wege.MB";
        QTest::newRow("engine lock file of the folder") << "PDOXUSRS.LCK";
    }

    void lockOfAnotherProgramRefusesTheSave()
    {
        QFETCH(QString, lockedFile);
        QTemporaryDir dir;
        ParadoxContents::write(dir.path(), ParadoxFixture::logbook(3, 3, QStringLiteral("alt")));
        const QString lockedPath = dir.filePath(lockedFile);
        if (!QFileInfo::exists(lockedPath))
            QVERIFY(QFile(lockedPath).open(QIODevice::WriteOnly));
        const auto before = ParadoxFixture::snapshot(dir.path());
        const QString reg = ParadoxFixture::routeKey(2, 2);

        QProcess other;
        other.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), {QStringLiteral("hold-lock"), lockedPath});
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));

        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
        QString failure;
        try {
            logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); });
        } catch (const EngineError &error) {
            failure = error.message();
        }
        QVERIFY2(failure.contains(QStringLiteral("anderen Programm")), qPrintable(failure));
        QCOMPARE(ParadoxFixture::snapshot(dir.path()), before);
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("alt"))); // reading goes on

        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); }));
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("altneu")));
    }
};

QTEST_GUILESS_MAIN(TestParadoxJournal)
#include "tst_paradox_journal.moc"
