/*
 * Checks the import core: splitting page text into lines, reading a route page's title and place
 * lines, and finding the comment lines. It also covers the take-over workflow, the failure guard,
 * narrowing to Windows-1252, and the count and time texts. Before each test function, init gives
 * fresh doubles for the displays, the page source and the logbook, and builds a workflow over them
 * with its area names filled. Workflow tests set the page text on the source and call takeOver or
 * the tick and pick methods. They then read the labels, memos, messages and the workflow's own
 * values back. takeOverKnownRoute is a shared first step that leaves a matched route and an empty
 * message list.
 */
#include "DisplayDoubles.h"
#include "LogbookDouble.h"
#include "MatchOutcome.h"

#include "import/CountText.h"
#include "import/FailureGuard.h"
#include "import/PageText.h"
#include "import/RoutePage.h"
#include "import/TimeLeft.h"
#include "import/Windows1252.h"

#include <QtTest>

namespace {

// Joins with CR LF, so tests that build a page from lines also exercise the CR LF path of the line
// splitting.
QString joined(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

class TestImportCore : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function, so no page text, stored route, message or tick
    // carries over from one test to the next.
    void init()
    {
        displays = std::make_unique<DisplayDoubles>();
        source = std::make_unique<PageDouble>();
        logbook = std::make_unique<LogbookDouble>();
        // Built over the three doubles, so every take-over in a test acts on the same displays,
        // source and logbook that the test inspects.
        workflow = std::make_unique<ImportWorkflow>(*displays, *source, *logbook);
        // Without this the area table is empty and "Rathener Gebiet" is not shortened to "Rathen";
        // areaTableIsEmptyUntilFilled shows both states.
        workflow->fillAreaNames();
    }

    // A take-over of a page of the summit "Gans" (key SSB0001) whose route "Weg" is stored as
    // SSB0001001, so that the workflow holds a known route.
    void takeOverKnownRoute()
    {
        logbook->addSummit("Gans", "SSB0001");
        logbook->addRoute("SSB0001001", "Weg", "SSB0001");
        // The page uses LF-only breaks, and its second and fourth lines are filler; only the title
        // and place lines carry data.
        source->texts = {"Weg [I]\nx\nGans, Bielatal\nx"};
        workflow->takeOver();
        // Fails the calling test early if the match did not settle on the stored route, so no
        // later step starts from a wrong key.
        QCOMPARE(workflow->routeKey(), QString("SSB0001001"));
        // Callers then see only the messages of their own steps.
        displays->messages.clear();
    }

    // Rows for the line splitting. CR LF counts as one break, and a lone CR or LF as one break
    // each, so LF followed by CR yields an empty line between them. A final break adds no line,
    // and text from the first NUL on is dropped.
    void splitsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QString("A\r\n\r\nB") << QStringList{"A", "", "B"};
        QTest::newRow("lone CR and LF") << QString("A\rB\nC") << QStringList{"A", "B", "C"};
        QTest::newRow("LF CR ends two lines") << QString("A\n\rB") << QStringList{"A", "", "B"};
        QTest::newRow("final break adds no line") << QString("A\r\nB\r\n") << QStringList{"A", "B"};
        // An element that already ends in CR LF gets one more break when joined, so the split sees
        // "A" and then an empty line.
        QTest::newRow("text ends with CR LF, joined once more")
            << PageText::joinElementTexts({"A\r\n"}) << QStringList{"A", ""};
        QTest::newRow("nothing after NUL") << QString("A\r\nB") + QChar(0) + QString("C\r\nD")
                                           << QStringList{"A", "B"};
        // A NUL at the start leaves nothing before it, hence no lines at all.
        QTest::newRow("NUL first") << QString(QChar(0)) + QString("A") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        // One empty element still yields one empty line, while no elements yield none, as empty
        // text does.
        QTest::newRow("one empty element") << PageText::joinElementTexts({""}) << QStringList{""};
        QTest::newRow("two elements") << PageText::joinElementTexts({"A", "B"}) << QStringList{"A", "B"};
        QTest::newRow("no elements") << PageText::joinElementTexts({}) << QStringList{};
    }
    void splitsLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(PageText::splitLines(text), lines);
    }

    // Rows for readRoutePage. The name is the text before the first " [". The grade starts after
    // the first "[" (or at the line start when there is none) and ends at the first "]", so "Weg
    // [a [b] c]" gives grade "a [b". The place line splits at its comma into summit and area, and
    // the area goes through the area table.
    void readsRoutePage_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("weg");
        QTest::addColumn<QString>("grad");
        QTest::addColumn<QString>("gipfel");
        QTest::addColumn<QString>("gebiet");

        // Builds a four-line page whose second and fourth lines are filler; only the title and
        // place lines vary between rows.
        const auto row = [](const char *name, QString line0, QString line2, const char16_t *weg,
                            const char16_t *grad, const char16_t *gipfel, const char16_t *gebiet) {
            QTest::newRow(name) << QStringList{line0, "x", line2, "x"} << QString::fromUtf16(weg)
                                << QString::fromUtf16(grad) << QString::fromUtf16(gipfel)
                                << QString::fromUtf16(gebiet);
        };
        row("plain", "Südwand [VIIa]", "Falkenturm, Rathener Gebiet", u"Südwand", u"VIIa",
            u"Falkenturm", u"Rathen");
        // Only the whole name "AW", in exactly this case, becomes "Alter Weg"; "AWx" and "aw" stay
        // as written.
        row("AW is Alter Weg", "AW [II]", "Gans, Bielatal", u"Alter Weg", u"II", u"Gans", u"Bielatal");
        row("AWx stays", "AWx [II]", "Gans, Bielatal", u"AWx", u"II", u"Gans", u"Bielatal");
        row("aw in lower case stays", "aw [II]", "Gans, Bielatal", u"aw", u"II", u"Gans", u"Bielatal");
        row("no blank bracket: no name", "Weg[III]", "Gans, Bielatal", u"", u"III", u"Gans", u"Bielatal");
        row("no closing bracket: no grade", "Weg [III", "Gans, Bielatal", u"Weg", u"", u"Gans", u"Bielatal");
        // Without any "[" the grade runs from the line start to the first "]", and with no " ["
        // the name is empty.
        row("closing bracket only: grade is text before it", "Weg III] x", "Gans, Bielatal", u"",
            u"Weg III", u"Gans", u"Bielatal");
        row("later brackets", "Weg [VI] [RP VIIa]", "Gans, Bielatal", u"Weg", u"VI", u"Gans", u"Bielatal");
        row("bracket inside name", "Weg [a [b] c]", "Gans, Bielatal", u"Weg", u"a [b", u"Gans", u"Bielatal");
        // With two commas the summit is everything before the last comma, so a swapped two-part
        // name such as "Bär, Kleiner" stays as written here. Exactly one character after the last
        // comma is skipped, so "A, B,xSchrammsteine" gives area "Schrammsteine", and "Gebiet der
        // Steine" then passes the area table as "Steine".
        row("two commas keep the summit's parts", "W [I]", "Bär, Kleiner, Gebiet der Steine", u"W", u"I",
            u"Bär, Kleiner", u"Steine");
        row("two commas skip the character after the last", "W [I]", "A, B,xSchrammsteine", u"W", u"I",
            u"A, B", u"Schrammsteine");
        // With no comma, or with three, the summit and the area are both the whole place line.
        row("no comma", "W [I]", "Gipfel", u"W", u"I", u"Gipfel", u"Gipfel");
        row("three commas", "W [I]", "A, B, C, Bielatal", u"W", u"I", u"A, B, C, Bielatal",
            u"A, B, C, Bielatal");
        row("one comma without blank", "W [I]", "Gipfel,Bielatal", u"W", u"I", u"Gipfel", u"Bielatal");
        // The area table is matched in exact case, and a name it does not hold passes through
        // unchanged.
        row("area differing in case only stays", "W [I]", "G, rathener Gebiet", u"W", u"I", u"G",
            u"rathener Gebiet");
        row("area not in table stays", "W [I]", "G, Nirgendwo", u"W", u"I", u"G", u"Nirgendwo");
        row("Hinterhermsdorf", "W [I]", "G, Hinterhermsdorfer Gebiet", u"W", u"I", u"G", u"Hinterhermsdorf");
        row("Großer Zschand", "W [I]", "G, Großer Zschand", u"W", u"I", u"G", u"Großer Zschand");
    }
    void readsRoutePage()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, weg);
        QFETCH(QString, grad);
        QFETCH(QString, gipfel);
        QFETCH(QString, gebiet);
        // readRoutePage takes lines that are already split, so these rows test the reading alone,
        // without PageText.
        const RoutePage page = readRoutePage(lines);
        QCOMPARE(page.title.routeName, weg);
        QCOMPARE(page.title.grade, grad);
        QCOMPARE(page.place.summitName, gipfel);
        QCOMPARE(page.place.areaName, gebiet);
    }

    // The take-over shows what it read and hands the summit name to the matching.
    void takeOverShowsThePageAndLooksTheSummitUp()
    {
        source->texts = {joined({"Südwand [VIIa]", "x", "Falkenturm, Rathener Gebiet", "x"})};
        workflow->takeOver();
        QCOMPARE(displays->routeName().text(), QString::fromUtf16(u"Südwand"));
        QCOMPARE(displays->grade().text(), QString("VIIa"));
        QCOMPARE(displays->summit().text(), QString("Falkenturm"));
        QCOMPARE(displays->area().text(), QString("Rathen"));
        // Exactly one summit lookup, with the name as read from the place line.
        QCOMPARE(logbook->summitLookups, QStringList{"Falkenturm"});
        // The logbook double holds no summits here, so the match ends as SummitMissing.
        QCOMPARE(matchOutcome(*workflow), SummitMissing);
    }

    // Comment lines start at the fifth page line and stop before the first line that contains the
    // end marker anywhere in it, matched in exact case; a page of three lines has none.
    void takesCommentLinesUpToTheEndMarker_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("comments");
        const QStringList head{"W [I]", "x", "G, Bielatal", "x"};
        QTest::newRow("end marker ends") << head + QStringList{"01.01.2005 10:00 A", "text",
                                                               "Neuen Kommentar zu diesem Weg schreiben", "rest"}
                                         << QStringList{"01.01.2005 10:00 A", "text"};
        QTest::newRow("end marker as line 4") << head + QStringList{"Neuen Kommentar zu diesem Weg schreiben", "x"}
                                              << QStringList{};
        QTest::newRow("end marker inside a line")
            << head + QStringList{"a", ">> Neuen Kommentar zu diesem Weg schreiben <<", "b"} << QStringList{"a"};
        QTest::newRow("marker in other case is a comment")
            << head + QStringList{"neuen Kommentar zu diesem Weg schreiben"}
            << QStringList{"neuen Kommentar zu diesem Weg schreiben"};
        QTest::newRow("no end marker") << head + QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
        QTest::newRow("three lines") << QStringList{"W [I]", "x", "G, Bielatal"} << QStringList{};
    }
    void takesCommentLinesUpToTheEndMarker()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, comments);
        // The free function and the take-over must agree: the memo gets the same lines.
        QCOMPARE(commentLines(lines), comments);
        source->texts = {joined(lines)};
        workflow->takeOver();
        QCOMPARE(displays->pageComments().lines(), comments);
        // The memo text has CR LF after every line, and is empty rather than a lone break when
        // there are no comments.
        QCOMPARE(displays->pageComments().text(), comments.isEmpty() ? QString() : comments.join("\r\n") + "\r\n");
    }

    // Pages with fewer than three lines; weg is the text the route-name label holds after the
    // failure.
    void shortPageFailsBeforeMatching_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("weg");
        QTest::newRow("no lines") << QStringList{} << QString(" ");
        QTest::newRow("one empty line") << QStringList{""} << QString();
        QTest::newRow("two lines") << QStringList{"Weg [I]", "x"} << QString("Weg");
    }
    void shortPageFailsBeforeMatching()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, weg);
        source->texts = {lines.join("\r\n")};
        // Joining an empty list gives one empty element, the same as the one-empty-line row;
        // clearing the texts gives a page with no element at all.
        if (lines.isEmpty())
            source->texts.clear();
        // Enabled beforehand so the test can see the failure turn it off.
        displays->setEnabled(Control::SaveButton, true);
        // runGuarded catches the failure and reports it through the displays, so the test can go
        // on to check what was left behind.
        runGuarded(*displays, [&] { workflow->takeOver(); });

        QCOMPARE(displays->messages.size(), 1);
        QCOMPARE(displays->messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(displays->messages.first().text.startsWith("Listenindex"));
        // The failure comes before the summit lookup, so the logbook is never asked.
        QVERIFY(logbook->summitLookups.isEmpty());
        QCOMPARE(displays->routeName().text(), weg);
        // The import state is gone, so nothing is left to save.
        QVERIFY(!displays->isEnabled(Control::SaveButton));
    }

    void takeOverStoresTheMatchedRouteAndCompares()
    {
        logbook->addSummit("Falkenturm", "SSR0001");
        // The stored route carries one earlier entry, with CR LF after each line.
        logbook->addRoute("SSR0001004", QString::fromUtf16(u"Südwand"), "SSR0001", "01.01.2004 10:00 B\r\nalt\r\n");
        source->texts = {"Südwand [VIIa]\r\nx\r\nFalkenturm, Rathener Gebiet\r\nx\r\n01.01.2005 10:00 A\r\nText"};
        // Preset memo texts show that the take-over replaces both of them.
        displays->storedComments().setText("stored");
        displays->newComments().setText("new");

        workflow->takeOver();

        // The source was asked for the text of the body element.
        QCOMPARE(source->lastTag, QString("body"));
        QCOMPARE(workflow->pageLines().size(), 6);
        QCOMPARE(workflow->routeKey(), QString("SSR0001004"));
        QCOMPARE(workflow->summitKey(), QString("SSR0001"));
        QCOMPARE(displays->routeKey().text(), QString("SSR0001004"));
        QCOMPARE(displays->storedComments().text(), QString("01.01.2004 10:00 B\r\nalt\r\n"));
        // Only the page entry that is not among the stored comments is new; it is written with CR
        // LF after each line.
        QCOMPARE(displays->newComments().text(), QString("01.01.2005 10:00 A\r\nText\r\n"));
        // The message names the time stamp of the last stored entry, without its author letter,
        // and counts one new entry: the 2005 line.
        QCOMPARE(displays->messageTexts(),
                 QStringList{"Letzte Steigheft Eintragung von 01.01.2004 10:00\r1 neue Eintragung gefunden"});
    }

    // The take-over keeps what it read and found as values: the page narrowed to Windows-1252, the
    // match, the stored comments, the comparison's outcome and what a new route would store.
    void takeOverKeepsItsStateAsValues()
    {
        logbook->addSummit("Gans", "SSB0001");
        logbook->addRoute("SSB0001001", "Weg", "SSB0001", "01.01.2004 10:00 B\r\nalt\r\n");
        // LF-only breaks plus characters outside Windows-1252: "Ł" and the emoji each become one
        // "?", as the expected comments below show.
        source->texts = {QString::fromUtf16(u"Weg [I]\nx\nGans, Bielatal\nx\n01.01.2005 10:00 Łukasz 😀\nText")};

        workflow->takeOver();

        const QStringList comments{QString::fromUtf16(u"01.01.2005 10:00 ?ukasz ?"), "Text"};
        QCOMPARE(workflow->pageLines().mid(4), comments);
        QCOMPARE(workflow->page().commentLines, comments);
        QVERIFY(!workflow->summitMissing());
        QCOMPARE(workflow->match().summitKey, QString("SSB0001"));
        QCOMPARE(workflow->match().routeKey, QString("SSB0001001"));
        QCOMPARE(workflow->match().routeName, QString("Weg"));
        QCOMPARE(workflow->storedComments(), QString("01.01.2004 10:00 B\r\nalt\r\n"));
        QVERIFY(workflow->comparison().state == ComparisonOutcome::State::Completed);
        QCOMPARE(workflow->comparison().routeKey, QString("SSB0001001"));
        QCOMPARE(workflow->comparison().newLines, comments);
        // The new-route record takes the matched name and summit key, and joins the narrowed
        // comment lines with CR LF after each.
        const NewRouteRecord record = workflow->newRouteRecord();
        QCOMPARE(record.name, QString("Weg"));
        QCOMPARE(record.summitKey, QString("SSB0001"));
        QCOMPARE(record.comments, QString::fromUtf16(u"01.01.2005 10:00 ?ukasz ?\r\nText\r\n"));
    }

    // The matching ticks the new-route box when it offers candidates; a tick that changes the box runs the
    // comparison at once, so a first take-over compares twice and a repeated one once.
    void tickDuringTakeOverComparesOnlyOnChange()
    {
        logbook->addSummit("Gans", "SSB0001");
        logbook->addRoute("SSB0001001", "Anderer Weg", "SSB0001");
        source->texts = {"Weg [I]\nx\nGans, Bielatal\nx"};
        // The page has no comment lines, so the comparison of a new route counts none.
        const QStringList newRoute{"Neuer Weg.\r0 Eintragungen gefunden"};

        workflow->takeOver();
        // Two runs of the comparison: the tick changed the box, then the take-over compared again.
        QCOMPARE(displays->messageTexts(), newRoute + newRoute);

        displays->messages.clear();
        workflow->takeOver();
        // The box is already ticked, so ticking it again is no change and only the take-over
        // compares.
        QCOMPARE(displays->messageTexts(), newRoute);
        QVERIFY(displays->isNewRouteTicked());
        QVERIFY(workflow->routeKey().isEmpty());
    }

    void untickingRunsNothingElse()
    {
        takeOverKnownRoute();
        // A page whose route matches no stored one ticks the box; the known route's page leaves it.
        source->texts = {"Anders [I]\nx\nGans, Bielatal\nx"};
        workflow->takeOver();
        // The known route matches again and sets the key, but the box stays ticked.
        source->texts = {"Weg [I]\nx\nGans, Bielatal\nx"};
        workflow->takeOver();
        QVERIFY(displays->isNewRouteTicked());
        QCOMPARE(workflow->routeKey(), QString("SSB0001001"));
        displays->messages.clear();

        // Unticking changes the box and nothing else: the key stays and no comparison runs, so no
        // message appears.
        workflow->setNewRouteTicked(false);
        QVERIFY(!displays->isNewRouteTicked());
        QCOMPARE(workflow->routeKey(), QString("SSB0001001"));
        QVERIFY(displays->messages.isEmpty());

        // A second untick is no change and still adds no message.
        workflow->setNewRouteTicked(false);
        QVERIFY(displays->messages.isEmpty());
    }

    void tickingClearsTicksAndRoute()
    {
        takeOverKnownRoute();
        // Candidate B sits at index 0 and A at index 1; index 1 is both ticked and selected before
        // the new-route tick.
        displays->candidates().addItem("B");
        displays->candidates().addItem("A");
        displays->candidates().setTicked(1, true);
        displays->candidates().select(1);

        // Ticking new route clears every candidate tick and the route key but keeps the selection,
        // then compares as a new route.
        workflow->setNewRouteTicked(true);

        QVERIFY(displays->candidates().tickedIndexes().isEmpty());
        QVERIFY(displays->candidates().isSelected(1));
        QVERIFY(workflow->routeKey().isEmpty());
        QCOMPARE(displays->messageTexts(), QStringList{"Neuer Weg.\r0 Eintragungen gefunden"});
    }

    void resetClearsStateButKeepsCommentsAndTick()
    {
        takeOverKnownRoute();
        const QStringList pageLines = workflow->pageLines();
        displays->storedComments().setText("m1");
        displays->pageComments().setText("m2");
        displays->newComments().setText("m3");
        displays->candidates().addItem("A");
        displays->candidates().setTicked(0, true);
        displays->setNewRouteTickedSilently(true);
        for (Control c : {Control::Candidates, Control::NewRouteBox, Control::CandidatesHeading, Control::NewRouteHeading})
            displays->setVisible(c, true);
        displays->setEnabled(Control::SaveButton, true);
        displays->setEnabled(Control::TakeOverButton, true);
        for (TextDisplay *label : {&displays->routeName(), &displays->grade(), &displays->summit(),
                                   &displays->area(), &displays->routeKey()})
            static_cast<LabelDouble *>(label)->setText("x");

        // Afterwards the keys, the new-comments memo and the labels are empty. The page lines, the
        // other two memos, the tick and the candidate ticks stay, and no message is shown.
        workflow->reset();

        QVERIFY(workflow->routeKey().isEmpty());
        QVERIFY(workflow->summitKey().isEmpty());
        QCOMPARE(workflow->pageLines(), pageLines);
        QCOMPARE(displays->storedComments().text(), QString("m1"));
        QCOMPARE(displays->pageComments().text(), QString("m2"));
        QCOMPARE(displays->newComments().text(), QString());
        for (Control c : {Control::Candidates, Control::NewRouteBox, Control::CandidatesHeading, Control::NewRouteHeading})
            QVERIFY(!displays->isVisible(c));
        QVERIFY(!displays->isEnabled(Control::SaveButton));
        QVERIFY(displays->isEnabled(Control::TakeOverButton));
        QVERIFY(displays->isNewRouteTicked());
        QCOMPARE(displays->candidates().tickedIndexes(), QList<int>{0});
        for (const LabelDouble *label : {&displays->routeName(), &displays->grade(), &displays->summit(),
                                         &displays->area(), &displays->routeKey()})
            QCOMPARE(label->text(), QString());
        QVERIFY(displays->messages.isEmpty());
    }

    void areaTableIsEmptyUntilFilled()
    {
        // A workflow built here without fillAreaNames, so its area table starts empty.
        DisplayDoubles d;
        PageDouble p;
        LogbookDouble l;
        ImportWorkflow bare(d, p, l);
        // Three lines are enough for a take-over, and the area stays as read until the table is
        // filled.
        p.texts = {"W [I]\nx\nG, Rathener Gebiet"};
        bare.takeOver();
        QCOMPARE(d.area().text(), QString("Rathener Gebiet"));
        bare.fillAreaNames();
        bare.takeOver();
        QCOMPARE(d.area().text(), QString("Rathen"));
    }

    // A full stop is added unless the message ends in a character that sorts at or before "."
    // ("!", "," and ")" do). ":", digits and "Ö" sort after it, so "Fehler:" becomes "Fehler:.".
    // An empty message stays empty.
    void errorReportAddsFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Tabelle fehlt" << "Tabelle fehlt.";
        QTest::newRow("full stop") << "Tabelle fehlt." << "Tabelle fehlt.";
        QTest::newRow("exclamation sorts before") << "Fehler!" << "Fehler!";
        QTest::newRow("comma sorts before") << "Gipfel," << "Gipfel,";
        QTest::newRow("closing parenthesis sorts before") << "Maximum (2)" << "Maximum (2)";
        QTest::newRow("colon sorts after") << "Fehler:" << "Fehler:.";
        QTest::newRow("digit sorts after") << "Zeile 2" << "Zeile 2.";
        QTest::newRow("umlaut sorts after") << QString::fromUtf16(u"Fehler Ö") << QString::fromUtf16(u"Fehler Ö.");
        QTest::newRow("empty") << "" << "";
    }
    void errorReportAddsFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        runGuarded(*displays, [&] { throw Failure(message); });
        QCOMPARE(displays->messages.size(), 1);
        QCOMPARE(displays->messages.first().kind, MessageKind::ErrorReport);
        QCOMPARE(displays->messages.first().text, shown);
    }

    void guardCatchesEveryKindOfFailure()
    {
        runGuarded(*displays, [] { throw std::runtime_error("kaputt"); });
        runGuarded(*displays, [] { throw 42; });
        runGuarded(*displays, [] {});
        // Two messages for three calls. A std::exception's text gets its full stop, any other
        // thrown value gives "Unbekannter Fehler.", and a call that throws nothing reports
        // nothing.
        QCOMPARE(displays->messageTexts(), (QStringList{"kaputt.", "Unbekannter Fehler."}));
    }

    // Characters that Windows-1252 holds stay, "ó" among them; anything else becomes "?", one per
    // character, so a surrogate pair gives one "?" and so does a lone surrogate.
    void convertsToWindows1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("converted");
        QTest::newRow("umlauts and sharp s") << QString::fromUtf16(u"äöüÄÖÜß") << QString::fromUtf16(u"äöüÄÖÜß");
        QTest::newRow("euro and dashes") << QString::fromUtf16(u"€ – — „“") << QString::fromUtf16(u"€ – — „“");
        QTest::newRow("outside") << QString::fromUtf16(u"Łódź ≥ 5") << QString("?\u00f3d? ? 5");
        QTest::newRow("C1 control") << QString(QChar(0x81)) << QString("?");
        QTest::newRow("outside the basic plane is one character") << QString::fromUtf16(u"a😀b")
                                                                  << QString("a?b");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x" << QString("?x");
    }
    void convertsToWindows1252()
    {
        QFETCH(QString, text);
        QFETCH(QString, converted);
        QCOMPARE(Windows1252::fromUnicode(text), converted);
    }

    // The singular is used only for exactly one, so zero takes the plural; "%n" becomes the count.
    void countsTakeTheSingularForOneOnly_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0) << QStringLiteral("0 neue Einträge");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 neuer Eintrag");
        QTest::newRow("two") << qint64(2) << QStringLiteral("2 neue Einträge");
        QTest::newRow("eleven") << qint64(11) << QStringLiteral("11 neue Einträge");
    }

    void countsTakeTheSingularForOneOnly()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(countText(count, QStringLiteral("%n neuer Eintrag"), QStringLiteral("%n neue Einträge")), expected);
    }

    // The time left is the time per page so far times the pages to go, in words that fit its size.
    void timeLeftInWords_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // No pages done gives no rate, and all pages done leaves nothing to go; both yield an
        // empty text.
        QTest::newRow("nothing done yet") << 0 << 0 << 300 << "";
        QTest::newRow("all done") << 300 << 300 << 300 << "";
        QTest::newRow("under a minute") << 10 << 10 << 50 << "noch weniger als eine Minute";
        QTest::newRow("one minute") << 10 << 10 << 80 << "noch etwa 1 Minute";
        // 20 s for 10 pages is 2 s a page, and 120 pages to go make 240 s, which is 4 minutes. The
        // next row gives 3 s a page times 80 pages, also 240 s.
        QTest::newRow("rounded to the minute") << 20 << 10 << 130 << "noch etwa 4 Minuten";
        QTest::newRow("slow pages count") << 30 << 10 << 90 << "noch etwa 4 Minuten";
        // 1 s a page and 3559 pages to go make 3559 s, shown as 59 minutes; 3600 s, one more page,
        // turns into hours.
        QTest::newRow("just under an hour") << 1 << 1 << 3560 << "noch etwa 59 Minuten";
        QTest::newRow("one hour") << 1 << 1 << 3601 << "noch etwa 1 Stunde";
        // 1.2 s a page times 9990 pages to go is 11988 s, about 3 hours 20 minutes, shown as 3
        // Stunden 15 Minuten.
        QTest::newRow("hours and a quarter") << 12 << 10 << 10000 << "noch etwa 3 Stunden 15 Minuten";
        QTest::newRow("half past") << 1 << 1 << 5401 << "noch etwa 1 Stunde 30 Minuten";
    }
    void timeLeftInWords()
    {
        QFETCH(int, seconds);
        QFETCH(int, done);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(timeLeftText(std::chrono::seconds(seconds), done, count), expected);
    }

    // The least time of a run: the pauses between its pages (n pages, n - 1 pauses), rounded down
    // so that "mindestens" holds.
    void leastDurationIsNeverMoreThanThePauses_data()
    {
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("expected");
        // Fewer than two pages, no pause, or pauses that sum to under a second (3 pages, 2 pauses
        // of 0.4 s) give an empty text.
        QTest::newRow("no page") << qint64(0) << 1000 << "";
        QTest::newRow("one page, no pause") << qint64(1) << 1000 << "";
        QTest::newRow("no pause between the pages") << qint64(301) << 0 << "";
        QTest::newRow("pauses under a second") << qint64(3) << 400 << "";
        QTest::newRow("two pages, one second") << qint64(2) << 1000 << "1 Sekunde";
        // 4 pages make 3 pauses of 0.5 s, which is 1.5 s, rounded down to 1 second.
        QTest::newRow("half seconds rounded down") << qint64(4) << 500 << "1 Sekunde";
        QTest::newRow("60 pages: 59 seconds") << qint64(60) << 1000 << "59 Sekunden";
        QTest::newRow("61 pages: a minute") << qint64(61) << 1000 << "1 Minute";
        // 199 s is 3 minutes 19 seconds; once past a minute the seconds are dropped, leaving 3
        // Minuten.
        QTest::newRow("200 pages: 3 minutes 19 seconds") << qint64(200) << 1000 << "3 Minuten";
        QTest::newRow("201 pages: 3 minutes 20 seconds") << qint64(201) << 1000 << "3 Minuten";
        // 300 pauses of 1 s make exactly 5 minutes, and 302 pages, 301 s, still round down to 5.
        QTest::newRow("301 pages: 5 minutes, not 6") << qint64(301) << 1000 << "5 Minuten";
        QTest::newRow("302 pages") << qint64(302) << 1000 << "5 Minuten";
        QTest::newRow("3600 pages: just under an hour") << qint64(3600) << 1000 << "59 Minuten";
        QTest::newRow("3601 pages: an hour") << qint64(3601) << 1000 << "1 Stunde";
        QTest::newRow("3661 pages") << qint64(3661) << 1000 << "1 Stunde 1 Minute";
        // 7999 pauses of 1 s are 2 hours 13 minutes 19 seconds, shown without the seconds.
        QTest::newRow("hours and minutes") << qint64(8000) << 1000 << "2 Stunden 13 Minuten";
        // 300 pauses of 2.5 s make 750 s, which is 12.5 minutes, rounded down to 12.
        QTest::newRow("a longer pause") << qint64(301) << 2500 << "12 Minuten";
    }
    void leastDurationIsNeverMoreThanThePauses()
    {
        QFETCH(qint64, pages);
        QFETCH(int, pauseMs);
        QFETCH(QString, expected);
        QCOMPARE(leastDurationText(pages, std::chrono::milliseconds(pauseMs)), expected);
    }

    void memoAppendsWholeLines()
    {
        MemoDouble memo;
        memo.setText("abc");
        // appendLine puts a break after the existing text and another after the new line.
        memo.appendLine("x");
        QCOMPARE(memo.text(), QString("abc\r\nx\r\n"));
        QCOMPARE(memo.lines(), (QStringList{"abc", "x"}));
        // An empty appended line ends the text with two breaks; since a final break adds no line,
        // the lines end with one empty entry.
        memo.appendLine("");
        QCOMPARE(memo.lines(), (QStringList{"abc", "x", ""}));
    }

private:
    std::unique_ptr<DisplayDoubles> displays;
    std::unique_ptr<PageDouble> source;
    std::unique_ptr<LogbookDouble> logbook;
    // Rebuilt in init for each test function. Declared last, so it is destroyed before the doubles
    // it was built over.
    std::unique_ptr<ImportWorkflow> workflow;
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestImportCore)
#include "tst_import_core.moc"
