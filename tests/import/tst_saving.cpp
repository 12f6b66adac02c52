/*
 * Tests for saving an imported page's comments into the logbook. Each test starts from a fresh
 * WorkflowFixture with a logbook double holding the summit Falkenturm under key SSR0001, plus
 * doubles for the displays and the grade dialog. A test starts an ImportWorkflow, sets a page,
 * takes it over, calls save through runGuarded, and then reads back the stored rows, the messages,
 * the save button's state and what the save listener was told. Together the tests pin down that
 * save works from what the take-over read and matched, not from what the displays show later. They
 * also cover how a new route's key is allocated: the summit key plus a three-digit number, capped
 * at 999, with a retry when the key is taken meanwhile.
 */
#include "WorkflowFixture.h"

#include "LogbookDouble.h"

#include "import/FailureGuard.h"
#include "import/RouteKeys.h"

#include <QtTest>

namespace {

// Key shared by the tests below: the summit key SSR0001 followed by route number 001, which is
// also the key a new route gets on a summit with no routes yet (see allocatesTheNextRouteKey).
const QString Route = QStringLiteral("SSR0001001");

} // namespace

// Qt Test case; because init and cleanup wrap every test function and every data row, logbook
// rows, messages and listener callbacks never carry over from one run to the next.
class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and data row; the page summit line "Falkenturm, Rathener
    // Gebiet" used throughout is matched against the summit registered here.
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        fx->logbook.addSummit("Falkenturm", "SSR0001", "SSRA");
    }
    // Destroys the fixture so the next init starts from an empty logbook double.
    void cleanup() { fx.reset(); }

    // Known route: the page's comments are compared, then saved, then compared again.
    void appendsOnlyWhatTheComparisonFoundNew_data()
    {
        // Each row gives the route's stored comments before the save (tipp) and the full text
        // expected after it (stored).
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<QString>("stored");
        // Entries are a stamp line (date, time, name) followed by body lines, each ended by CRLF;
        // old is the entry the page shares with the logbook, added is the one only the page has.
        const QString old = "01.01.2006 10:00 Anna\r\nalt\r\n";
        const QString added = "02.01.2006 10:00 Bert\r\nneu\r\nzweite Zeile\r\n";
        QTest::newRow("Tipp ends with a line break") << old << old + added;
        // The stored text lacks its final CRLF, so the save puts one back before the appended
        // entry: old.chopped(2) becomes old + added.
        QTest::newRow("Tipp without final line break") << old.chopped(2) << old + added;
        // A final lone LF already ends the line, so it is kept as is and nothing is inserted
        // before the new entry.
        QTest::newRow("Tipp ends with a lone LF") << old.chopped(2) + "\n" << old.chopped(2) + "\n" + added;
        // A stored text with no stamp gives the comparison nothing to anchor on, so every page
        // line is appended after "Notiz", starting on a new line.
        QTest::newRow("Tipp without stamp takes the whole page")
            << "Notiz" << "Notiz\r\n01.01.2006 10:00 Anna\r\nalt\r\n" + added;
        // An empty stored text gets exactly the page's lines, with no leading line break.
        QTest::newRow("empty Tipp takes exactly the page") << "" << "01.01.2006 10:00 Anna\r\nalt\r\n" + added;
    }
    // After saving, the same page is taken over again; if the first save had appended too little
    // or too much, the second comparison would report a number other than zero.
    void appendsOnlyWhatTheComparisonFoundNew()
    {
        QFETCH(QString, tipp);
        QFETCH(QString, stored);
        // Registers the route under Route on summit SSR0001, with tipp as its stored comments.
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", tipp);
        fx->start();
        // The name part of the title matches the stored route name, so the take-over matches the
        // page to Route.
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu", "zweite Zeile"});
        fx->workflow->takeOver();
        // The comparison found a new entry, which enables saving.
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        // What the user types into the list of new entries is not stored.
        fx->displays.newComments().appendLine("getippt");

        // Every save in this file goes through runGuarded with the displays; failures are then
        // read from displays.messages.
        runGuarded(fx->displays, [&] { fx->workflow->save(fx->grades); });

        QCOMPARE(fx->logbook.tipp(Route), stored);
        // A save of a known route disables saving and never opens the grade dialog; grades.shown
        // stays 0.
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
        QCOMPARE(fx->grades.shown, 0);

        // Clears messages so the check below sees only the second take-over's output.
        fx->displays.messages.clear();
        fx->workflow->takeOver();
        QCOMPARE(fx->displays.messageTexts().size(), 1);
        // The message is built from parts joined by a bare CR, with the count of new entries last.
        QVERIFY(fx->displays.messageTexts().first().endsWith("\r0 neue Eintragungen gefunden"));
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
    }

    // A save stores what the take-over read and matched: what the displays show meanwhile (text
    // the user typed into them) is neither compared nor stored.
    void saveStoresWhatTheTakeOverRead_data()
    {
        // Run once for a route that is already stored and once for a route the save must create.
        QTest::addColumn<bool>("knownRoute");
        QTest::newRow("appended to a known route") << true;
        QTest::newRow("stored as a new route") << false;
    }
    void saveStoresWhatTheTakeOverRead()
    {
        QFETCH(bool, knownRoute);
        // Only the known-route row stores a route; in the other row the summit has no routes, so
        // Westriss is given SSR0001001, which equals Route, and the checks below can read it under
        // that key.
        if (knownRoute)
            fx->logbook.addRoute(Route, "Südwand", "SSR0001", "01.01.2006 10:00 Anna\r\nalt\r\n");
        ImportWorkflow &workflow = fx->start();
        fx->setPage(knownRoute ? "Südwand [VIIa]" : "Westriss [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu"});
        fx->takeOver();
        // After take-over, routeKey is the matched route's key, or empty for an unmatched page
        // until a save allocates one.
        QCOMPARE(workflow.routeKey(), knownRoute ? Route : QString());
        // Every display is overwritten with text that differs from the page, including a stamp
        // from 2030 that would be newer than anything stored; if the save read the displays, the
        // stored name or comments would change.
        fx->displays.routeName().setText("Getippter Weg");
        fx->displays.pageComments().setText("01.01.2030 10:00 Fremd\r\ngetippt\r\n");
        fx->displays.storedComments().setText("01.01.2030 10:00 Fremd\r\n");
        fx->displays.newComments().appendLine("getippt");
        // Answers the grade dialog in the new-route row; the known-route row never opens it.
        fx->grades.grd = "VIIa";

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        // No message at all: the typed 2030 stamp did not trigger a staleness or failure report.
        QVERIFY(fx->displays.messages.isEmpty());
        if (knownRoute) {
            QCOMPARE(fx->logbook.tipp(Route), QString("01.01.2006 10:00 Anna\r\nalt\r\n02.01.2006 10:00 Bert\r\nneu\r\n"));
        } else {
            // The new route is named after the page title, not the typed "Getippter Weg".
            QCOMPARE(fx->logbook.route(Route).value("Weg").toString(), QString("Westriss"));
            QCOMPARE(fx->logbook.tipp(Route), QString("01.01.2006 10:00 Anna\r\nalt\r\n02.01.2006 10:00 Bert\r\nneu\r\n"));
        }
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
    }

    // The history hears of a save after its commit, with what undo needs; when it cannot write,
    // the save stands and the user is told that it cannot be undone.
    void saveTellsTheListenerAfterItsCommit_data()
    {
        // All four combinations of known or new route and a history listener that succeeds or
        // throws.
        QTest::addColumn<bool>("knownRoute");
        QTest::addColumn<bool>("listenerFails");
        QTest::newRow("appended") << true << false;
        QTest::newRow("new route") << false << false;
        QTest::newRow("appended, history fails") << true << true;
        QTest::newRow("new route, history fails") << false << true;
    }
    void saveTellsTheListenerAfterItsCommit()
    {
        QFETCH(bool, knownRoute);
        QFETCH(bool, listenerFails);
        const QString before = "01.01.2006 10:00 Anna\r\nalt\r\n";
        if (knownRoute)
            fx->logbook.addRoute(Route, "Südwand", "SSR0001", before);
        ImportWorkflow &workflow = fx->start();
        // The listener records each SavedRoute and reads the logbook at the moment it is called; a
        // throw stands for a history that cannot write.
        QList<SavedRoute> told;
        QString storedWhenTold;
        workflow.setSaveListener([&](const SavedRoute &saved) {
            told.append(saved);
            // If the listener ran before the commit, this read would still return the old text and
            // the comparison with after would fail.
            storedWhenTold = fx->logbook.tipp(Route);
            if (listenerFails)
                throw Failure("Datenträger voll");
        });
        fx->setPage(knownRoute ? "Südwand [VIIa]" : "Westriss [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu"});
        fx->takeOver();
        fx->grades.grd = "VIIa";
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        const QString after = "01.01.2006 10:00 Anna\r\nalt\r\n02.01.2006 10:00 Bert\r\nneu\r\n";
        // The stored text is the same whether or not the listener threw, so the listener's failure
        // does not undo the save.
        QCOMPARE(fx->logbook.tipp(Route), after);
        QCOMPARE(told.size(), 1);
        QCOMPARE(storedWhenTold, after);
        const SavedRoute &saved = told.first();
        QCOMPARE(saved.reg, Route);
        QCOMPARE(saved.summitName, QString("Falkenturm"));
        QCOMPARE(saved.routeName, QString(knownRoute ? "Südwand" : "Westriss"));
        QCOMPARE(saved.pageAddress, fx->page.pageAddress);
        QCOMPARE(saved.logbook, fx->store->location());
        // savedAt must lie within 600 seconds either way of the current UTC time, which keeps the
        // check free of clock precision.
        QVERIFY(qAbs(saved.savedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        if (knownRoute) {
            QCOMPARE(saved.kind, SavedRoute::Kind::CommentsAppended);
            // commentsBefore is the text before the save, so an undo can restore it; appended is
            // exactly the suffix the save added.
            QCOMPARE(saved.commentsBefore, before);
            QCOMPARE(saved.commentsBefore + saved.appended, after);
        } else {
            // A new route is reported with its whole record (key, name, grade and comments), which
            // is what an undo needs to remove it.
            QCOMPARE(saved.kind, SavedRoute::Kind::NewRoute);
            QCOMPARE(saved.newRoute.reg, Route);
            QCOMPARE(saved.newRoute.name, QString("Westriss"));
            QCOMPARE(saved.newRoute.grade, QString("VIIa"));
            QCOMPARE(saved.newRoute.comments, after);
        }
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
        const QStringList messages = fx->displays.messageTexts();
        // A failing listener yields exactly one message, which quotes the failure and says the
        // save cannot be undone in the window "Verlauf".
        if (listenerFails) {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().contains("Datenträger voll") && messages.first().contains("nicht im Fenster „Verlauf“ rückgängig"),
                     qPrintable(messages.first()));
        } else {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        }
    }

    // The history names the route a save wrote to as the logbook names it, with its key, however
    // the page was matched to it; the summit as the window shows it; the page's address as it is.
    void saveNamesTheRouteWritten_data()
    {
        QTest::addColumn<QString>("title");
        // An empty candidate means the page matched a route by itself; otherwise the named entry
        // is picked from the candidate list.
        QTest::addColumn<QString>("candidate"); // empty: matched without a choice
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reg");
        // "Direkter Zinnenkamin" matches neither stored name, so the user picks a candidate;
        // picking Abendweg yields Route.
        QTest::newRow("candidate chosen") << "Direkter Zinnenkamin [VIIa]" << "Abendweg" << "Abendweg" << Route;
        QTest::newRow("another candidate chosen") << "Direkter Zinnenkamin [VIIa]" << "Südwand" << "Südwand" << "SSR0001002";
        // "ue" spelled out still matches "Südwand", and the listener gets the logbook's spelling
        // with the umlaut.
        QTest::newRow("umlauts spelled out") << "Suedwand [VIIa]" << "" << "Südwand" << "SSR0001002";
        // Matching ignores case; the listener gets "Abendweg" as stored, not the upper-case title.
        QTest::newRow("name in other case") << "ABENDWEG [VIIa]" << "" << "Abendweg" << Route;
    }
    void saveNamesTheRouteWritten()
    {
        QFETCH(QString, title);
        QFETCH(QString, candidate);
        QFETCH(QString, route);
        QFETCH(QString, reg);
        // Two routes on the same summit with the same stored comments, under keys 001 and 002.
        fx->logbook.addRoute(Route, "Abendweg", "SSR0001", "01.01.2006 10:00 Anna\r\nalt\r\n");
        fx->logbook.addRoute("SSR0001002", "Südwand", "SSR0001", "01.01.2006 10:00 Anna\r\nalt\r\n");
        ImportWorkflow &workflow = fx->start();
        QList<SavedRoute> told;
        workflow.setSaveListener([&](const SavedRoute &saved) { told.append(saved); });
        fx->setPage(title, "Falkenturm, Rathener Gebiet", {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu"});
        fx->takeOver();
        if (!candidate.isEmpty()) {
            // The candidate is selected in the list display by its index, and the selection is
            // handed to pickCandidate.
            RouteListDouble &list = fx->displays.candidates();
            workflow.pickCandidate(list.select(list.indexOf(candidate)));
        }
        QCOMPARE(workflow.routeKey(), reg);
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().reg, reg);
        QCOMPARE(told.first().routeName, route);
        // The summit name is taken as the summit display shows it, "Falkenturm", not as the page's
        // full line "Falkenturm, Rathener Gebiet".
        QCOMPARE(told.first().summitName, fx->displays.summit().text());
        QCOMPARE(told.first().summitName, QStringLiteral("Falkenturm"));
        QCOMPARE(told.first().pageAddress, fx->page.pageAddress);
        // The new entry went to the chosen or matched route, the one under reg.
        QVERIFY(fx->logbook.tipp(reg).endsWith("02.01.2006 10:00 Bert\r\nneu\r\n"));
    }

    // A save that appends nothing (everything stored meanwhile) is no entry of the history.
    void saveThatStoresNothingTellsNothing()
    {
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", "01.01.2006 10:00 Anna\r\nalt\r\n");
        ImportWorkflow &workflow = fx->start();
        int told = 0;
        workflow.setSaveListener([&](const SavedRoute &) { ++told; });
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu"});
        fx->takeOver();
        // Another store handle writes Bert's entry behind the workflow's back, the way another
        // program would, so nothing the take-over found is still new at save time.
        fx->logbook.open()->appendComments(Route, [](const QString &) { return QStringLiteral("02.01.2006 10:00 Bert\r\nneu\r\n"); });
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        // The listener is not called when nothing was appended.
        QCOMPARE(told, 0);
    }

    // A second take-over whose summit is not in the logbook leaves saving enabled, yet the save
    // must write nothing and report nothing.
    void missingSummitWritesNothing()
    {
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", "x");
        ImportWorkflow &workflow = fx->start();
        // A comparison that found something leaves the button enabled; the next page's summit is
        // not in the logbook, which leaves it so.
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", {"01.01.2006 10:00 Anna"});
        fx->takeOver();
        fx->setPage("Südwand [VIIa]", "Nirgendwo, Rathener Gebiet", {"01.01.2006 10:00 Anna"});
        fx->takeOver();
        // matchOutcome exposes the second take-over's result: the summit "Nirgendwo" was not
        // found.
        QCOMPARE(matchOutcome(workflow), SummitMissing);
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QVERIFY(fx->displays.messages.isEmpty());
        // The first route's stored text "x" is untouched, even though its earlier comparison had
        // found new entries.
        QCOMPARE(fx->logbook.tipp(Route), QString("x"));
        // Saving stays enabled because nothing was stored.
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
    }

    void allocatesTheNextRouteKey_data()
    {
        // Each row lists the route keys stored beforehand and the key NextRouteKey must give for
        // summit SSR0001.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("next");
        // A summit without routes starts at 001.
        QTest::newRow("no routes") << QStringList{} << "SSR0001001";
        // The next key is the highest number plus one: 005 gives 006, and the gaps 003 and 004
        // stay unused.
        QTest::newRow("gaps are not reused") << QStringList{"SSR0001001", "SSR0001002", "SSR0001005"} << "SSR0001006";
        // 999 is still a valid key; routeLimitStoresNothing covers the summit that already holds
        // it.
        QTest::newRow("998 gives 999") << QStringList{"SSR0001998"} << "SSR0001999";
        // Keys of other summits, including the lower-case ssr0001900, are ignored, so only
        // SSR0001003 counts and the result is 004.
        QTest::newRow("other summits never count")
            << QStringList{"SSR0001003", "SSR0002998", "SSR0000999", "ssr0001900"} << "SSR0001004";
    }
    void allocatesTheNextRouteKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, next);
        ZW_SKIP_UNLESS_LOGBOOK_HOLDS(fx->logbook, keys);
        for (const QString &key : keys)
            fx->logbook.addRoute(key, "Weg " + key, key.left(7));
        fx->start();
        // NextRouteKey returns an optional; an empty string here stands for no key.
        QCOMPARE(NextRouteKey(*fx->store, "SSR0001").value_or(QString()), next);
    }

    // The summit keys contain % and _, the wildcards of SQL LIKE. If they acted as wildcards,
    // SSR0001777 would also fit the prefix SS%_001 and outrank 004.
    void keyPatternCharactersMatchOnlyThemselves()
    {
        fx->logbook.addRoute("SSR0001777", "Weg", "SSR0001");
        fx->logbook.addRoute("SS%_001004", "Weg", "SS%_001");
        fx->start();
        QCOMPARE(NextRouteKey(*fx->store, "SS%_001").value_or(QString()), QString("SS%_001005"));
        // Read literally, SS_R001 has no routes, so it starts at 001.
        QCOMPARE(NextRouteKey(*fx->store, "SS_R001").value_or(QString()), QString("SS_R001001"));
    }

    // The summit already holds number 999, so no key is left for a new route.
    void routeLimitStoresNothing()
    {
        fx->logbook.addRoute("SSR0001999", "Letzter", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        fx->takeOver();
        // The key display is set beforehand to show that a refused save leaves it untouched.
        fx->displays.routeKey().setText("vorher");
        fx->grades.grd = "VIIa";

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Error);
        QCOMPARE(fx->displays.messages.first().text,
                 QString("Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!"));
        // No row was added.
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001999"});
        QVERIFY(workflow.routeKey().isEmpty());
        QCOMPARE(fx->displays.routeKey().text(), QString("vorher"));
        // Saving stays enabled, and the grade dialog was never opened, because the key is
        // allocated before the dialog opens.
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        QCOMPARE(fx->grades.shown, 0);
    }

    // The highest key for the summit ends in non-digits, so no next number can be derived; the
    // error names the offending suffix.
    void highestKeyWithoutDigitsFails()
    {
        ZW_SKIP_UNLESS_LOGBOOK_HOLDS(fx->logbook, "SSR0001x1a");
        fx->logbook.addRoute("SSR0001x1a", "Kaputt", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        fx->takeOver();
        fx->displays.routeKey().setText("vorher");
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->displays.messages.first().text.contains("x1a"));
        QVERIFY(workflow.routeKey().isEmpty());
        QCOMPARE(fx->displays.routeKey().text(), QString("vorher"));
        // Only the broken route exists afterwards, and neither routeKey nor the key display
        // changed.
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001x1a"});
    }

    void storesANewRouteWithItsGrades_data()
    {
        QTest::addColumn<QString>("grdOU");
        QTest::addColumn<QString>("grdRP");
        QTest::addColumn<QString>("sprung");
        // Only the required grade is given; the optional grades and the jump are stored as empty
        // strings.
        QTest::newRow("only GRD") << QString() << QString() << "";
        QTest::newRow("all grades, typed jump") << "VIIb" << "VIIIa" << "7";
    }
    void storesANewRouteWithItsGrades()
    {
        QFETCH(QString, grdOU);
        QFETCH(QString, grdRP);
        QFETCH(QString, sprung);
        // Number 002 is taken, so the new route must get 003.
        fx->logbook.addRoute("SSR0001002", "Alter Weg", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna", "Schön"});
        workflow.takeOver();
        QVERIFY(workflow.routeKey().isEmpty());
        // Runs while the dialog is open; the allocated key is already on display at that point.
        fx->grades.answer = [&](GradeDouble &dialog) {
            QCOMPARE(fx->displays.routeKey().text(), QString("SSR0001003"));
            dialog.grd = "VIIa";
            if (!grdOU.isEmpty())
                dialog.grdOU = grdOU;
            if (!grdRP.isEmpty())
                dialog.grdRP = grdRP;
            dialog.sprung = sprung;
        };

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        const QVariantMap row = fx->logbook.route("SSR0001003");
        QCOMPARE(row.value("Weg").toString(), QString("Westriss"));
        QCOMPARE(row.value("REG_RGGNr").toString(), QString("SSR0001"));
        QCOMPARE(row.value("GRD").toString(), QString("VIIa"));
        QCOMPARE(row.value("GRDoU").toString(), grdOU);
        QCOMPARE(row.value("GRDRP").toString(), grdRP);
        QCOMPARE(row.value("GRDSprung").toString(), sprung);
        // The page lines are stored with a CRLF after each line.
        QCOMPARE(row.value("Tipp").toString(), QString("01.02.2010 12:00 Anna\r\nSchön\r\n"));
        QCOMPARE(workflow.routeKey(), QString("SSR0001003"));
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
        // One reset after a successful save clears the dialog, leaving grd unset for the next new
        // route.
        QCOMPARE(fx->grades.resets, 1);
        QVERIFY(!fx->grades.grd);
    }

    // The dialog is closed without a grade: nothing is stored, nothing is left pending, and saving
    // again with a grade just works.
    void missingGradeLeavesNothingBehind()
    {
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        workflow.takeOver();
        fx->displays.messages.clear();
        // The dialog has an optional grade but no grd, and no answer callback supplies one.
        fx->grades.grdRP = "VIIIa";

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        // The missing required grade is reported; no route row and no key remain.
        QVERIFY(fx->displays.messages.first().text.contains("Grad af"));
        QVERIFY(fx->logbook.routeKeys().isEmpty());
        QVERIFY(workflow.routeKey().isEmpty());
        QCOMPARE(fx->displays.routeKey().text(), QString());
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        // The dialog was not reset, so the value typed before is still there for the next attempt.
        QCOMPARE(fx->grades.grdRP, std::optional<QString>("VIIIa"));

        fx->displays.messages.clear();
        fx->grades.answer = [](GradeDouble &dialog) { dialog.grd = "VI"; };
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QVERIFY(fx->displays.messages.isEmpty());
        // The retry gets 001, since the failed attempt used up no key, and it keeps the earlier
        // grdRP value.
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001001"});
        QCOMPARE(fx->logbook.route("SSR0001001").value("GRDRP").toString(), QString("VIIIa"));
    }

    // Another program stores a route under the allocated key while the dialog is open: the route
    // is stored under the next free key, and the other program's row stays as it was.
    void keyTakenMeanwhileTakesTheNextKey()
    {
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        fx->takeOver();
        // While the dialog is open, another writer stores a route under 001, the key just
        // allocated and displayed.
        fx->grades.answer = [&](GradeDouble &dialog) {
            dialog.grd = "VI";
            fx->logbook.addRoute("SSR0001001", "Fremder Weg", "SSR0001", "fremd");
        };

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QVERIFY(fx->displays.messages.isEmpty());
        // The foreign row is kept and the new route moves to 002; both the workflow and the key
        // display follow it.
        QCOMPARE(fx->logbook.routeKeys(), (QStringList{"SSR0001001", "SSR0001002"}));
        QCOMPARE(fx->logbook.route("SSR0001001").value("Weg").toString(), QString("Fremder Weg"));
        QCOMPARE(fx->logbook.tipp("SSR0001001"), QString("fremd"));
        QCOMPARE(fx->logbook.route("SSR0001002").value("Weg").toString(), QString("Westriss"));
        QCOMPARE(workflow.routeKey(), QString("SSR0001002"));
        QCOMPARE(fx->displays.routeKey().text(), QString("SSR0001002"));
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
    }

    // A key taken again and again (a busy shared logbook) ends with a clear error, nothing stored.
    void keyTakenEveryTimeGivesUp()
    {
        // Builds its own doubles instead of the fixture, so that the logbook's beforeWrite hook
        // can be set on a logbook it owns.
        DisplayDoubles displays;
        PageDouble page;
        LogbookDouble logbook;
        GradeDouble grades;
        logbook.addSummit("Falkenturm", "SSR0001");
        ImportWorkflow workflow(displays, page, logbook);
        // The page is given as one raw text rather than through setPage.
        page.texts = {"Westriss [VIIa]\nx\nFalkenturm, Rathener Gebiet\nx\n01.02.2010 12:00 Anna"};
        workflow.takeOver();
        displays.messages.clear();
        grades.grd = "VI";
        int taken = 0;
        // Runs before each write attempt and first stores a foreign route under the key that
        // attempt is about to use. The counter is zero-padded to three digits, so 1 gives
        // SSR0001001, and every attempt collides.
        logbook.beforeWrite = [&] {
            ++taken;
            logbook.addRoute(QStringLiteral("SSR0001%1").arg(taken, 3, 10, QLatin1Char('0')), "Fremd", "SSR0001");
        };

        runGuarded(displays, [&] { workflow.save(grades); });

        QCOMPARE(displays.messages.size(), 1);
        QCOMPARE(displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY2(displays.messages.first().text.contains("nicht gespeichert"), qPrintable(displays.messages.first().text));
        // None of the workflow's writes went through; five hook calls means five keys were tried
        // before the save gave up.
        QCOMPARE(logbook.writes, 0);
        QCOMPARE(taken, 5);
        // Every stored row is one of the hook's foreign rows.
        for (const NewRouteRecord &route : std::as_const(logbook.routes))
            QCOMPARE(route.name, QString("Fremd"));
        QVERIFY(workflow.routeKey().isEmpty());
        QVERIFY(displays.isEnabled(Control::SaveButton));
    }

    // While the grade dialog is open the window's events run: the upper browser may reset the
    // import, or the user may take another page over. The save then stores nothing and says so;
    // the current import is left as it is.
    void importChangedDuringTheDialogStoresNothing_data()
    {
        // The import is changed from inside the dialog, either by a reset or by taking over
        // another page.
        QTest::addColumn<bool>("takeOtherPage");
        QTest::newRow("reset") << false;
        QTest::newRow("other page taken over") << true;
    }
    void importChangedDuringTheDialogStoresNothing()
    {
        QFETCH(bool, takeOtherPage);
        fx->logbook.addRoute("SSR0001001", "Alter Weg", "SSR0001", "01.01.2000 10:00 X\r\n");
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        fx->takeOver();
        fx->grades.answer = [&](GradeDouble &dialog) {
            dialog.grd = "VI";
            if (takeOtherPage) {
                // The new page matches the stored "Alter Weg", so after this take-over routeKey is
                // SSR0001001.
                fx->setPage("Alter Weg [II]", "Falkenturm, Rathener Gebiet", {"02.02.2010 12:00 Bert"});
                workflow.takeOver();
            } else {
                workflow.reset();
            }
            // Clears the take-over's messages so that only the save's own message is counted
            // below.
            fx->displays.messages.clear();
        };

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Error);
        QCOMPARE(fx->displays.messages.first().text,
                 QString("Die Übernahme wurde inzwischen zurückgesetzt; der Weg wurde nicht gespeichert."));
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001001"});
        QCOMPARE(fx->logbook.tipp("SSR0001001"), QString("01.01.2000 10:00 X\r\n"));
        // The save leaves the changed import as it found it: the other page's key, or empty after
        // the reset.
        QCOMPARE(workflow.routeKey(), takeOtherPage ? QString("SSR0001001") : QString());
        // Because nothing was stored, the dialog is not reset.
        QCOMPARE(fx->grades.resets, 0);

        // A fresh take-over saves as usual.
        fx->displays.messages.clear();
        fx->grades.answer = {};
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        fx->takeOver();
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QVERIFY(fx->displays.messages.isEmpty());
        // The fresh save allocates 002, the number after the untouched Alter Weg.
        QCOMPARE(fx->logbook.routeKeys(), (QStringList{"SSR0001001", "SSR0001002"}));
        QCOMPARE(fx->logbook.route("SSR0001002").value("Weg").toString(), QString("Westriss"));
        QCOMPARE(fx->logbook.route("SSR0001002").value("REG_RGGNr").toString(), QString("SSR0001"));
    }

    // After "Keine Übernahme möglich!" the button stays enabled, but a save must not write: it
    // would append the whole page again.
    void saveAfterFailedComparisonWritesNothing_data()
    {
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<QStringList>("pageComments");
        // The stored stamp names 31 February, a date that does not exist, so the comparison cannot
        // place it.
        QTest::newRow("impossible stored stamp") << "31.02.2005 10:00 Anna\r\nalt\r\n"
                                                 << QStringList{"01.01.2006 10:00 B", "neu"};
        // A page body line has the shape of a stamp but letters in place of digits, so the
        // comparison fails.
        QTest::newRow("page line that only looks like a header")
            << "01.01.2005 10:00 Anna\r\nalt\r\n" << QStringList{"02.01.2005 10:00 B", "ab.cd.efgh ij:kl x"};
    }
    void saveAfterFailedComparisonWritesNothing()
    {
        QFETCH(QString, tipp);
        QFETCH(QStringList, pageComments);
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", tipp);
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", pageComments);
        workflow.takeOver();
        // The take-over reports the failure but leaves saving enabled.
        QCOMPARE(fx->displays.messageTexts(), QStringList{"Keine Übernahme möglich!"});
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));

        // Saves twice to show that the refusal repeats and that a first refusal leaves no state
        // that would let a second save write.
        for (int save = 0; save < 2; ++save) {
            fx->displays.messages.clear();
            runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
            QCOMPARE(fx->displays.messages.size(), 1);
            QCOMPARE(fx->displays.messages.first().kind, MessageKind::Error);
            QCOMPARE(fx->displays.messages.first().text,
                     QString("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert."));
            QCOMPARE(fx->logbook.tipp(Route), tipp);
        }
    }

    // Another program stored comments since the comparison: the save appends only what is still
    // newer than the newest stamp stored now, and says so.
    void staleComparisonAppendsOnlyWhatIsStillNew_data()
    {
        QTest::addColumn<QString>("storedMeanwhile");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("message");
        // Bert's entry was stored by someone else, so only Cleo's entry (03.01.2006, newer than
        // the stored 02.01.2006 10:00) is appended, and the message reports one entry.
        QTest::newRow("one of two stored meanwhile")
            << "02.01.2006 10:00 Bert\r\nneu\r\n" << "03.01.2006 10:00 Cleo\r\nneuer\r\n"
            << "Das Steigheft wurde inzwischen geändert (letzte Steigheft Eintragung von 02.01.2006 10:00);"
               "\rgespeichert wurde nur der eine Eintrag, der neuer ist.";
        // Both entries are already stored, so nothing is appended and the message names 03.01.2006
        // 10:00 as the newest stored stamp.
        QTest::newRow("both stored meanwhile")
            << "02.01.2006 10:00 Bert\r\nneu\r\n03.01.2006 10:00 Cleo\r\nneuer\r\n" << ""
            << "Die neuen Einträge sind inzwischen schon im Steigheft gespeichert (letzte Steigheft Eintragung "
               "von 03.01.2006 10:00);\res wurde nichts gespeichert.";
    }
    void staleComparisonAppendsOnlyWhatIsStillNew()
    {
        QFETCH(QString, storedMeanwhile);
        QFETCH(QString, appended);
        QFETCH(QString, message);
        const QString old = "01.01.2006 10:00 Anna\r\nalt\r\n";
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", old);
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu", "03.01.2006 10:00 Cleo", "neuer"});
        fx->takeOver();
        // Appends straight into the table with SQL string concatenation, as another program would,
        // after the comparison and before the save.
        fx->logbook.exec("UPDATE wege SET Tipp = Tipp || ? WHERE REG = ?", {storedMeanwhile, Route});

        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });

        QCOMPARE(fx->logbook.tipp(Route), old + storedMeanwhile + appended);
        QCOMPARE(fx->displays.messages.size(), 1);
        // A stale comparison is reported as information, not as an error, and saving is disabled
        // afterwards.
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Information);
        QCOMPARE(fx->displays.messages.first().text, message);
        QVERIFY(!fx->displays.isEnabled(Control::SaveButton));
    }

    // A save of a new route without a known summit (after a failed take-over) must not invent a key.
    void newRouteWithoutSummitStoresNothing()
    {
        // No take-over ran, so no summit is known; only a comment typed into the page display is
        // present.
        ImportWorkflow &workflow = fx->start();
        fx->displays.pageComments().appendLine("01.02.2010 12:00 Anna");
        fx->grades.grd = "VI";
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->logbook.routeKeys().isEmpty());
        // No key was allocated and the grade dialog was never shown.
        QCOMPARE(fx->grades.shown, 0);
    }

    void secondNewRouteStartsWithAnEmptyDialog()
    {
        ImportWorkflow &workflow = fx->start();
        // Sets grd only when the dialog comes up without one. If the first save did not reset the
        // dialog, the second would still work, so the reset count below is what shows the dialog
        // started empty.
        fx->grades.answer = [](GradeDouble &dialog) {
            if (!dialog.grd)
                dialog.grd = "III";
        };
        for (const char *name : {"Erster [III]", "Zweiter [IV]"}) {
            fx->setPage(name, "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
            workflow.takeOver();
            runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        }
        // One reset per stored route, and the second route follows the first with 002.
        QCOMPARE(fx->grades.resets, 2);
        QCOMPARE(fx->logbook.routeKeys(), (QStringList{"SSR0001001", "SSR0001002"}));
        QCOMPARE(fx->logbook.route("SSR0001002").value("Weg").toString(), QString("Zweiter"));
    }

private:
    // Recreated by init and destroyed by cleanup for each test function and data row.
    std::unique_ptr<WorkflowFixture> fx;
};

// Runs the tests with a QCoreApplication and no widgets, since all displays are doubles.
QTEST_GUILESS_MAIN(TestSaving)
#include "tst_saving.moc"
