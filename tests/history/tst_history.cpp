// The history of saves: its file (missing, read-only, damaged, from a newer version), the undo
// decisions as values, and undo of several saves on an in-memory logbook.

#include "EngineErrors.h"
#include "FileBytes.h"
#include "LogbookDouble.h"
#include "SampleRoute.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/SeenPages.h"
#include "history/UndoDecisions.h"
#include "history/UndoSaves.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Registered so UndoOutcome and HistoryEntry can serve as QTest data columns.
Q_DECLARE_METATYPE(UndoOutcome)
Q_DECLARE_METATYPE(HistoryEntry)

namespace {

// Comment texts use CRLF line ends, one stamp line and one text line each.
const QString Before = QStringLiteral("01.01.2006 10:00 Anna\r\nalt\r\n");
const QString Appended = QStringLiteral("02.01.2006 10:00 Bert\r\nneu\r\n");
// A fixed UTC time, so stored and read-back times compare exactly.
const QDateTime Saved = QDateTime(QDate(2026, 12, 17), QTime(15, 12), Qt::UTC);

// A comments append to a route of the logbook "Testlogbuch"; before defaults to Before and the
// appended text to Appended.
SavedRoute appendSave(const QString &reg, const QString &before = Before, const QString &appended = Appended)
{
    SavedRoute saved;
    saved.kind = SavedRoute::Kind::CommentsAppended;
    saved.savedAt = Saved;
    saved.logbook = QStringLiteral("Testlogbuch");
    saved.reg = reg;
    saved.summitName = QStringLiteral("Falkenturm");
    saved.routeName = QStringLiteral("Südwand");
    saved.pageAddress = QStringLiteral("https://zackenwelt.test/wege/1");
    saved.commentsBefore = before;
    saved.appended = appended;
    return saved;
}

// A new-route save: the before and appended texts are null, and the record itself is kept to
// compare with the row when undoing.
SavedRoute newRouteSave(const NewRouteRecord &route)
{
    SavedRoute saved = appendSave(route.reg, QString(), QString());
    saved.kind = SavedRoute::Kind::NewRoute;
    saved.routeName = route.name;
    saved.newRoute = route;
    return saved;
}

// A history entry built without a file, with its id and logbook set by hand; undone marks it
// undone one minute after Saved.
HistoryEntry entry(qint64 id, const QString &reg, bool undone = false, const QString &logbook = QStringLiteral("Testlogbuch"))
{
    HistoryEntry made = entryOf(appendSave(reg));
    made.id = id;
    made.logbook = logbook;
    if (undone)
        made.undoneAt = Saved.addSecs(60);
    return made;
}

// A remembered page visited minutes after Saved; run 0 stands for a visit outside any run, such as
// a take-over.
SeenPage seen(const QString &logbook, const QString &address, const QString &reg, int minutes, const QString &stamp,
              qint64 run)
{
    SeenPage page;
    page.logbook = logbook;
    page.address = address;
    page.reg = reg;
    page.visitedAt = Saved.addSecs(minutes * 60);
    page.newestStamp = stamp;
    page.run = run;
    return page;
}

// Reduces undo results to their outcomes so a whole run compares in one QCOMPARE.
QList<UndoOutcome> outcomesOf(const QList<UndoResult> &results)
{
    QList<UndoOutcome> outcomes;
    for (const UndoResult &result : results)
        outcomes.append(result.outcome);
    return outcomes;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // The file lies two folders deep below the temporary directory, so each test begins with
    // neither the file nor its folders present.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("Daten/zackenwelt/verlauf.sqlite"));
    }
    void cleanup()
    {
        // Emptying and remaking the temporary directory gives the next test the same fresh start,
        // since m_dir lives as long as the test object.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void appendUndoPutsBackExactlyWhatWasThere_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("undoable");
        QTest::newRow("unchanged") << Before << Before + Appended << true;
        // A null before and an empty before are separate rows: the undo must restore whichever of
        // the two was there.
        QTest::newRow("no value before") << QString() << Appended << true;
        QTest::newRow("the empty text before") << QStringLiteral("") << Appended << true;
        // The before text need not end in a line break; the stored text is still exactly before
        // plus appended.
        QTest::newRow("Tipp without final line break before") << "Notiz" << "Notiz" + Appended << true;
        QTest::newRow("a note appended since") << Before << Before + Appended + "Notiz" << false;
        QTest::newRow("the appended text edited") << Before << Before + "02.01.2006 10:00 Bert\r\nneu!\r\n" << false;
        QTest::newRow("the text before edited") << Before << "01.01.2006 10:00 Anna\r\nALT\r\n" + Appended << false;
        QTest::newRow("the text before shortened") << Before << "alt\r\n" + Appended << false;
        // A stored text equal to before means someone already removed the appended lines, so there
        // is nothing left to undo.
        QTest::newRow("undone by hand already") << Before << Before << false;
        QTest::newRow("appended twice") << Before << Before + Appended + Appended << false;
        QTest::newRow("emptied") << Before << QString() << false;
    }
    void appendUndoPutsBackExactlyWhatWasThere()
    {
        QFETCH(QString, before);
        QFETCH(QString, stored);
        QFETCH(bool, undoable);
        const HistoryEntry made = entryOf(appendSave("SSBI001001", before));
        // Gives the text to write back only when stored is exactly before followed by the appended
        // text; for example, Before + Appended yields Before, while "appended twice" yields
        // nothing.
        const std::optional<QString> back = UndoDecisions::commentsBeforeAppend(made, stored);
        QCOMPARE(back.has_value(), undoable);
        if (back) {
            QCOMPARE(*back, before);
            // Null-ness must survive: a null before comes back null, and an empty text comes back
            // empty.
            QCOMPARE(back->isNull(), before.isNull());
        }
        // An entry of an earlier version did not keep which: blank comments come back as no value.
        HistoryEntry earlier = made;
        // Clearing nullBefore imitates an entry from an earlier history version that did not
        // record null-ness.
        earlier.nullBefore.reset();
        // For such an entry every blank before comes back null; the "the empty text before" row,
        // for instance, gives a null text.
        if (const std::optional<QString> old = UndoDecisions::commentsBeforeAppend(earlier, stored))
            QCOMPARE(old->isNull(), before.isEmpty());
    }

