/*
 * Checks, with Qt Test, how taking over a scraped route page compares its comments with the
 * comments stored for the matched route. Each test builds a fresh WorkflowFixture: its logbook
 * tables are filled first, then start() runs, setPage() supplies the page, and takeOver() runs the
 * matching and the comparison. The results are read from the recording displays and from
 * workflow->comparison(). The data-driven cases pin down header recognition, the newest-stamp
 * rule, the message wording and singular/plural forms, and which controls stay untouched on
 * failure.
 */
#include "WorkflowFixture.h"

#include "import/CommentComparison.h"

#include <QtTest>

namespace {

// Route key shared by every test that stores a route; it sits under summit SSR0001 unless a case
// moves it.
const QString Route = QStringLiteral("SSR0001001");

} // namespace

class TestComparison : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each row starts with a logbook
    // holding only the summit Falkenturm.
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        fx->logbook.addSummit("Falkenturm", "SSR0001", "SSRA");
    }
    void cleanup() { fx.reset(); }

    // The expected stamps show the rule: a header needs at least 18 characters, with the marks at
    // fixed places (dots at index 2 and 5, a blank at 10, a colon at 13), and yields its first 16
    // characters. The digit places are not checked here.
    void recognisesHeaderLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("17 characters") << "05.01.2006 10:00X" << "";
        QTest::newRow("18 characters") << "05.01.2006 10:00XY" << "05.01.2006 10:00";
        QTest::newRow("header with author") << "05.01.2006 10:00 Anna Berg" << "05.01.2006 10:00";
        QTest::newRow("only the marks are tested") << "ab.cd.efgh ij:kl mn" << "ab.cd.efgh ij:kl";
        QTest::newRow("colon misplaced") << "05.01.2006 1:000 Anna" << "";
        QTest::newRow("dash for a dot") << "05-01.2006 10:00 Anna" << "";
        QTest::newRow("text line") << "Schöner Weg, gut gesichert." << "";
        QTest::newRow("empty") << "" << "";
    }
    void recognisesHeaderLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, stamp);
        QCOMPARE(EntryStamp(line), stamp);
    }

    // Stored comments, page comments -> the message, the new comments and the save button.
    void comparesWithTheNewestStoredStamp_data()
    {
        QTest::addColumn<QString>("routeKey");
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<QStringList>("pageComments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("newLines");

        const QString older = "28.12.2005 23:59 Bert\r\nalt\r\n";
        const QString newer = "05.01.2006 10:00 Cleo\r\nneuer\r\n";
        const QStringList page{"vorweg", "05.01.2006 10:01 Dora", "eine Minute später", "mehr",
                               "05.01.2006 10:00 Cleo", "gleich alt, anderer Text",
                               "01.01.2006 09:00 Emil", "älter", "06.01.2006 08:00 Fritz"};
        const QStringList newOnes{"05.01.2006 10:01 Dora", "eine Minute später", "mehr", "06.01.2006 08:00 Fritz"};
        const QString stampMessage = "Letzte Steigheft Eintragung von 05.01.2006 10:00\r2 neue Eintragungen gefunden";

        // Stored 28.12.2005 is older than 05.01.2006 as a date but larger as text, so the stamp
        // 05.01.2006 10:00 wins. Dora (10:01) and Fritz are newer and count as 2 entries. The line
        // "vorweg" before the first header is dropped, and so are Cleo (equal time) and Emil
        // (older) with their text lines.
        QTest::newRow("dates compared as dates") << Route << older + newer << page << stampMessage << newOnes;
        // The same result with the newer stored entry first shows that the newest stamp is
        // searched for, not taken from the first line.
        QTest::newRow("newest stored first") << Route << newer + older << page << stampMessage << newOnes;
        QTest::newRow("no stored stamp")
            << Route << "nur Text ohne Kopfzeile\r\n" << QStringList{"01.01.2006 09:00 Emil", "x", "02.01.2006 09:00 Fritz"}
            << "Kein importierter Datenbankeintrag im Steigheft.\r2 neue Eintragungen gefunden"
            << QStringList{"01.01.2006 09:00 Emil", "x", "02.01.2006 09:00 Fritz"};
        QTest::newRow("empty Tipp") << Route << "" << QStringList{"vorweg"}
                                    << "Kein importierter Datenbankeintrag im Steigheft.\r0 neue Eintragungen gefunden"
                                    << QStringList{};
        // An empty routeKey means no route is found, so nothing is compared. Even a header whose
        // digits are no date is kept, and the count uses the singular form for 1.
        QTest::newRow("new route") << "" << "" << QStringList{"99.99.9999 99:99 kein Datum", "x"}
                                   << "Neuer Weg.\r1 Eintragung gefunden"
                                   << QStringList{"99.99.9999 99:99 kein Datum", "x"};
        QTest::newRow("new route without comments") << "" << "" << QStringList{}
                                                    << "Neuer Weg.\r0 Eintragungen gefunden" << QStringList{};
        // A2 has exactly the stored stamp and is not new, so only A1 and A3 remain.
        QTest::newRow("every line a header")
            << Route << older << QStringList{"29.12.2005 00:00 A1", "28.12.2005 23:59 A2", "30.12.2005 00:00 A3"}
            << "Letzte Steigheft Eintragung von 28.12.2005 23:59\r2 neue Eintragungen gefunden"
            << QStringList{"29.12.2005 00:00 A1", "30.12.2005 00:00 A3"};
        QTest::newRow("nothing new")
            << Route << newer << QStringList{"05.01.2006 10:00 Cleo", "neuer"}
            << "Letzte Steigheft Eintragung von 05.01.2006 10:00\r0 neue Eintragungen gefunden" << QStringList{};
        QTest::newRow("first of equal stored stamps stays")
            << Route << "05.01.2006 10:00 zuerst\r\n05.01.2006 10:00 danach\r\n" << QStringList{}
            << "Letzte Steigheft Eintragung von 05.01.2006 10:00\r0 neue Eintragungen gefunden" << QStringList{};
    }
    void comparesWithTheNewestStoredStamp()
    {
        QFETCH(QString, routeKey);
        QFETCH(QString, tipp);
        QFETCH(QStringList, pageComments);
        QFETCH(QString, message);
        QFETCH(QStringList, newLines);
        // A new route: the summit of the page holds no route, the stored one is elsewhere.
        fx->logbook.addSummit("Nachbar", "SSR0002", "SSRA");
        // With an empty expected key the route is hung under the neighbour summit SSR0002, so the
        // page's summit has no route.
        fx->logbook.addRoute(Route, "Südwand", routeKey.isEmpty() ? "SSR0002" : "SSR0001", tipp);
        fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", pageComments);

        fx->workflow->takeOver();

        QCOMPARE(fx->workflow->routeKey(), routeKey);
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Information);
        QCOMPARE(fx->displays.messages.first().text, message);
        QCOMPARE(fx->displays.newComments().lines(), newLines);
        // Stored comments are shown only when a route was matched.
        QCOMPARE(fx->displays.storedComments().text(), routeKey.isEmpty() ? QString() : tipp);
        QCOMPARE(fx->displays.routeKey().text(), routeKey);
        // The save button is enabled exactly when new lines were found.
        QCOMPARE(fx->displays.isEnabled(Control::SaveButton), !newLines.isEmpty());
    }

    void notFoundMarkerDoesNothing()
    {
        fx->start();
        fx->setPage("Südwand [VIIa]", "Unbekannt, Rathener Gebiet", {"01.01.2006 10:00 Anna"});
        // Preset values that a skipped comparison would leave as they are.
        fx->displays.routeKey().setText("vorher");
        fx->displays.setEnabled(Control::SaveButton, true);
        fx->workflow->takeOver();
        QCOMPARE(matchOutcome(*fx->workflow), SummitMissing);
        // The matching's own message only: no comparison ran.
        QCOMPARE(fx->displays.messageTexts(), QStringList{"Gipfel Unbekannt nicht gefunden,"});
        QCOMPARE(fx->displays.routeKey().text(), QString("vorher"));
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
    }

    void stampsThatAreNoDateTimeFail_data()
    {
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<QStringList>("pageComments");
        QTest::addColumn<QString>("newComments");
        // A stored header that passes the mark test but is no valid date fails the comparison
        // before any page line is collected, so the new comments stay empty even with a valid page
        // header.
        QTest::newRow("impossible stored date") << "31.02.2005 10:00 Anna\r\n" << QStringList{"01.01.2006 10:00 B"}
                                                << "";
        QTest::newRow("stored hour 24") << "01.01.2005 24:00 Anna\r\n" << QStringList{} << "";
        QTest::newRow("stored blanks for digits") << " 1.01.2005 10:00 Anna\r\n" << QStringList{} << "";
        QTest::newRow("stored year 0000") << "01.01.0000 10:00 Anna\r\n" << QStringList{} << "";
        // Here the stored stamp is valid; the lines collected before the bad page header stay on
        // display.
        QTest::newRow("page text line that looks like a header")
            << "01.01.2005 10:00 Anna\r\n"
            << QStringList{"02.01.2005 10:00 Neu", "Text", "ab.cd.efgh ij:kl sieht aus wie ein Kopf"}
            << "02.01.2005 10:00 Neu\r\nText\r\n";
    }
    void stampsThatAreNoDateTimeFail()
    {
        QFETCH(QString, tipp);
        QFETCH(QStringList, pageComments);
        QFETCH(QString, newComments);
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", tipp);
        fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", pageComments);

        fx->workflow->takeOver();

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Error);
        QCOMPARE(fx->displays.messages.first().text, QString("Keine Übernahme möglich!"));
        // On failure the save button is expected to stay enabled, and the stored comments and
        // route key are still shown.
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
        QCOMPARE(fx->displays.routeKey().text(), Route);
        QCOMPARE(fx->displays.storedComments().text(), tipp);
        QCOMPARE(fx->displays.newComments().text(), newComments);
        // The failed state keeps the route key, so the route is still known after the error.
        QVERIFY(fx->workflow->comparison().state == ComparisonOutcome::State::Failed);
        QCOMPARE(fx->workflow->comparison().routeKey, Route);
    }

    void engineErrorFailsTheComparison()
    {
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", "");
        // The matching finds the route; reading its comments fails in the engine.
        fx->logbook.exec("ALTER TABLE wege RENAME COLUMN Tipp TO Notiz");
        fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet", {"01.01.2006 10:00 Anna"});
        fx->workflow->takeOver();
        QCOMPARE(fx->workflow->routeKey(), Route);
        // Only the error text appears, with no comparison message before it.
        QCOMPARE(fx->displays.messageTexts(), QStringList{"Keine Übernahme möglich!"});
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
    }

    void takeOverOfKnownRouteComparesOnce()
    {
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", "01.01.2006 10:00 Anna\r\nalt\r\n");
        fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"02.01.2006 10:00 Bert", "neu", "01.01.2006 10:00 Anna", "alt"});
        fx->workflow->takeOver();
        // Exactly one message shows the comparison ran once. Bert (02.01.2006) is newer than the
        // stored 01.01.2006 10:00, and Anna's equal stamp ends the new block.
        QCOMPARE(fx->displays.messageTexts(),
                 QStringList{"Letzte Steigheft Eintragung von 01.01.2006 10:00\r1 neue Eintragung gefunden"});
        QCOMPARE(fx->workflow->routeKey(), Route);
        QCOMPARE(fx->displays.newComments().lines(), (QStringList{"02.01.2006 10:00 Bert", "neu"}));
        // The displays must have repainted at least once after the take-over.
        QVERIFY(fx->displays.repaints > 0);
    }

private:
    // Recreated in init() and released in cleanup(), so no logbook change, such as the renamed
    // column, carries into the next test.
    std::unique_ptr<WorkflowFixture> fx;
};

// Runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
