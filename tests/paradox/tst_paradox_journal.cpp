#include "HistoryFileFaults.h"
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/UndoSaves.h"

#include "paradox/ParadoxLogbook.h"
#include "paradox/SaveFiles.h"
#include "paradox/SaveJournal.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

extern "C" {
#include <paradox.h>
}

namespace {

constexpr int KilledExit = 77;
constexpr int Crashed = -2;

// The update time in the header of a table (and of a secondary index's X file, a table too)
// differs between two runs of the same save.
QMap<QString, QByteArray> comparable(QMap<QString, QByteArray> files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString suffix = QFileInfo(it.key()).suffix().toUpper();
        if (suffix == QLatin1String("DB") || suffix.startsWith(u'X'))
            it.value().replace(TableHeader::UpdateTime, 4, QByteArray(4, '\0'));
    }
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

// Full blocks of the given size, and a secondary index on the summit key where asked: the insert
// splits a block and moves the index.
void makeLogbook(const QString &folder, int blockKilobytes, bool secondaryIndex)
{
    TableWriter::Options options;
    options.blockKilobytes = blockKilobytes;
    ParadoxContents::write(folder, ParadoxFixture::logbook(6, 10, QString(900, u'a')), options);
    if (secondaryIndex) {
        TableWriter::SecondaryOptions index;
        index.fields = {QStringLiteral("REG_RGGNr")};
        TableWriter::writeSecondaryIndex(folder, QStringLiteral("wege"), index);
    }
}

void writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(QDir(folder).filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(it.value()), it.value().size());
    }
}

// Every table of the folder reads whole: by our reader (rows, memos, the index structures) and
// by pxlib (each .DB, record by record).
void verifyReadable(const QString &folder)
{
    const LogbookContents contents = ParadoxContents::read(folder);
    QCOMPARE(contents.wege.rows.size(), 60);
    ParadoxChecks::verifyKeyedTable(QDir(folder).filePath(QStringLiteral("wege.DB")));
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("wege.X03"))))
        ParadoxChecks::verifySecondaryIndex(QDir(folder).filePath(QStringLiteral("wege.DB")), QDir(folder).filePath(QStringLiteral("wege.X03")),
                                            QDir(folder).filePath(QStringLiteral("wege.Y03")));
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files)) {
        // Quiet: without the memo file (its reader is not used), pxlib reports each memo field.
        pxdoc_t *doc = PX_new2([](pxdoc_t *, int, const char *, void *) {}, nullptr, nullptr, nullptr);
        QVERIFY(doc);
        const bool opened = PX_open_file(doc, QFile::encodeName(QDir(folder).filePath(name)).constData()) >= 0;
        int records = -1;
        int retrieved = 0;
        if (opened) {
            records = PX_get_num_records(doc);
            const int fields = PX_get_num_fields(doc);
            for (int r = 0; r < records; ++r) {
                pxval_t **values = PX_retrieve_record(doc, r);
                if (!values)
                    break;
                for (int f = 0; f < fields; ++f) {
                    const int type = values[f]->type; // pxlib hands over alpha and memo texts to be freed
                    if ((type == pxfAlpha || type == pxfMemoBLOb || type == pxfFmtMemoBLOb) && values[f]->value.str.val)
                        doc->free(doc, values[f]->value.str.val);
                    doc->free(doc, values[f]);
                }
                doc->free(doc, values);
                ++retrieved;
            }
            PX_close(doc);
        }
        PX_delete(doc);
        QVERIFY2(opened, qPrintable(name));
        QVERIFY2(records == ParadoxTable(QDir(folder).filePath(name)).allRecords().size() && retrieved == records, qPrintable(name));
    }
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

// The saves of the helper, in this process. With `earlierSave`, that many characters are appended
// to another route first, in the same opening; `then` is called just before the save.
void save(const QString &operation, const QString &folder, int earlierSave = 0, const std::function<void()> &then = {})
{
    const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder);
    if (earlierSave > 0)
        QVERIFY(logbook->appendComments(ParadoxFixture::routeKey(5, 2), [earlierSave](const QString &) { return QString(earlierSave, u'e'); }));
    if (then)
        then();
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

// A logbook and a history holding one save to undo: comments appended, or a new route.
struct SaveToUndo
{
    QMap<QString, QByteArray> tables;      // before the undo
    QByteArray history;                    // the history file before the undo
    QMap<QString, QByteArray> afterUndo;   // the tables after an undo uninterrupted (comparable)
};

const QString HistoryName = QStringLiteral("verlauf.sqlite");

// The tables without the history file and its journal beside them.
QMap<QString, QByteArray> logbookTables(const QString &folder)
{
    QMap<QString, QByteArray> files = tables(folder);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith(HistoryName) ? files.erase(it) : std::next(it);
    return files;
}