    // What the undo leaves, looked for when an undo's mark in the history was lost.
    void whatTheUndoLeaves_data()
    {
        QTest::addColumn<bool>("newRoute");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("known"); // the entry knows whether blank comments had no value
        QTest::addColumn<bool>("routeThere");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("comments as before") << false << Before << true << true << Before << true;
        QTest::newRow("comments still appended") << false << Before << true << true << QString(Before + Appended) << false;
        QTest::newRow("comments otherwise") << false << Before << true << true << "01.01.2006 10:00 Anna\r\nALT\r\n" << false;
        QTest::newRow("route gone") << false << Before << true << false << QString() << false;
        // When the entry records null-ness, null and empty match only themselves, as the next
        // three rows show.
        QTest::newRow("no value, no value") << false << QString() << true << true << QString() << true;
        QTest::newRow("no value, the empty text") << false << QString() << true << true << QStringLiteral("") << false;
        QTest::newRow("the empty text, no value") << false << QStringLiteral("") << true << true << QString() << false;
        QTest::newRow("the empty text, the empty text") << false << QStringLiteral("") << true << true << QStringLiteral("") << true;
        // An earlier entry cannot tell the two apart, so an empty before matches a null text now.
        QTest::newRow("earlier entry, blank either way") << false << QStringLiteral("") << false << true << QString() << true;
        // For a new route, only the route's absence is what the undo leaves.
        QTest::newRow("new route gone") << true << QString() << true << false << QString() << true;
        QTest::newRow("new route still there") << true << QString() << true << true << QString() << false;
    }
    void whatTheUndoLeaves()
    {
        QFETCH(bool, newRoute);
        QFETCH(QString, before);
        QFETCH(bool, known);
        QFETCH(bool, routeThere);
        QFETCH(QString, stored);
        QFETCH(bool, leaves);
        HistoryEntry made = entryOf(newRoute ? newRouteSave(sampleNewRoute("SSBI001004")) : appendSave("SSBI001004", before));
        if (!known)
            made.nullBefore.reset();
        // nullopt stands for a route that is no longer in the logbook.
        const std::optional<QString> now = routeThere ? std::optional<QString>(stored) : std::nullopt;
        QCOMPARE(UndoDecisions::holdsWhatUndoLeaves(made, now), leaves);
    }

    // Saves whose undo was done in the logbook but whose mark was lost are found undone, newest
    // first, and only while no later save of the route stands that explains the route otherwise.
    void lostMarksAreFoundWithoutGuessing_data()
    {
        QTest::addColumn<QStringList>("saves");    // each "before|appended" of an append to one route, in order
        QTest::addColumn<QString>("comments");     // the route's comments now
        QTest::addColumn<QList<int>>("undone");    // indexes of the saves marked undone already
        QTest::addColumn<QList<int>>("found");     // indexes found undone, newest first
        // Trace: the comments "A" equal the second save's before, so it is found undone; the first
        // save's result "A" still stands, so it is not.
        QTest::newRow("the last undo's mark lost") << QStringList{"|A", "A|B"} << "A" << QList<int>{} << QList<int>{1};
        // With the comments blank, the second save is undone, which leaves "A", the first save's
        // result, so the first is found undone too, newest first.
        QTest::newRow("both undone, both marks lost") << QStringList{"|A", "A|B"} << "" << QList<int>{} << QList<int>{1, 0};
        QTest::newRow("nothing undone") << QStringList{"|A", "A|B"} << "AB" << QList<int>{} << QList<int>{};
        // The first save's "before" equals the route, but the later save stands and rests on
        // another state ("X"): undoing it would not leave this route, so neither counts.
        QTest::newRow("an earlier before behind a save that explains otherwise")
            << QStringList{"|A", "X|B"} << "" << QList<int>{} << QList<int>{};
        // With the comments at "X", the second save's before, only that save is found undone; the
        // first, whose result "A" never led to "X", is not.
        QTest::newRow("an earlier before behind a save that explains otherwise, route as it left")
            << QStringList{"|A", "X|B"} << "X" << QList<int>{} << QList<int>{1};
        // Two identical saves on a blank route: both are found undone, the newer first.
        QTest::newRow("repeated saves of the same text") << QStringList{"|A", "|A"} << "" << QList<int>{} << QList<int>{1, 0};
        // A mark already kept is not reported again; only the older save is found.
        QTest::newRow("the later save's mark kept") << QStringList{"|A", "A|B"} << "" << QList<int>{1} << QList<int>{0};
    }
    void lostMarksAreFoundWithoutGuessing()
    {
        QFETCH(QStringList, saves);
        QFETCH(QString, comments);
        QFETCH(QList<int>, undone);
        QFETCH(QList<int>, found);
        LogbookDouble logbook;
        // Blank comments are no value here, in the logbook and in the entries alike.
        const auto blankAsNull = [](const QString &text) { return text.isEmpty() ? QString() : text; };
        logbook.addRoute("SSBI001004", "Südwand", "SSBI001", blankAsNull(comments));
        History history(m_file);
        QList<qint64> ids;
        for (const QString &save : saves) {
            SavedRoute saved = appendSave("SSBI001004", blankAsNull(save.section(u'|', 0, 0)), save.section(u'|', 1));
            // The saves take the double's location as their logbook, making them saves of the open
            // logbook.
            saved.logbook = logbook.location();
            ids.append(history.record(saved));
        }
        for (const int index : undone)
            history.markUndone(ids[index], Saved);
        // Reconciles the entries against the logbook's current comments and returns only the
        // entries it found undone.
        const QList<UndoResult> results = reconcileUndone(logbook, history, Saved.addSecs(60));
        QList<int> reconciled;
        for (const UndoResult &result : results) {
            // Maps each result back to the index of its save in the order recorded.
            reconciled.append(int(ids.indexOf(result.entry.id)));
            QVERIFY(HistoryTexts::outcome(result).startsWith("bereits rückgängig gemacht"));
        }
        QCOMPARE(reconciled, found);
        // Reconciling only marks the history and never writes to the logbook.
        QCOMPARE(logbook.writes, 0);
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(history.entry(ids[i])->undoneAt.has_value(), found.contains(int(i)) || undone.contains(int(i)));
    }

    void newRouteUndoNeedsTheRowAsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("same");
        // An empty field name changes nothing, so the row equals the save.
        QTest::newRow("unchanged") << "" << "" << true;
        QTest::newRow("grade changed") << "GRD" << "VIIb" << false;
        QTest::newRow("red-point grade added") << "GRDRP" << "VIIIa" << false;
        // The sample leaves this grade unset; an empty text stored there still counts as the same
        // row.
        QTest::newRow("grade without support blank, not none") << "GRDoU" << "" << true;
        QTest::newRow("jump grade changed") << "GRDSprung" << "3" << false;
        QTest::newRow("renamed") << "Weg" << "Westriss" << false;
        QTest::newRow("a note appended") << "Tipp" << sampleNewRoute("SSBI001004").comments + "Notiz" << false;
        QTest::newRow("moved to another summit") << "REG_RGGNr" << "SSBI002" << false;
    }
    void newRouteUndoNeedsTheRowAsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, same);
        const NewRouteRecord saved = sampleNewRoute("SSBI001004");
        NewRouteRecord stored = saved;
        if (field == "GRD")
            stored.grade = value;
        else if (field == "GRDRP")
            stored.redPointGrade = value;
        else if (field == "GRDoU")
            stored.gradeWithoutSupport = value;
        else if (field == "GRDSprung")
            stored.jumpGrade = value;
        else if (field == "Weg")
            stored.name = value;
        else if (field == "Tipp")
            stored.comments = value;
        else if (field == "REG_RGGNr")
            stored.summitKey = value;
        // stillAsStored compares the record as saved with the row in the logbook now.
        QCOMPARE(UndoDecisions::stillAsStored(saved, stored), same);
    }

    void aLaterSaveOfTheRouteComesFirst_data()
    {
        QTest::addColumn<QList<HistoryEntry>>("history");
        // The id of the later save that stands, or 0 when there is none.
        QTest::addColumn<qint64>("resting"); // 0: none
        QTest::newRow("no later save") << QList<HistoryEntry>{entry(1, "A"), entry(2, "B")} << qint64(0);
        QTest::newRow("later save of the route") << QList<HistoryEntry>{entry(1, "A"), entry(2, "A")} << qint64(2);
        // With several later saves, the one with the highest id, 3, is reported.
        QTest::newRow("the newest of several") << QList<HistoryEntry>{entry(3, "A"), entry(1, "A"), entry(2, "A")} << qint64(3);
        QTest::newRow("later save undone") << QList<HistoryEntry>{entry(1, "A"), entry(2, "A", true)} << qint64(0);
        // A save with a lower id, and the entry itself with id 1, do not count as later.
        QTest::newRow("earlier save does not count") << QList<HistoryEntry>{entry(0, "A"), entry(1, "A")} << qint64(0);
        QTest::newRow("same key in another logbook")
            << QList<HistoryEntry>{entry(1, "A"), entry(2, "A", false, "anderes Logbuch")} << qint64(0);
    }
    void aLaterSaveOfTheRouteComesFirst()
    {
        QFETCH(QList<HistoryEntry>, history);
        QFETCH(qint64, resting);
        // The entry asked about is always id 1 on route "A" of the test logbook.
        const std::optional<HistoryEntry> later = UndoDecisions::laterSaveResting(entry(1, "A"), history);
        QCOMPARE(later ? later->id : 0, resting);
    }

    // The history keeps every field of a save and gives the entries back newest first.
    void keepsEverySaveNewestFirst()
    {
        History history(m_file);
        QVERIFY(history.isWritable());
        QVERIFY2(history.notice().isEmpty(), qPrintable(history.notice()));
        NewRouteRecord route = sampleNewRoute("SSBI001004", "Westriss");
        route.redPointGrade = QStringLiteral("VIIIa");
        // record returns the new entry's id; ids grow with each save, as the check on third shows.
        const qint64 first = history.record(newRouteSave(route));
        SavedRoute other = appendSave("SSBI002001");
        other.logbook = QStringLiteral("anderes Logbuch");
        // A save without a page address is stored and comes back empty.
        other.pageAddress = QString(); // a page whose address was not known
        history.record(other);
        const qint64 third = history.record(appendSave("SSBI001004", route.comments, Appended));
        QVERIFY(third > first);

        // Each check opens a new History on the file, so every value has made the round trip
        // through the file.
        const QList<HistoryEntry> mine = History(m_file).entries(QStringLiteral("Testlogbuch"));
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine[0].id, third);
        QCOMPARE(mine[0].kind, SavedRoute::Kind::CommentsAppended);
        QCOMPARE(mine[0].appended, Appended);
        // lengthBefore is the length of the comments before the append, here the sample route's
        // comments.
        QCOMPARE(mine[0].lengthBefore, route.comments.size());
        QCOMPARE(mine[0].savedAt, Saved);
        QCOMPARE(mine[0].pageAddress, QString("https://zackenwelt.test/wege/1"));
        QCOMPARE(mine[1].kind, SavedRoute::Kind::NewRoute);
        QCOMPARE(mine[1].routeName, QString("Westriss"));
        QCOMPARE(mine[1].newRoute.grade, route.grade);
        QCOMPARE(mine[1].newRoute.redPointGrade, route.redPointGrade);
        // A grade that was never set comes back unset, not as an empty text.
        QCOMPARE(mine[1].newRoute.gradeWithoutSupport, std::nullopt);
        QCOMPARE(mine[1].newRoute.comments, route.comments);
        QVERIFY(!mine[1].undoneAt);
        // Without a logbook name, entries lists the saves of all logbooks; the one at index 1 is
        // the other logbook's save.
        QCOMPARE(History(m_file).entries().size(), 3);
        QCOMPARE(History(m_file).entries().at(1).pageAddress, QString());
        QCOMPARE(History(m_file).logbooks(), (QStringList{"Testlogbuch", "anderes Logbuch"}));
        // The list holds the same entries in the same order; one entry is read whole by its id.
        const QList<HistoryEntry> listed = History(m_file).listed(QStringLiteral("Testlogbuch"));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].id, third);
        QCOMPARE(listed[1].routeName, QString("Westriss"));
        QCOMPARE(listed[1].kind, SavedRoute::Kind::NewRoute);
        // entry reads one entry in full by its id, including the new route's grades.
        const std::optional<HistoryEntry> whole = History(m_file).entry(first);
        QVERIFY(whole);
        QCOMPARE(whole->newRoute.redPointGrade, route.redPointGrade);
        // An unknown id gives nullopt.
        QCOMPARE(History(m_file).entry(third + 100), std::nullopt);
    }

    // Several saves undone at once, newest first, each on its own: the later append to a new
    // route is taken back before the route itself.
    void undoesSeveralSavesNewestFirst()
    {
        LogbookDouble logbook;
        // One route already holds its appended comments; the new route is stored and then gets the
        // append recorded below.
        logbook.addRoute("SSBI002001", "Nordkante", "SSBI002", Before + Appended);
        NewRouteRecord route = sampleNewRoute("SSBI001004", "Westriss");
        logbook.storeNewRoute(route);
        logbook.route("SSBI001004")->comments += Appended;
        History history(m_file);
        const qint64 newRoute = history.record(newRouteSave(route));
        history.record(appendSave("SSBI001004", route.comments, Appended));
        history.record(appendSave("SSBI002001"));

        // The route alone cannot go while the append to it stands.
        QList<HistoryEntry> entries = history.entries(QStringLiteral("Testlogbuch"));
        // Entries come newest first, so [2] is the new route; it cannot be undone while the later
        // append to it stands, and laterSavedAt names when that append was saved.
        QList<UndoResult> results = undoSaves(logbook, history, {entries[2]}, Saved.addSecs(3600));
        QCOMPARE(outcomesOf(results), QList<UndoOutcome>{UndoOutcome::LaterSaveFirst});
        QCOMPARE(results[0].laterSavedAt, std::optional<QDateTime>(Saved));
        QVERIFY(logbook.route("SSBI001004"));

        // Given in any order, undone newest first.
        results = undoSaves(logbook, history, {entries[2], entries[0], entries[1]}, Saved.addSecs(3600));
        QCOMPARE(outcomesOf(results), (QList<UndoOutcome>{UndoOutcome::Undone, UndoOutcome::Undone, UndoOutcome::Undone}));
        QCOMPARE(results.last().entry.id, newRoute);
        QVERIFY(!logbook.route("SSBI001004"));
        QCOMPARE(logbook.route("SSBI002001")->comments, Before);
        // With the new route deleted, no route key remains under that summit.
        QCOMPARE(logbook.greatestRouteKey("SSBI001"), std::nullopt);

        // The entries stay, marked with the time of their undo; a second undo does nothing.
        entries = history.entries(QStringLiteral("Testlogbuch"));
        QCOMPARE(entries.size(), 3);
        for (const HistoryEntry &undone : entries)
            QCOMPARE(undone.undoneAt, std::optional<QDateTime>(Saved.addSecs(3600)));
        const int writes = logbook.writes;
        // A second undo of entries already marked gives AlreadyUndone for each, with no logbook
        // write.
        results = undoSaves(logbook, history, entries, Saved.addSecs(7200));
        QCOMPARE(outcomesOf(results), QList<UndoOutcome>(3, UndoOutcome::AlreadyUndone));
        QCOMPARE(logbook.writes, writes);
        // The details of an undone entry name when it was undone.
        QVERIFY(HistoryTexts::details(entries[0]).contains("Rückgängig gemacht am"));
    }

    // Another program changed the route after the save: nothing is undone, and the reason is told.
    void undoRefusedWhenTheRouteChanged_data()
    {
        QTest::addColumn<bool>("newRoute");
        QTest::addColumn<QString>("change");
        QTest::addColumn<UndoOutcome>("outcome");
        QTest::newRow("append, note appended by another program") << false << "note" << UndoOutcome::ChangedSince;
        QTest::newRow("append, route deleted") << false << "delete" << UndoOutcome::RouteGone;
        QTest::newRow("new route, grade changed") << true << "grade" << UndoOutcome::ChangedSince;
        QTest::newRow("new route, note appended") << true << "note" << UndoOutcome::ChangedSince;
        // Gone is what the undo leaves: ours, or the logbook program's delete; told so.
        QTest::newRow("new route, deleted") << true << "delete" << UndoOutcome::FoundUndone;
        QTest::newRow("new route, unchanged") << true << "" << UndoOutcome::Undone;
    }
    void undoRefusedWhenTheRouteChanged()
    {
        QFETCH(bool, newRoute);
        QFETCH(QString, change);
        QFETCH(UndoOutcome, outcome);
        LogbookDouble logbook;
        const NewRouteRecord route = sampleNewRoute("SSBI001004");
        if (newRoute)
            logbook.storeNewRoute(route);
        else
            logbook.addRoute("SSBI001004", "Südwand", "SSBI001", Before + Appended);
        History history(m_file);
        history.record(newRoute ? newRouteSave(route) : appendSave("SSBI001004"));
        // Another program writes between the save and the undo.
        if (change == "note")
            logbook.route("SSBI001004")->comments += "03.01.2006 10:00 Carl\r\nanders\r\n";
        else if (change == "grade")
            logbook.route("SSBI001004")->grade = "VIIb";
        else if (change == "delete")
            logbook.routes.clear();
        // Snapshot of the routes after the other program's change, to show a refused undo leaves
        // them as they are.
        const QList<NewRouteRecord> routesBefore = logbook.routes;

        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), Saved.addSecs(60));
        QCOMPARE(outcomesOf(results), QList<UndoOutcome>{outcome});
        // FoundUndone also marks the entry in the history, like a real undo.
        const bool undone = outcome == UndoOutcome::Undone || outcome == UndoOutcome::FoundUndone;
        QCOMPARE(history.entries().first().undoneAt.has_value(), undone);
        if (outcome == UndoOutcome::FoundUndone) {
            const QString told = HistoryTexts::outcome(results.first());
            QVERIFY2(told.contains("bereits rückgängig gemacht oder im Logbuchprogramm gelöscht"), qPrintable(told));
        }
        if (!undone) {
            QCOMPARE(logbook.routes.size(), routesBefore.size());
            if (!routesBefore.isEmpty())
                QCOMPARE(logbook.routes.first().comments, routesBefore.first().comments);
            const QString told = HistoryTexts::outcome(results.first());
            QVERIFY2(told.contains("nichts geändert"), qPrintable(told));
            // A route changed since the save is told with its own opening words.
            if (outcome == UndoOutcome::ChangedSince)
                QVERIFY2(told.startsWith("inzwischen geändert"), qPrintable(told));
        }
    }

    // Two appends to a route undone in one run, both marks lost: asked again, the undo finds both
    // undone (the newer rests on the older), writes nothing and never says "changed since".
    void anUndoOfSeveralSavesWhoseMarksWereLost()
    {
        LogbookDouble logbook;
        // The route is at Before, the older save's before; the newer save rests on the older's
        // result, so both together leave exactly this.
        logbook.addRoute("SSBI001004", "Südwand", "SSBI001", Before);
        History history(m_file);
        history.record(appendSave("SSBI001004", Before, Appended));
        history.record(appendSave("SSBI001004", Before + Appended, "Notiz\r\n"));
        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), Saved.addSecs(60));
        QCOMPARE(outcomesOf(results), (QList<UndoOutcome>{UndoOutcome::FoundUndone, UndoOutcome::FoundUndone}));
        for (const UndoResult &result : results)
            QVERIFY2(HistoryTexts::outcome(result).startsWith("bereits rückgängig gemacht"), qPrintable(HistoryTexts::outcome(result)));
        // Both are found undone, only marked, and nothing is written to the logbook.
        QCOMPARE(logbook.writes, 0);
        for (const HistoryEntry &entry : history.entries())
            QCOMPARE(entry.undoneAt, std::optional<QDateTime>(Saved.addSecs(60)));
    }

    // A save of another logbook is never undone on the one open.
    void undoOnlyInTheLogbookOfTheSave()
    {
        LogbookDouble logbook;
        logbook.addRoute("SSBI001004", "Südwand", "SSBI001", Before + Appended);
        History history(m_file);
        SavedRoute other = appendSave("SSBI001004");
        other.logbook = QStringLiteral("anderes Logbuch");
        history.record(other);
        // The other logbook's save is refused as OtherLogbook and the open logbook keeps its text.
        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), Saved);
        QCOMPARE(outcomesOf(results), QList<UndoOutcome>{UndoOutcome::OtherLogbook});
        QCOMPARE(logbook.route("SSBI001004")->comments, Before + Appended);
    }

    // A failing logbook leaves the entry standing and tells its message; the next entry still runs.
    void aFailingUndoLeavesTheEntry()
    {
        LogbookDouble logbook;
        logbook.addRoute("SSBI001004", "Südwand", "SSBI001", Before + Appended);
        logbook.addRoute("SSBI001005", "Nordwand", "SSBI001", Before + Appended);
        History history(m_file);
        history.record(appendSave("SSBI001004"));
        history.record(appendSave("SSBI001005"));
        int calls = 0;
        // Only the first write throws; undoing newest first, that is the write for SSBI001005.
        logbook.beforeWrite = [&] {
            if (++calls == 1)
                throw EngineError(QStringLiteral("Das Logbuch ist gesperrt"));
        };
        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), Saved);
        QCOMPARE(outcomesOf(results), (QList<UndoOutcome>{UndoOutcome::Failed, UndoOutcome::Undone}));
        // The failed result is the newest entry, whose route keeps its appended lines.
        QCOMPARE(results[0].entry.reg, QString("SSBI001005"));
        QVERIFY(HistoryTexts::outcome(results[0]).contains("Das Logbuch ist gesperrt"));
        QCOMPARE(logbook.route("SSBI001005")->comments, Before + Appended);
        QCOMPARE(logbook.route("SSBI001004")->comments, Before);
        // The failed entry, the newest one, stays unmarked so it can be undone later.
        QVERIFY(!history.entries().first().undoneAt);
    }

    void missingFileAndFolderAreMade()
    {
        // Thanks to init and cleanup, even the folder does not exist before the constructor runs.
        QVERIFY(!QFileInfo::exists(QFileInfo(m_file).path()));
        History history(m_file);
        QVERIFY(history.isWritable());
        QVERIFY(history.notice().isEmpty());
        QVERIFY(QFileInfo::exists(m_file));
        QVERIFY(history.entries().isEmpty());
    }

    void noPlaceForTheHistory()
    {
        // The data folder's place is taken by a file.
        const QString blocked = m_dir.filePath(QStringLiteral("blockiert"));
        // A plain file takes the place where the history's folder would have to be made.
        writeFile(blocked, "x");
        History history(blocked + QStringLiteral("/verlauf.sqlite"));
        QVERIFY(!history.isAvailable());
        QVERIFY2(history.notice().contains("kann nicht angelegt werden"), qPrintable(history.notice()));
        // record throws a Failure when no history is available, and the failed save leaves no
        // entry behind.
        QVERIFY(!engineErrorOrFailure([&] { history.record(appendSave("SSBI001004")); }).isEmpty());
        QVERIFY(history.entries().isEmpty());
    }

    // A file the user made read-only is read, never written; undo changes nothing then.
    void readOnlyFileIsReadNotWritten()
    {
        LogbookDouble logbook;
        logbook.addRoute("SSBI001004", "Südwand", "SSBI001", Before + Appended);
        History(m_file).record(appendSave("SSBI001004"));
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Snapshot of the file's bytes, to prove that neither record nor the undo writes to it.
        const QByteArray bytes = contentsOf(m_file);

        History history(m_file);
        QVERIFY(history.isAvailable());
        QVERIFY(!history.isWritable());
        QVERIFY2(history.notice().contains("schreibgeschützt"), qPrintable(history.notice()));
        QCOMPARE(history.entries().size(), 1);
        QVERIFY(engineErrorOrFailure([&] { history.record(appendSave("SSBI001004")); }).contains("schreibgeschützt"));
        const QList<UndoResult> results = undoSaves(logbook, history, history.entries(), Saved);
        // The undo fails because its mark cannot be kept, and the logbook keeps its appended text.
        QCOMPARE(outcomesOf(results), QList<UndoOutcome>{UndoOutcome::Failed});
        QCOMPARE(logbook.route("SSBI001004")->comments, Before + Appended);
        QCOMPARE(contentsOf(m_file), bytes);
    }

    // A damaged file or one of a newer version is set aside whole; a new history begins.
    void unusableFileIsSetAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("marker");
        QTest::newRow("no database at all") << "text" << "beschädigt";
        QTest::newRow("cut short") << "truncate" << "beschädigt";
        QTest::newRow("pages overwritten") << "overwrite" << "beschädigt";
        QTest::newRow("a database of another kind") << "foreign" << "beschädigt";
        QTest::newRow("a column missing") << "column" << "beschädigt";
        QTest::newRow("the remembered pages' table missing") << "seen" << "beschädigt";
        QTest::newRow("the table of notes told missing") << "told" << "beschädigt";
        QTest::newRow("newer version") << "newer" << "neuere-Version";
    }
    void unusableFileIsSetAside()
    {
        QFETCH(QString, damage);
        QFETCH(QString, marker);
        {
            History made(m_file);
            // Thirty saves with long appended texts make the file large enough for the cuts and
            // overwrites below to hit stored data.
            for (int i = 0; i < 30; ++i)
                made.record(appendSave(QStringLiteral("SSBI%1").arg(i, 6, 10, QChar(u'0')), Before, Appended.repeated(60)));
        }
        // Changes the file through a separate named connection, closed and removed before History
        // opens it.
        const auto exec = [&](const QStringList &statements) {
            const QString name = QStringLiteral("damage");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(m_file);
                QVERIFY(db.open());
                QSqlQuery query(db);
                for (const QString &statement : statements)
                    QVERIFY2(query.exec(statement), qPrintable(statement));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        QByteArray bytes = contentsOf(m_file);
        if (damage == "text") {
            writeFile(m_file, "Das ist kein Verlauf.\n");
        } else if (damage == "truncate") {
            writeFile(m_file, bytes.left(bytes.size() / 2));
        } else if (damage == "overwrite") {
            // The first 4096 bytes, which hold the SQLite header, are kept; from there on every
            // seventh byte is overwritten, so the file still looks like a database but its pages
            // are damaged.
            for (qsizetype i = 4096; i < bytes.size(); i += 7)
                bytes[i] = char(0xA5);
            writeFile(m_file, bytes);
        } else if (damage == "foreign") {
            exec({"DROP TABLE saves", "CREATE TABLE wege (REG TEXT)"});
        } else if (damage == "column") {
            exec({"ALTER TABLE saves DROP COLUMN page"});
        } else if (damage == "seen") {
            exec({"DROP TABLE seen_pages"});
        } else if (damage == "told") {
            exec({"DROP TABLE told"});
        } else if (damage == "newer") {
            // A user_version above what the code writes marks the file as coming from a newer
            // version.
            exec({"PRAGMA user_version = 5"});
        }
        // The damaged bytes, which the set-aside copy must match exactly.
        const QByteArray damaged = contentsOf(m_file);

        History history(m_file);
        QVERIFY(history.isWritable());
        QVERIFY2(history.notice().contains("beiseitegelegt") && history.notice().contains("neuer Verlauf"),
                 qPrintable(history.notice()));
        QVERIFY(history.entries().isEmpty());
        // The old file is set aside in the same folder under a name carrying the marker; exactly
        // one such file exists, and the notice names it.
        const QStringList aside = QFileInfo(m_file).dir().entryList({QStringLiteral("verlauf.%1-*.sqlite").arg(marker)});
        QCOMPARE(aside.size(), 1);
        QVERIFY(history.notice().contains(aside.first()));
        QCOMPARE(contentsOf(QFileInfo(m_file).dir().filePath(aside.first())), damaged);
        // The new history works, and opens again without a word.
        history.record(appendSave("SSBI001004"));
        // The new history opens again with no notice and with the save recorded above.
        History again(m_file);
        QVERIFY(again.notice().isEmpty());
        QCOMPARE(again.entries().size(), 1);
    }

    // An empty file (a first write cut off before anything) is simply a new history.
    void emptyFileBecomesAHistory()
    {
        // A file of zero bytes in an existing folder.
        QDir().mkpath(QFileInfo(m_file).path());
        writeFile(m_file, QByteArray());
        History history(m_file);
        QVERIFY(history.isWritable());
        QVERIFY(history.notice().isEmpty());
        history.record(appendSave("SSBI001004"));
        QCOMPARE(History(m_file).entries().size(), 1);
    }

    void questionSaysWhatWillHappen()
    {
        HistoryEntry appended = entryOf(appendSave("SSBI001004"));
        appended.id = 2;
        HistoryEntry created = entryOf(newRouteSave(sampleNewRoute("SSBI001005", "Westriss")));
        created.id = 1;
        // The question lists the newest first: the append (id 2) is listed before the new route
        // (id 1), and the two appended lines are counted.
        const QString question = HistoryTexts::undoQuestion({created, appended});
        QVERIFY2(question.startsWith("2 Speicherungen rückgängig machen?"), qPrintable(question));
        QVERIFY2(question.indexOf("die 2 angehängten Zeilen werden aus den Kommentaren entfernt")
                     < question.indexOf("der Weg wird aus dem Logbuch gelöscht"),
                 qPrintable(question));
        // One save gets the singular wording.
        QVERIFY(HistoryTexts::undoQuestion({appended}).startsWith("1 Speicherung rückgängig machen?"));
    }

    // An entry undone already is left out of the question's count and list, and named apart with
    // the time of its undo.
    void questionLeavesOutWhatIsUndoneAlready()
    {
        // The entry marked undone has the highest id but is left out of the count.
        HistoryEntry undone = entry(3, "SSBI001004", true);
        undone.routeName = QStringLiteral("Abendweg");
        const QString question = HistoryTexts::undoQuestion({entry(2, "SSBI001005"), undone, entry(1, "SSBI001006")});
        const QStringList lines = question.split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("2 Speicherungen rückgängig machen? Die neueste zuerst, jede für sich:"));
        const qsizetype apart = lines.indexOf(QStringLiteral("Ausgelassen, weil schon rückgängig gemacht:"));
        // The set-aside heading comes after the first line and the two entries still to undo.
        QVERIFY2(apart > 2, qPrintable(question));
        QVERIFY2(lines.at(1).contains("(SSBI001005)") && lines.at(2).contains("(SSBI001006)"), qPrintable(question));
        QCOMPARE(lines.at(apart + 1), QStringLiteral("• %1, Falkenturm – Abendweg (SSBI001004): rückgängig gemacht am %2.")
                                          .arg(HistoryTexts::time(Saved), HistoryTexts::time(Saved.addSecs(60))));
        // The undone route's key appears only once, in the set-aside part.
        QCOMPARE(question.count("SSBI001004"), 1);
        QVERIFY(!HistoryTexts::undoQuestion({entry(2, "SSBI001005")}).contains("Ausgelassen"));
    }

    // Pages are kept once per logbook and address; a later match updates them, a gone page keeps
    // its route, and nothing of one logbook shows in another.
    void remembersRoutePagesPerLogbook()
    {
        {
            History history(m_file);
            history.rememberPage(seen("Heft A", "https://zackenwelt.test/wege/1", "SSBI001004", 1, "01.02.2022 10:00", 0));
            history.rememberPage(seen("Heft A", "https://zackenwelt.test/wege/2", "SSBI001005", 2, "", 0));
            // The same address in another logbook is a separate page.
            history.rememberPage(seen("Heft B", "https://zackenwelt.test/wege/1", "SSRA003001", 3, "", 0));
            // The same page with its umlaut written out and escaped.
            history.rememberPage(seen("Heft B", "https://zackenwelt.test/wege/Südriss", "SSRA003002", 3, "", 0));
            // The umlaut typed out and its percent-encoded form are one address, so Heft B ends up
            // with two pages, not three.
            history.rememberPage(seen("Heft B", "https://zackenwelt.test/wege/S%C3%BCdriss", "SSRA003002", 4, "", 0));
            // Seen again by a run (its stamp kept when the visit read none), and once more by a
            // take-over (its run kept).
            history.rememberPage(seen("Heft A", "https://zackenwelt.test/wege/1#kommentare", "SSBI001004", 4, "", 7));
            // A later match with run 0 updates the key, stamp and visit time but keeps run 7.
            history.rememberPage(seen("Heft A", "https://zackenwelt.test/wege/1", "SSBI001006", 5, "03.04.2023 11:00", 0));
            // Gone; a page not remembered is not made by marking it.
            SeenPage gone = seen("Heft A", "https://zackenwelt.test/wege/2", QString(), 6, QString(), 7);
            gone.state = SeenPage::State::Gone;
            // Marking keeps the remembered key even though the mark carries none; marking an
            // unknown address adds nothing.
            history.markPage(gone);
            gone.address = QStringLiteral("https://zackenwelt.test/wege/9");
            history.markPage(gone);
        }
        const History history(m_file);
        const QList<SeenPage> pages = history.seenPages(QStringLiteral("Heft A"));
        QStringList addresses;
        for (const SeenPage &page : pages)
            addresses << page.address;
        QCOMPARE(addresses.join(u' '), QString("https://zackenwelt.test/wege/1 https://zackenwelt.test/wege/2"));
        QCOMPARE(pages[0].reg, QString("SSBI001006"));
        QCOMPARE(pages[0].newestStamp, QString("03.04.2023 11:00"));
        QCOMPARE(pages[0].visitedAt, Saved.addSecs(5 * 60));
        QCOMPARE(pages[0].run, qint64(7));
        QCOMPARE(pages[0].state, SeenPage::State::Ok);
        QCOMPARE(pages[1].reg, QString("SSBI001005"));
        QCOMPARE(pages[1].state, SeenPage::State::Gone);
        QCOMPARE(pages[1].run, qint64(7));
        QCOMPARE(history.seenPages(QStringLiteral("Heft B")).size(), 2);
        QVERIFY(history.seenPages(QStringLiteral("Heft C")).isEmpty());
    }

    // A history of an earlier version keeps its saves (and remembered pages) and gains what it
    // lacks; read-only, it is read as it is and remembers nothing.
    void aHistoryOfAnEarlierVersionIsBroughtUpToDate_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("writable");
        QTest::newRow("first version") << 1 << true;
        QTest::newRow("first version, read-only") << 1 << false;
        QTest::newRow("second version") << 2 << true;
        QTest::newRow("second version, read-only") << 2 << false;
        QTest::newRow("third version") << 3 << true;
        QTest::newRow("third version, read-only") << 3 << false;
    }
    void aHistoryOfAnEarlierVersionIsBroughtUpToDate()
    {
        QFETCH(int, version);
        QFETCH(bool, writable);
        // A history of the current layout is written first, then stripped below to imitate an
        // earlier version.
        History(m_file).record(appendSave("SSBI001004"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
            db.setDatabaseName(m_file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // null_before is absent in all three earlier versions, told is missing below version
            // 3, and seen_pages below version 2.
            QVERIFY(query.exec("ALTER TABLE saves DROP COLUMN null_before"));
            if (version < 3)
                QVERIFY(query.exec("DROP TABLE told"));
            if (version < 2)
                QVERIFY(query.exec("DROP TABLE seen_pages"));
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));
        if (!writable)
            QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

        History history(m_file);
        QVERIFY(history.isAvailable());
        QCOMPARE(history.isWritable(), writable);
        QCOMPARE(history.entries().size(), 1);
        // An entry of an earlier version does not know whether blank comments before had no value.
        QCOMPARE(history.entries().first().nullBefore, std::nullopt);
        // lengthBefore is still read from an earlier row.
        QCOMPARE(history.entry(history.entries().first().id)->lengthBefore, Before.size());
        QVERIFY(history.seenPages(QStringLiteral("Heft A")).isEmpty());
        const SeenPage page = seen("Heft A", "https://zackenwelt.test/wege/1", "SSBI001004", 1, "", 0);
        // A missing told table reads as nothing told, even before any upgrade.
        QVERIFY(!history.hasTold(QStringLiteral("Heft A"), History::Note::UnseenRoutes));
        if (writable) {
            // A writable file is upgraded quietly, with no notice.
            QVERIFY(history.notice().isEmpty());
            history.rememberPage(page);
            history.markTold(QStringLiteral("Heft A"), History::Note::UnseenRoutes, Saved);
            QCOMPARE(History(m_file).seenPages(QStringLiteral("Heft A")).size(), 1);
            QCOMPARE(History(m_file).entries().size(), 1);
            QVERIFY(History(m_file).hasTold(QStringLiteral("Heft A"), History::Note::UnseenRoutes));
            // A new entry keeps whether the comments before had no value.
            history.record(appendSave("SSBI001005", QString()));
            history.record(appendSave("SSBI001006", QStringLiteral("")));
            const QList<HistoryEntry> entries = History(m_file).entries();
            // Newest first: index 0 is the save with the empty text, so false, and index 1 is the
            // save with no value, so true.
            QCOMPARE(entries[0].nullBefore, std::optional<bool>(false));
            QCOMPARE(entries[1].nullBefore, std::optional<bool>(true));
            QVERIFY(!History(m_file).hasTold(QStringLiteral("Heft B"), History::Note::UnseenRoutes));
        } else {
            // Read-only, the older file cannot gain tables, so remembering a page and marking a
            // note both throw.
            QVERIFY(!engineErrorOrFailure([&] { history.rememberPage(page); }).isEmpty());
            QVERIFY(!engineErrorOrFailure([&] { history.markTold(QStringLiteral("Heft A"), History::Note::UnseenRoutes, Saved); }).isEmpty());
        }
    }

    void visitingOrder_data()
    {
        // Each page: its path on the site (or a whole address), run, minutes of its last visit, state
        // (o ok, g gone, m moved).
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("order");
        // Every page is in run 0, so the order is by last visit alone: b at 10, c at 20, a at 30.
        QTest::newRow("never run: the longest unvisited first")
            << QStringList{"a 0 30 o", "b 0 10 o", "c 0 20 o"} << "bca";
        // Run 3 reached a and b; c and d, last visited by run 2, come first by visit time, then a
        // and b.
        QTest::newRow("a cancelled run goes on with the pages it did not reach")
            << QStringList{"a 3 50 o", "b 3 51 o", "c 2 10 o", "d 2 11 o"} << "cdab";
        // b, seen outside a run, is not part of run 3 and so comes before a and c.
        QTest::newRow("pages seen since by a take-over come before the last run's")
            << QStringList{"a 3 50 o", "b 0 60 o", "c 3 51 o"} << "bac";
        QTest::newRow("a completed run starts again at its oldest visit")
            << QStringList{"a 4 52 o", "b 4 50 o", "c 4 51 o"} << "bca";
        // Gone and moved pages drop out of the order entirely.
        QTest::newRow("gone and moved pages are not visited")
            << QStringList{"a 1 10 g", "b 1 11 o", "c 0 12 m", "d 0 13 o"} << "db";
        // Only web addresses are visited; the file and javascript addresses drop out.
        QTest::newRow("no web pages") << QStringList{"file:///tmp/a 0 10 o", "b 0 11 o", "javascript:alert(1) 0 12 o"} << "b";
        QTest::newRow("nothing remembered") << QStringList{} << "";
    }
    void visitingOrder()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, order);
        QList<SeenPage> remembered;
        for (const QString &text : std::as_const(pages)) {
            const QStringList parts = text.split(u' ');
            // A bare path becomes an address on the test site; the path's first letter later names
            // the page in the order string.
            const QString address = parts[0].contains(u':') ? parts[0] : "https://zackenwelt.test/" + parts[0];
            SeenPage page = seen("Heft A", address, "SSBI001004", parts[2].toInt(), "", parts[1].toLongLong());
            page.state = parts[3] == "g" ? SeenPage::State::Gone
                       : parts[3] == "m" ? SeenPage::State::Moved
                                         : SeenPage::State::Ok;
            remembered.append(page);
        }
        QString visited;
        for (const SeenPage &page : SeenPages::visitingOrder(remembered))
            visited += QUrl(page.address).path().mid(1);
        QCOMPARE(visited, order);
    }

    void whatAVisitTellsOfThePage_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("reg");
        // -1: nothing remembered.
        QTest::addColumn<int>("state");
        QTest::newRow("new comments") << int(BatchOutcome::NewComments) << 0 << "SSBI001004" << int(SeenPage::State::Ok);
        QTest::newRow("nothing new") << int(BatchOutcome::NothingNew) << 0 << "SSBI001004" << int(SeenPage::State::Ok);
        // Only 404 and 410 mark the page gone; other failures remember nothing.
        QTest::newRow("404") << int(BatchOutcome::NotLoaded) << 404 << "" << int(SeenPage::State::Gone);
        QTest::newRow("410") << int(BatchOutcome::NotLoaded) << 410 << "" << int(SeenPage::State::Gone);
        QTest::newRow("500 may pass") << int(BatchOutcome::NotLoaded) << 500 << "" << -1;
        QTest::newRow("no answer") << int(BatchOutcome::NotLoaded) << 0 << "" << -1;
        QTest::newRow("candidates not chosen") << int(BatchOutcome::Candidates) << 0 << "" << -1;
        QTest::newRow("new route") << int(BatchOutcome::NewRoute) << 0 << "" << -1;
        QTest::newRow("summit not found") << int(BatchOutcome::SummitNotFound) << 0 << "" << -1;
        QTest::newRow("failed") << int(BatchOutcome::Failed) << 0 << "SSBI001004" << -1;
    }
    void whatAVisitTellsOfThePage()
    {
        QFETCH(int, outcome);
        QFETCH(int, httpStatus);
        QFETCH(QString, reg);
        QFETCH(int, state);
        BatchPage page;
        page.url = QUrl(QStringLiteral("https://zackenwelt.test/wege/Südwand"));
        page.outcome = BatchOutcome(outcome);
        page.httpStatus = httpStatus;
        page.reg = reg;
        // Two comments with stamps; the page's newest stamp is the July one.
        page.commentLines = QStringList{"03.07.2022 12:00 Carl", "neu", "02.06.2022 09:05 Bert", "alt"};
        // The visit belongs to logbook "Heft A", at time Saved, in run 5; at most one page is told
        // for it.
        const QList<SeenPage> told = SeenPages::fromVisit(page, QStringLiteral("Heft A"), Saved, 5);
        QVERIFY(told.size() <= 1);
        const std::optional<SeenPage> seenPage = told.isEmpty() ? std::nullopt : std::optional<SeenPage>(told.first());
        QCOMPARE(seenPage ? int(seenPage->state) : -1, state);
        if (!seenPage)
            return;
        // The address is kept percent-encoded, matching how the umlaut forms collapse when
        // remembered.
        QCOMPARE(seenPage->address, QString("https://zackenwelt.test/wege/S%C3%BCdwand"));
        QCOMPARE(seenPage->run, qint64(5));
        // A gone page carries no stamp.
        QCOMPARE(seenPage->newestStamp, QString(seenPage->state == SeenPage::State::Ok ? "03.07.2022 12:00" : ""));
    }

    // A page the site redirected is marked moved and not visited again; the page it led to within
    // the site is remembered in its place when it matched a route, one redirected to another site
    // is not.
    void aRedirectMovesThePage_data()
    {
        QTest::addColumn<QString>("redirect"); // "site": within the site, "away": to another site
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("remembered"); // path:state of the pages afterwards
        QTest::newRow("within the site, matched")
            << "site" << int(BatchOutcome::NewComments) << "/wege/alt:moved /wege/neu:ok";
        QTest::newRow("within the site, no route page") << "site" << int(BatchOutcome::NotARoutePage) << "/wege/alt:moved";
        QTest::newRow("within the site, another summit") << "site" << int(BatchOutcome::SummitNotFound) << "/wege/alt:moved";
        QTest::newRow("to another site") << "away" << int(BatchOutcome::NotLoaded) << "/wege/alt:moved";
    }
    void aRedirectMovesThePage()
    {
        QFETCH(QString, redirect);
        QFETCH(int, outcome);
        QFETCH(QString, remembered);
        const QUrl old(QStringLiteral("https://zackenwelt.test/wege/alt"));
        History history(m_file);
        history.rememberPage(seen("Heft A", old.toString(), "SSBI001004", 1, "01.02.2022 10:00", 1));

        BatchPage page;
        page.outcome = BatchOutcome(outcome);
        if (redirect == QLatin1String("site")) {
            page.url = QUrl(QStringLiteral("https://zackenwelt.test/wege/neu"));
            page.movedFrom = old;
            page.reg = QStringLiteral("SSBI001004");
            page.commentLines = QStringList{"03.07.2022 12:00 Carl", "neu"};
        } else {
            page = redirectedOffSite(old, QUrl(QStringLiteral("https://anderswo.test/wege/neu")));
        }
        // The visit's pages are remembered together; rememberVisit writes them in one go, as the
        // next test shows.
        history.rememberVisit(SeenPages::fromVisit(page, QStringLiteral("Heft A"), Saved, 2));

        QStringList found;
        for (const SeenPage &seenPage : history.seenPages(QStringLiteral("Heft A"))) {
            const QString state = seenPage.state == SeenPage::State::Ok ? "ok" : seenPage.state == SeenPage::State::Moved ? "moved" : "gone";
            found << QUrl(seenPage.address).path() + ":" + state;
            // The page reached by a redirect takes over the old page's route key, and both carry
            // run 2.
            QCOMPARE(seenPage.reg, QString("SSBI001004"));
            QCOMPARE(seenPage.run, qint64(2));
        }
        QCOMPARE(found.join(u' '), remembered);
        // The moved page is not visited again, so the order holds one page fewer than were
        // remembered.
        QVERIFY(SeenPages::visitingOrder(history.seenPages(QStringLiteral("Heft A"))).size() == found.size() - 1);
    }

    // A redirect's two changes (the old address moved, the new one remembered) are written together:
    // when the second is refused, the first is not kept either.
    void aVisitIsRememberedWholeOrNotAtAll()
    {
        const QUrl old(QStringLiteral("https://zackenwelt.test/wege/alt"));
        History(m_file).rememberPage(seen("Heft A", old.toString(), "SSBI001004", 1, "01.02.2022 10:00", 1));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
            db.setDatabaseName(m_file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // A trigger that refuses the insert of the new address imitates a write that fails
            // halfway through the visit.
            QVERIFY(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON seen_pages WHEN NEW.page LIKE '%/neu'"
                               " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuse"));

        BatchPage page;
        page.outcome = BatchOutcome::NothingNew;
        page.url = QUrl(QStringLiteral("https://zackenwelt.test/wege/neu"));
        page.movedFrom = old;
        page.reg = QStringLiteral("SSBI001004");
        History history(m_file);
        // The whole visit fails with the trigger's message.
        const QString failure =
            engineErrorOrFailure([&] { history.rememberVisit(SeenPages::fromVisit(page, QStringLiteral("Heft A"), Saved, 2)); });
        QVERIFY2(failure.contains("disk full"), qPrintable(failure));
        const QList<SeenPage> pages = History(m_file).seenPages(QStringLiteral("Heft A"));
        QCOMPARE(pages.size(), 1);
        // The old page is still Ok with run 1, so its moved mark was not kept either.
        QCOMPARE(pages.first().state, SeenPage::State::Ok);
        QCOMPARE(pages.first().run, qint64(1));
    }

private:
    // Returns the message of a thrown Failure, or an empty text when the call succeeds; other
    // exceptions pass through.
    static QString engineErrorOrFailure(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const Failure &failure) {
            return failure.message();
        }
        return QString();
    }

    // One temporary directory serves every test, and cleanup empties it between tests.
    QTemporaryDir m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