void recordSave(const QString &folder, const QString &historyFile, bool newRoute)
{
    const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder);
    SavedRoute saved;
    saved.savedAt = QDateTime::currentDateTimeUtc();
    saved.logbook = logbook->location();
    saved.summitName = QStringLiteral("Gipfel");
    if (newRoute) {
        saved.kind = SavedRoute::Kind::NewRoute;
        saved.reg = ParadoxFixture::routeKey(4, 5);
        saved.newRoute.reg = saved.reg;
        saved.newRoute.name = QStringLiteral("Neuer Weg");
        saved.newRoute.summitKey = saved.reg.left(7);
        saved.newRoute.grade = QStringLiteral("VIIa");
        saved.newRoute.jumpGrade = QStringLiteral("2");
        saved.newRoute.comments = QString(3000, u'n');
        saved.routeName = saved.newRoute.name;
        logbook->storeNewRoute(saved.newRoute);
    } else {
        saved.kind = SavedRoute::Kind::CommentsAppended;
        saved.reg = ParadoxFixture::routeKey(4, 6);
        saved.routeName = QStringLiteral("Weg");
        saved.appended = QStringLiteral("01.01.2031 12:00 Neu\r\n") + QString(6000, u'z');
        QVERIFY(logbook->appendComments(saved.reg, [&saved](const QString &stored) {
            saved.commentsBefore = stored;
            return saved.appended;
        }));
    }
    History(historyFile).record(saved);
}

void undoAll(const QString &folder, const QString &historyFile)
{
    const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder);
    History history(historyFile);
    undoSaves(*logbook, history, history.entries(), QDateTime::currentDateTimeUtc());
}

SaveToUndo saveToUndo(bool newRoute)
{
    SaveToUndo made;
    QTemporaryDir dir;
    makeLogbook(dir.path());
    const QString historyFile = QDir(dir.path()).filePath(HistoryName);
    recordSave(dir.path(), historyFile, newRoute);
    made.tables = logbookTables(dir.path());
    made.history = ParadoxFixture::readAll(historyFile);
    undoAll(dir.path(), historyFile);
    made.afterUndo = comparable(logbookTables(dir.path()));
    return made;
}

// A logbook folder with the history file beside it, both as before the undo; the history's
// entry names this folder as its logbook.
QString laidOut(const QTemporaryDir &dir, const SaveToUndo &save)
{
    writeFiles(dir.path(), save.tables);
    writeFiles(dir.path(), {{HistoryName, save.history}});
    const QString historyFile = QDir(dir.path()).filePath(HistoryName);
    const QString location = openParadoxLogbook(dir.path())->location();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("laid-out"));
        database.setDatabaseName(historyFile);
        QSqlQuery query(database);
        if (!database.open() || !query.prepare(QStringLiteral("UPDATE saves SET logbook = ?")))
            qFatal("history %s not opened", qPrintable(historyFile));
        query.addBindValue(location);
        if (!query.exec())
            qFatal("history %s not moved", qPrintable(historyFile));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("laid-out"));
    return historyFile;
}

// The next start after an undo that was cut off: the logbook is whole (as before the undo, or as
// after it), and the entry is undone, found undone ("bereits rückgängig gemacht"), or undone now;
// never "changed since". With `openingFirst` the window's opening looks first.
void verifyNextStart(const QString &folder, const QString &historyFile, const SaveToUndo &save, bool openingFirst,
                     const QByteArray &where, QList<UndoOutcome> &seen)
{
    {
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder); // rolls an interrupted undo back
        const QMap<QString, QByteArray> now = logbookTables(folder);
        QVERIFY2(now == save.tables || comparable(now) == save.afterUndo, where + " the logbook is neither before nor after");
        ParadoxChecks::verifyKeyedTable(QDir(folder).filePath(QStringLiteral("wege.DB")));
        History history(historyFile);
        QVERIFY2(history.isWritable(), where + ' ' + history.notice().toUtf8());
        QStringList told;
        if (openingFirst)
            for (const UndoResult &result : reconcileUndone(*logbook, history, QDateTime::currentDateTimeUtc())) {
                told << HistoryTexts::outcome(result);
                seen.append(result.outcome);
            }
        const QList<HistoryEntry> entries = history.entries();
        QCOMPARE(entries.size(), 1);
        for (const UndoResult &result : undoSaves(*logbook, history, entries, QDateTime::currentDateTimeUtc())) {
            QVERIFY2(result.outcome == UndoOutcome::Undone || result.outcome == UndoOutcome::FoundUndone
                         || result.outcome == UndoOutcome::AlreadyUndone,
                     where + ' ' + HistoryTexts::outcome(result).toUtf8());
            if (result.outcome == UndoOutcome::FoundUndone)
                QVERIFY2(HistoryTexts::outcome(result).startsWith(QStringLiteral("bereits rückgängig gemacht")), where);
            told << HistoryTexts::outcome(result);
            seen.append(result.outcome);
        }
        for (const QString &text : std::as_const(told)) {
            QVERIFY2(!text.contains(QStringLiteral("inzwischen geändert")), where + ' ' + text.toUtf8());
            QVERIFY2(!text.contains(QStringLiteral("nicht vermerkt")), where + ' ' + text.toUtf8());
        }
        QVERIFY2(history.entries().first().undoneAt.has_value(), where);
    }
    const QMap<QString, QByteArray> after = comparable(logbookTables(folder));
    QVERIFY2(after == save.afterUndo, where + " not the logbook after the undo");
}

} // namespace

class TestParadoxJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }

    // The saves as they go to disk, with the blocks of the tables another writer gives them.
    void killedAtEachWrite_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("blockKilobytes");
        QTest::addColumn<bool>("secondaryIndex");
        for (const int kilobytes : {2, 4}) {
            QTest::addRow("append, memo block in two writes, %d KiB blocks", kilobytes) << "append" << kilobytes << false;
            QTest::addRow("insert splitting a block, %d KiB blocks", kilobytes) << "insert" << kilobytes << false;
            QTest::addRow("insert under a secondary index, %d KiB blocks", kilobytes) << "insert" << kilobytes << true;
            QTest::addRow("comments put back, %d KiB blocks", kilobytes) << "put-back" << kilobytes << false;
            QTest::addRow("route deleted, %d KiB blocks", kilobytes) << "delete" << kilobytes << false;
            QTest::addRow("route deleted under a secondary index, %d KiB blocks", kilobytes) << "delete" << kilobytes << true;
        }
    }

    // The process is killed on entry to each write of the save in turn: then the opening finds
    // exactly the tables from before, all readable, no journal left and none set aside; and the
    // save made again gives the tables an uninterrupted save gives.
    void killedAtEachWrite()
    {
        QFETCH(QString, operation);
        QFETCH(int, blockKilobytes);
        QFETCH(bool, secondaryIndex);
        QMap<QString, QByteArray> before;
        QMap<QString, QByteArray> after;
        const QStringList writes = writesOfSave(operation, blockKilobytes, secondaryIndex, before, after);
        if (QTest::currentTestFailed())
            return;
        for (qsizetype n = 1; n <= writes.size(); ++n) {
            const QByteArray where = QStringLiteral("killed at write %1 (%2)").arg(n).arg(writes[n - 1]).toUtf8();
            QTemporaryDir dir;
            writeFiles(dir.path(), before);
            QVERIFY2(runHelper(saveArguments(operation, dir.path()) << QStringLiteral("write:%1").arg(n)) == Crashed, where);
            verifyRolledBack(dir.path(), before, where);
            if (QTest::currentTestFailed())
                return;
            save(operation, dir.path());
            QVERIFY2(comparable(tables(dir.path())) == after, where);
        }
    }

    // An undo through the history, killed on entry to each change in turn: of the tables, of the
    // journal (its invalidation too), of the history file and of the history's journal. The
    // logbook and the history cannot change in one commit; the next start finds the logbook whole
    // and the entry undone, finds it undone, or undoes it.
    void undoKilledAtEachChange_data()
    {
        QTest::addColumn<bool>("newRoute");
        QTest::newRow("comments appended") << false;
        QTest::newRow("new route") << true;
    }
    void undoKilledAtEachChange()
    {
        QFETCH(bool, newRoute);
        const SaveToUndo save = saveToUndo(newRoute);
        if (QTest::currentTestFailed())
            return;
        QStringList changes;
        {
            QTemporaryDir dir;
            const QString historyFile = laidOut(dir, save);
            QProcess helper;
            helper.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), {QStringLiteral("undo"), dir.path(), historyFile, QStringLiteral("changes")});
            QVERIFY(helper.waitForFinished(60000));
            QCOMPARE(helper.exitCode(), 0);
            for (const QString &line : QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n'))
                if (line.startsWith(QLatin1String("change ")))
                    changes.append(line.mid(7));
        }
        // The history's file and its journal are among the changes, after the logbook's.
        QVERIFY2(changes.contains(QStringLiteral("write verlauf.sqlite")), qPrintable(changes.join(u',')));
        QVERIFY2(changes.contains(QStringLiteral("write verlauf.sqlite-journal")), qPrintable(changes.join(u',')));
        QVERIFY2(changes.contains(QStringLiteral("delete verlauf.sqlite-journal")), qPrintable(changes.join(u',')));
        QList<UndoOutcome> seen;
        for (qsizetype n = 1; n <= changes.size(); ++n) {
            const QByteArray where = QStringLiteral("killed at change %1 (%2)").arg(n).arg(changes[n - 1]).toUtf8();
            QTemporaryDir dir;
            const QString historyFile = laidOut(dir, save);
            QVERIFY2(runHelper({QStringLiteral("undo"), dir.path(), historyFile, QStringLiteral("write:%1").arg(n)}) == Crashed, where);
            verifyNextStart(dir.path(), historyFile, save, n % 2 == 0, where, seen);
            if (QTest::currentTestFailed())
                return;
        }
        // Killed before the logbook's commit the next start undoes it; after it, it finds it undone.
        QVERIFY(seen.contains(UndoOutcome::Undone) && seen.contains(UndoOutcome::FoundUndone));
    }

    // An undo through the history whose calls fail, one at a time or from there on, with an I/O
    // error or a full disk: of the tables and the journal, and of the history file and its
    // journal. What the undo tells is true (a failure leaves the route; taken back; not marked),
    // and the next start finds the logbook whole and the entry undone or undoes it.
    void undoFailingAtEachCall_data()
    {
        QTest::addColumn<bool>("newRoute");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("lasting");
        for (const bool newRoute : {false, true})
            for (const auto &[name, error] : {std::pair{"EIO", EIO}, std::pair{"ENOSPC", ENOSPC}})
                for (const bool lasting : {false, true})
                    QTest::addRow("%s, %s %s", newRoute ? "new route" : "comments appended", name, lasting ? "from there on" : "once")
                        << newRoute << error << lasting;
    }
    void undoFailingAtEachCall()
    {
        QFETCH(bool, newRoute);
        QFETCH(int, error);
        QFETCH(bool, lasting);
        const SaveToUndo save = saveToUndo(newRoute);
        if (QTest::currentTestFailed())
            return;
        // Every call the undo makes: the tables' and journal's file operations, the history's changes.
        QStringList calls;
        bool armed = false;
        const auto seen = [&](const char *name, const QString &path) {
            if (armed)
                calls.append(QString::fromLatin1(name) + u' ' + QFileInfo(path).fileName());
            return 0;
        };
        {
            QTemporaryDir dir;
            const QString historyFile = laidOut(dir, save);
            SaveFiles::setFaultHook(seen);
            HistoryFileFaults::install(seen);
            const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
            History history(historyFile);
            const QList<HistoryEntry> entries = history.entries();
            armed = true;
            QCOMPARE(undoSaves(*logbook, history, entries, QDateTime::currentDateTimeUtc()).first().outcome, UndoOutcome::Undone);
            armed = false;
        }
        SaveFiles::setFaultHook({});
        HistoryFileFaults::install({});
        QVERIFY2(calls.contains(QStringLiteral("write verlauf.sqlite")), qPrintable(calls.join(u',')));

        QList<UndoOutcome> outcomes;
        for (qsizetype failing = 0; failing < calls.size(); ++failing) {
            const QByteArray where = QStringLiteral("error at call %1 (%2)").arg(failing).arg(calls[failing]).toUtf8();
            QTemporaryDir dir;
            const QString historyFile = laidOut(dir, save);
            JournalWarnings warnings;
            qsizetype at = 0;
            bool faulting = false;
            const auto fail = [&](const char *, const QString &) {
                if (!faulting)
                    return 0;
                const qsizetype call = at++;
                return call == failing || (lasting && call > failing) ? error : 0;
            };
            SaveFiles::setFaultHook(fail);
            HistoryFileFaults::install([&](const char *operation, const QString &path) {
                const int failed = fail(operation, path);
                return failed == 0 ? 0 : HistoryFileFaults::errorFor(operation, failed);
            });
            UndoResult result;
            {
                const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
                QLoggingCategory::setFilterRules(QStringLiteral("zackenwelt.history.warning=false"));
                History history(historyFile);
                const QList<HistoryEntry> entries = history.entries();
                faulting = true;
                result = undoSaves(*logbook, history, entries, QDateTime::currentDateTimeUtc()).first();
                faulting = false;
            }
            SaveFiles::setFaultHook({});
            HistoryFileFaults::install({});
            QLoggingCategory::setFilterRules(QString());
            const QString told = HistoryTexts::outcome(result);
            const QMap<QString, QByteArray> now = logbookTables(dir.path());
            switch (result.outcome) {
            case UndoOutcome::Undone:
                QVERIFY2(comparable(now) == save.afterUndo, where);
                break;
            case UndoOutcome::NotMarked:
                QVERIFY2(comparable(now) == save.afterUndo, where + ' ' + told.toUtf8());
                QVERIFY2(!told.contains(QStringLiteral("disk")), where + ' ' + told.toUtf8());
                break;
            case UndoOutcome::Failed:
                // Left as before, or left to the next opening to take back; told so, and as a
                // taking back, not as a save.
                if (result.unfinished) {
                    QVERIFY2(SaveJournal::holdsJournal(dir.path()) && told.contains(QStringLiteral("beim nächsten Öffnen")),
                             where + ' ' + told.toUtf8());
                } else {
                    QVERIFY2(now == save.tables, where + ' ' + told.toUtf8());
                    QVERIFY2(told.startsWith(QStringLiteral("Zurücknehmen fehlgeschlagen, der Weg ist unverändert: ")),
                             where + ' ' + told.toUtf8());
                }
                QVERIFY2(!told.contains(QStringLiteral("gespeichert")) && !told.contains(QStringLiteral("Speichern")),
                         where + ' ' + told.toUtf8());
                break;
            default:
                QFAIL(where + ' ' + told.toUtf8());
            }
            verifyNextStart(dir.path(), historyFile, save, failing % 2 == 0, where, outcomes);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(outcomes.contains(UndoOutcome::FoundUndone));
    }

    // The save is killed at its last write, then the rollback at the next opening is killed at
    // each of its own writes: the opening after that rolls back what is left.
    void killedDuringTheRollback_data() { killedAtEachWrite_data(); }

    void killedDuringTheRollback()
    {
        QFETCH(QString, operation);
        QFETCH(int, blockKilobytes);
        QFETCH(bool, secondaryIndex);
        QMap<QString, QByteArray> before;
        QMap<QString, QByteArray> after;
        const QStringList writes = writesOfSave(operation, blockKilobytes, secondaryIndex, before, after);
        if (QTest::currentTestFailed())
            return;
        QMap<QString, QByteArray> interrupted;
        {
            QTemporaryDir dir;
            writeFiles(dir.path(), before);
            QCOMPARE(runHelper(saveArguments(operation, dir.path()) << QStringLiteral("write:%1").arg(writes.size())), Crashed);
            interrupted = ParadoxFixture::snapshot(dir.path());
        }
        int rollbackWrites = 0;
        for (int m = 1;; ++m) {
            const QByteArray where = QStringLiteral("rollback killed at write %1").arg(m).toUtf8();
            QTemporaryDir dir;
            writeFiles(dir.path(), interrupted);
            const int result = runHelper({QStringLiteral("open"), dir.path(), QStringLiteral("write:%1").arg(m)});
            if (result == 0) // the rollback has fewer writes
                break;
            QVERIFY2(result == Crashed, where);
            ++rollbackWrites;
            verifyRolledBack(dir.path(), before, where);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(rollbackWrites >= 2);
    }

    // The journal the first save of an opening left (made invalid) is written over in place by the
    // second: made longer, padded, or cut where it was far longer. Killed at each write of both
    // saves, the opening finds the tables from before the first or from between the two; the
    // saves that end leave those after both, and the closing takes the journal away.
    void killedWritingOverTheKeptJournal_data()
    {
        QTest::addColumn<int>("firstLength");
        QTest::addColumn<int>("secondLength");
        QTest::newRow("second journal longer") << 100 << 6000;
        QTest::newRow("second journal shorter") << 6000 << 100;
        QTest::newRow("kept journal far longer, cut") << 200'000 << 100;
    }

    void killedWritingOverTheKeptJournal()
    {
        QFETCH(int, firstLength);
        QFETCH(int, secondLength);
        const QString first = ParadoxFixture::routeKey(5, 2);
        const QString second = ParadoxFixture::routeKey(2, 8);
        const QStringList arguments{QString::number(firstLength), second, QString::number(secondLength)};
        QMap<QString, QByteArray> before;
        QMap<QString, QByteArray> between;
        QMap<QString, QByteArray> after;
        {
            QTemporaryDir dir;
            makeLogbook(dir.path(), 4, true);
            before = ParadoxFixture::snapshot(dir.path());
            QCOMPARE(runHelper({QStringLiteral("two-appends"), dir.path(), first, QString::number(firstLength), second, QStringLiteral("0")}), 0);
            between = comparable(ParadoxFixture::snapshot(dir.path()));
        }
        {
            QTemporaryDir dir;
            writeFiles(dir.path(), before);
            QCOMPARE(runHelper(QStringList{QStringLiteral("two-appends"), dir.path(), first} << arguments), 0);
            QVERIFY(!QFileInfo::exists(SaveJournal::journalPath(dir.path())));
            after = comparable(ParadoxFixture::snapshot(dir.path()));
        }
        QVERIFY(comparable(before) != between && between != after);
        int killedInTheSecond = 0;
        for (int n = 1;; ++n) {
            const QByteArray where = QStringLiteral("killed at write %1").arg(n).toUtf8();
            QTemporaryDir dir;
            writeFiles(dir.path(), before);
            const int result = runHelper(QStringList{QStringLiteral("two-appends"), dir.path(), first}
                                         << arguments << QStringLiteral("write:%1").arg(n));
            if (result == 0) { // both saves have fewer writes
                QVERIFY2(comparable(ParadoxFixture::snapshot(dir.path())) == after, where);
                break;
            }
            QVERIFY2(result == Crashed, where);
            {
                JournalWarnings warnings;
                openParadoxLogbook(dir.path());
            }
            const auto state = comparable(ParadoxFixture::snapshot(dir.path())); // no journal, none set aside
            QVERIFY2(state == comparable(before) || state == between, where);
            killedInTheSecond += state == between ? 1 : 0;
            verifyReadable(dir.path());
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(killedInTheSecond >= 4);

        // Killed with the second journal made invalid, before the logbook was closed: both stand.
        QTemporaryDir dir;
        writeFiles(dir.path(), before);
        QCOMPARE(runHelper(QStringList{QStringLiteral("two-appends"), dir.path(), first} << arguments << QStringLiteral("journal-cleared:2")),
                 KilledExit);
        QVERIFY(QFileInfo::exists(SaveJournal::journalPath(dir.path())) && !SaveJournal::holdsJournal(dir.path()));
        openParadoxLogbook(dir.path());
        QCOMPARE(comparable(ParadoxFixture::snapshot(dir.path())), after);
    }

    // Within one opening the journal stays, made invalid, from one save to the next and is written
    // over; closing the logbook removes it, and a journal that another process's save holds stays.
    void journalKeptBetweenSaves()
    {
        QTemporaryDir dir;
        makeLogbook(dir.path());
        const QString path = SaveJournal::journalPath(dir.path());
        const auto inode = [&path] {
            struct stat status = {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        {
            const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
            const QString reg = ParadoxFixture::routeKey(1, 2);
            QVERIFY(logbook->appendComments(reg, [](const QString &) { return QString(5000, u'b'); }));
            QVERIFY(QFileInfo::exists(path) && !SaveJournal::holdsJournal(dir.path()));
            const ino_t first = inode();
            QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("c"); }));
            QCOMPARE(inode(), first); // written over, not made anew
            QVERIFY(!SaveJournal::holdsJournal(dir.path()));
            QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QString(900, u'a') + QString(5000, u'b') + u'c'));
        }
        QVERIFY(!QFileInfo::exists(path));

        // Closing while a save elsewhere holds the locks: the journal is left alone.
        {
            std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
            QVERIFY(logbook->appendComments(ParadoxFixture::routeKey(2, 2), [](const QString &) { return QStringLiteral("d"); }));
            QProcess holder;
            holder.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), {QStringLiteral("hold-lock"), QDir(dir.path()).filePath(QStringLiteral("wege.DB"))});
            QVERIFY(holder.waitForReadyRead(10000));
            JournalWarnings warnings;
            logbook.reset();
            QVERIFY(QFileInfo::exists(path));
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(10000));
        }
        openParadoxLogbook(dir.path());
        QVERIFY(!QFileInfo::exists(path));
    }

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
            QTest::addRow("%s, journal cleared, not removed", operation) << operation << "journal-cleared" << true;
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
        if (step == QLatin1String("journal-cleared")) // left behind, but it changes nothing
            QVERIFY(QFileInfo::exists(SaveJournal::journalPath(killed.path())) && !SaveJournal::holdsJournal(killed.path()));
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
        QTest::addColumn<int>("earlierSave"); // characters appended by a save before, in the same opening
        for (const char *operation : {"append", "insert", "put-back", "delete"})
            for (const auto &[name, error] : {std::pair{"EIO", EIO}, std::pair{"ENOSPC", ENOSPC}})
                for (const bool lasting : {false, true})
                    QTest::addRow("%s, %s %s", operation, name, lasting ? "from there on" : "once") << operation << error << lasting << 0;
        // After an earlier save of the same opening, whose journal is written over in place: made
        // longer, or cut where it was far longer.
        for (const int earlier : {100, 200'000})
            for (const char *operation : {"append", "insert"})
                for (const bool lasting : {false, true})
                    QTest::addRow("%s after an append of %d characters, EIO %s", operation, earlier, lasting ? "from there on" : "once")
                        << operation << EIO << lasting << earlier;
    }

    void errorAtEachStep()
    {
        QFETCH(QString, operation);
        QFETCH(int, error);
        QFETCH(bool, lasting);
        QFETCH(int, earlierSave);
        QStringList steps;
        QMap<QString, QByteArray> after;
        {
            QTemporaryDir dir;
            makeLogbook(dir.path());
            bool armed = false;
            SaveFiles::setFaultHook([&steps, &armed](const char *name, const QString &path) {
                if (armed)
                    steps.append(QString::fromLatin1(name) + u' ' + QFileInfo(path).fileName());
                return 0;
            });
            save(operation, dir.path(), earlierSave, [&armed] { armed = true; });
            SaveFiles::setFaultHook({});
            after = comparable(tables(dir.path()));
        }
        // The commit point: the journal opened again to be cleared, after every table is synced.
        const qsizetype commit = steps.lastIndexOf(QStringLiteral("open zackenwelt-import.journal"));
        QVERIFY2(commit > 8, qPrintable(steps.join(u',')));
        QVERIFY(steps.contains(QStringLiteral("sync zackenwelt-import.journal")));

        for (qsizetype failing = 0; failing < steps.size(); ++failing) {
            const QByteArray where = QStringLiteral("error at step %1 (%2)").arg(failing).arg(steps[failing]).toUtf8();
            QTemporaryDir dir;
            makeLogbook(dir.path());
            QMap<QString, QByteArray> before;
            JournalWarnings warnings;
            bool armed = false;
            qsizetype seen = 0;
            SaveFiles::setFaultHook([&](const char *, const QString &) {
                if (!armed)
                    return 0;
                const qsizetype at = seen++;
                return at == failing || (lasting && at > failing) ? error : 0;
            });
            QString failure;
            try {
                save(operation, dir.path(), earlierSave, [&] {
                    before = tables(dir.path());
                    armed = true;
                });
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
            } else if (operation == QLatin1String("put-back") || operation == QLatin1String("delete")
                           ? !failure.contains(QStringLiteral("beim nächsten Öffnen")) && !failure.contains(QStringLiteral("gespeichert"))
                           : failure.contains(QStringLiteral("nichts gespeichert"))) {
                // A taking back tells its cause alone (the history's undo says what that means).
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

    // A save was interrupted, then another writer changed wege before the next start (or before
    // a save of a logbook opened meanwhile): the other writer's change is kept, the journal set
    // aside, and the notice names the route of the interrupted save. The save that finds it does
    // not happen.
    void journalOverChangedTablesIsSetAside_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("otherAppendsTo"); // else the other writer adds a route
        QTest::addColumn<bool>("foundBySave");       // else by the opening
        QTest::newRow("append interrupted, then a route added") << "append" << "file-changed:1" << QString() << false;
        QTest::newRow("append interrupted late, then a route added") << "append" << "files-synced" << QString() << false;
        QTest::newRow("insert interrupted, then comments appended") << "insert" << "file-changed:1" << ParadoxFixture::routeKey(3, 4) << false;
        // Same lengths as the interrupted save would give: its ranges show the change.
        QTest::newRow("append interrupted before the tables, then the same route appended to")
            << "append" << "journal-synced" << ParadoxFixture::routeKey(4, 6) << false;
        QTest::newRow("insert interrupted, then a route added, found by a save")
            << "insert" << "file-changed:2" << QString() << true;
    }

    void journalOverChangedTablesIsSetAside()
    {
        QFETCH(QString, operation);
        QFETCH(QString, step);
        QFETCH(QString, otherAppendsTo);
        QFETCH(bool, foundBySave);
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
        const std::unique_ptr<Logbook> opened = foundBySave ? openParadoxLogbook(dir.path()) : nullptr;
        QVERIFY(QFile::rename(journal + QStringLiteral(".hidden"), journal));
        const auto changed = tables(dir.path());

        JournalWarnings warnings;
        QString message;
        try {
            if (foundBySave)
                opened->appendComments(ParadoxFixture::routeKey(1, 2), [](const QString &) { return QStringLiteral("neu"); });
            else
                openParadoxLogbook(dir.path());
        } catch (const EngineError &refusal) {
            message = refusal.message();
        }
        QVERIFY2(message.contains(QStringLiteral("unterbrochen")) && message.contains(QStringLiteral("seither geändert")), qPrintable(message));
        const QString interruptedRoute = operation == QLatin1String("append") ? QStringLiteral("„Weg 3 am Gipfel 4“") : QStringLiteral("„Neuer Weg“");
        for (const QString &part : {interruptedRoute, QStringLiteral("„Gipfel 4“"), saveArguments(operation, dir.path())[2]})
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("wege.DB")), qPrintable(message)); // the detail is logged
        QVERIFY(warnings.take().join(u' ').contains(QStringLiteral("wege.")));
        QCOMPARE(message.contains(QStringLiteral("nichts gespeichert")), foundBySave);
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

        JournalWarnings warnings;
        QString message;
        try {
            openParadoxLogbook(dir.path());
        } catch (const SaveJournal::SetAside &refusal) {
            message = refusal.message();
        }
        QVERIFY2(message.contains(QStringLiteral("unterbrochen")) && message.contains(QStringLiteral("nicht mehr zu lesen")), qPrintable(message));
        QVERIFY(warnings.take().join(u' ').contains(reason));
        QCOMPARE(tables(dir.path()), before);
        QVERIFY(!file.exists());
        QCOMPARE(setAside(dir.path()).size(), 1);
        QVERIFY(openParadoxLogbook(dir.path())->storedComments(ParadoxFixture::routeKey(1, 2)).has_value());
    }

    // A journal of the version before journals named their route is still rolled back.
    void journalWithoutRouteIsRolledBack()
    {
        QTemporaryDir dir;
        makeLogbook(dir.path());
        const auto before = tables(dir.path());
        const QString wege = dir.filePath(QStringLiteral("wege.DB"));
        const qint64 size = QFileInfo(wege).size();
        const qint64 offset = size - 100;
        QByteArray body = "ZWJ2";
        QDataStream out(&body, QIODevice::Append);
        out << quint32(1) << QByteArray("wege.DB") << size << size << quint32(1) << offset << qint64(6)
            << before.value(QStringLiteral("wege.DB")).mid(offset, 6) << QByteArray("zzzzzz");
        quint64 hash = 1469598103934665603ULL; // the journal's check sum
        for (const char byte : body) {
            hash ^= static_cast<unsigned char>(byte);
            hash *= 1099511628211ULL;
        }
        out << hash;
        body += "DONE";
        QFile journal(SaveJournal::journalPath(dir.path()));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(body);
        journal.close();
        QFile table(wege); // the save came as far as its first three bytes
        QVERIFY(table.open(QIODevice::ReadWrite) && table.seek(offset));
        table.write("zzz");
        table.close();

        openParadoxLogbook(dir.path());
        QCOMPARE(ParadoxFixture::snapshot(dir.path()), before);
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

private:
    // The tables before and after the save, and the file of each of its write calls, in order.
    static QStringList writesOfSave(const QString &operation, int blockKilobytes, bool secondaryIndex,
                                    QMap<QString, QByteArray> &before, QMap<QString, QByteArray> &after)
    {
        QTemporaryDir dir;
        makeLogbook(dir.path(), blockKilobytes, secondaryIndex);
        before = tables(dir.path());
        QStringList writes;
        SaveFiles::setFaultHook([&writes](const char *name, const QString &path) {
            if (qstrcmp(name, "write") == 0)
                writes.append(QFileInfo(path).fileName());
            return 0;
        });
        save(operation, dir.path());
        SaveFiles::setFaultHook({});
        after = comparable(tables(dir.path()));
        // The cases the kills are about: a memo block written in parts, a block split. For a put-back and a delete: the route's table and memo both change.
        if (operation == QLatin1String("append"))
            [&] { QVERIFY2(writes.count(QStringLiteral("wege.MB")) >= 2, qPrintable(writes.join(u','))); }();
        else if (operation == QLatin1String("insert"))
            [&] { QVERIFY(after.value(QStringLiteral("wege.DB")).size() > before.value(QStringLiteral("wege.DB")).size()); }();
        else
            [&] { QVERIFY2(writes.contains(QStringLiteral("wege.DB")) && writes.contains(QStringLiteral("wege.MB")), qPrintable(writes.join(u','))); }();
        if (secondaryIndex)
            [&] { QVERIFY(after.value(QStringLiteral("wege.X03")) != before.value(QStringLiteral("wege.X03"))); }();
        return writes;
    }

    static void verifyRolledBack(const QString &folder, const QMap<QString, QByteArray> &before, const QByteArray &where)
    {
        JournalWarnings warnings;
        try {
            openParadoxLogbook(folder);
        } catch (const EngineError &error) {
            QFAIL(qPrintable(QString::fromUtf8(where) + u' ' + error.message()));
        }
        QVERIFY2(ParadoxFixture::snapshot(folder) == before, where); // no journal, none set aside
        verifyReadable(folder);
        if (QTest::currentTestFailed())
            qWarning("%s", where.constData());
    }
};

QTEST_GUILESS_MAIN(TestParadoxJournal)
#include "tst_paradox_journal.moc"
