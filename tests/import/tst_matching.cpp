/*
 * Checks how a take-over matches the page's summit and route against the logbook. Summit names
 * match in any case and in swapped two-part form, and route names match by case or by spelled-out
 * umlauts. The tests also cover the candidate list offered when no route matches, picking a
 * candidate, and FindRouteREG on its own. For each test function, init fills a fresh
 * WorkflowFixture's logbook with six summits and seven routes before calling start, and cleanup
 * drops the fixture. The takeOver helper sets a page and returns the match outcome, and
 * errorMessages keeps only the messages whose kind is not Information.
 */
#include "WorkflowFixture.h"

#include "import/FailureGuard.h"
#include "import/SummitRouteMatching.h"

#include <QtTest>

class TestMatching : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        LogbookFixture &lb = fx->logbook;
        // Two summits share the name Falkenturm; the matching settles on SSR0001, which holds all
        // its routes, while SSR0009 holds none.
        lb.addSummit("Falkenturm", "SSR0001", "SSRA");
        lb.addSummit("Kleiner Bär", "SSS0002", "SSST");
        lb.addSummit("Leerer Turm", "SSB0004", "SSBI");
        // Fremdturm's key does not start with SS, and Kleinturm's last value is in lower case;
        // both are expected to be not found.
        lb.addSummit("Fremdturm", "BOX0005", "BOHM");
        lb.addSummit("Kleinturm", "SSX0006", "ssxx");
        lb.addSummit("Falkenturm", "SSR0009", "SSRA");
        lb.addRoute("SSR0001001", "Südwand", "SSR0001");
        lb.addRoute("SSR0001002", "Alter Weg", "SSR0001");
        lb.addRoute("SSR0001003", "Äußere Kante", "SSR0001");
        // Two names that differ only in case. A take-over of "NORDKANTE" takes the first,
        // SSR0001004, while FindRouteREG matches "Nordkante" exactly.
        lb.addRoute("SSR0001004", "nordkante", "SSR0001");
        lb.addRoute("SSR0001005", "Nordkante", "SSR0001");
        // Talweg exists on two summits, so a match must also hold the right summit key.
        lb.addRoute("SSS0002001", "Talweg", "SSS0002");
        lb.addRoute("BOX0005001", "Talweg", "BOX0005");
        fx->start();
    }
    void cleanup() { fx.reset(); }

private:
    // Takes over a page that names this summit and route (an empty route name: a title line
    // without " ["); yields the route key the take-over settled on.
    QString takeOver(const QString &summit, const QString &route)
    {
        // A route name gets " [I]" as its grade and the place gets ", Bielatal", so a two-part
        // summit such as "Bär, Kleiner" gives a place line with two commas and keeps its comma in
        // the summit name.
        fx->setPage(route.isEmpty() ? QStringLiteral("Titel ohne Klammer") : route + QStringLiteral(" [I]"),
                    summit + QStringLiteral(", Bielatal"), {});
        fx->workflow->takeOver();
        return matchOutcome(*fx->workflow);
    }

    // Keeps every message whose kind is not Information, in order.
    QList<DisplayDoubles::Message> errorMessages()
    {
        QList<DisplayDoubles::Message> errors;
        for (const DisplayDoubles::Message &message : fx->takeMessages())
            if (message.kind != MessageKind::Information)
                errors.append(message);
        return errors;
    }

private slots:

    void matchesSummitAndRoute_data()
    {
        QTest::addColumn<QString>("summit");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("summitKey");
        QTest::addColumn<QString>("shownSummit");
        QTest::addColumn<QString>("shownRouteName");
        QTest::addColumn<QString>("message");

        // The summit is found in any case, but the label keeps the page's spelling.
        QTest::newRow("summit in other case") << "FALKENTURM" << "Südwand" << "SSR0001001" << "SSR0001"
                                              << "FALKENTURM" << "Südwand" << "";
        QTest::newRow("route in other case keeps page name")
            << "Falkenturm" << "SÜDWAND" << "SSR0001001" << "SSR0001" << "Falkenturm" << "SÜDWAND" << "";
        QTest::newRow("umlauts as case pairs") << "Falkenturm" << "äUßERE kante" << "SSR0001003"
                                               << "SSR0001" << "Falkenturm" << "äUßERE kante" << "";
        // A name with spelled-out umlauts matches the stored one after transliteration, and the
        // stored name is then shown.
        QTest::newRow("umlauts spelled out shows stored name")
            << "Falkenturm" << "Aeussere Kante" << "SSR0001003" << "SSR0001" << "Falkenturm" << "Äußere Kante"
            << "";
        QTest::newRow("first of two names differing in case") << "Falkenturm" << "NORDKANTE" << "SSR0001004"
                                                              << "SSR0001" << "Falkenturm" << "NORDKANTE" << "";
        // The summit is tried as written, then swapped, so "Bär, Kleiner" is found as "Kleiner
        // Bär".
        QTest::newRow("swapped two-part summit") << "Bär, Kleiner" << "Talweg" << "SSS0002001" << "SSS0002"
                                                 << "Kleiner Bär" << "Talweg" << "";
        // Unknown either way: the window and the message name the swapped form, the last one tried.
        QTest::newRow("two-part summit under neither form")
            << "Bär, Großer" << "Talweg" << SummitMissing << "" << "Großer Bär" << "Talweg"
            << "Gipfel Großer Bär nicht gefunden,";
        QTest::newRow("one-part summit not found") << "Nirgendwo" << "Talweg" << SummitMissing << "" << "Nirgendwo"
                                                   << "Talweg" << "Gipfel Nirgendwo nicht gefunden,";
        QTest::newRow("summit outside SS") << "Fremdturm" << "Talweg" << SummitMissing << "" << "Fremdturm" << "Talweg"
                                           << "Gipfel Fremdturm nicht gefunden,";
        QTest::newRow("prefix test keeps case") << "Kleinturm" << "x" << SummitMissing << "" << "Kleinturm" << "x"
                                                << "Gipfel Kleinturm nicht gefunden,";
        // A known summit with no routes gives an empty key and offers no candidates.
        QTest::newRow("summit without routes") << "Leerer Turm" << "Neu" << "" << "SSB0004" << "Leerer Turm"
                                               << "Neu" << "";
    }
    void matchesSummitAndRoute()
    {
        QFETCH(QString, summit);
        QFETCH(QString, route);
        QFETCH(QString, result);
        QFETCH(QString, summitKey);
        QFETCH(QString, shownSummit);
        QFETCH(QString, shownRouteName);
        QFETCH(QString, message);

        QCOMPARE(takeOver(summit, route), result);
        QCOMPARE(fx->workflow->summitKey(), summitKey);
        QCOMPARE(fx->displays.summit().text(), shownSummit);
        QCOMPARE(fx->displays.routeName().text(), shownRouteName);
        const QList<DisplayDoubles::Message> messages = errorMessages();
        if (message.isEmpty()) {
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().kind, MessageKind::Error);
            QCOMPARE(messages.first().text, message);
        }
        // In every row, found or not, no candidates are shown and the new-route box stays
        // unticked.
        QVERIFY(!fx->displays.isVisible(Control::Candidates));
        QVERIFY(!fx->displays.isVisible(Control::NewRouteBox));
        QVERIFY(!fx->displays.isNewRouteTicked());
    }

    void offersCandidatesWhenNoRouteMatches_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("unknown name") << "Westriss";
        // The transliterated comparison keeps case, so "aeussere kante" does not reach "Äußere
        // Kante".
        QTest::newRow("spelled out but other case") << "aeussere kante";
        QTest::newRow("empty name") << "";
    }
    void offersCandidatesWhenNoRouteMatches()
    {
        QFETCH(QString, route);
        QCOMPARE(takeOver("Falkenturm", route), QString());
        // All five routes of SSR0001, both Nordkante spellings included, in German order.
        QCOMPARE(fx->displays.candidates().names(),
                 (QStringList{"Alter Weg", "Äußere Kante", "nordkante", "Nordkante", "Südwand"}));
        for (Control c : {Control::Candidates, Control::CandidatesHeading, Control::NewRouteHeading, Control::NewRouteBox})
            QVERIFY(fx->displays.isVisible(c));
        QVERIFY(fx->displays.isNewRouteTicked());
        // The tick ran the comparison of a new route at once, the take-over once more.
        QCOMPARE(fx->displays.messageTexts(),
                 QStringList(2, QStringLiteral("Neuer Weg.\r0 Eintragungen gefunden")));
    }

    void candidateOrderIsGerman()
    {
        fx->logbook.addSummit("Ordnung", "SSO0007", "SSOR");
        const QList<QPair<QString, QString>> routes{{"SSO0007001", "Zackenweg"}, {"SSO0007002", "Ährenweg"},
                                                    {"SSO0007003", "abendweg"}, {"SSO0007004", "Birkenweg"},
                                                    {"SSO0007005", "Öse"}};
        for (const auto &[key, name] : routes)
            fx->logbook.addRoute(key, name, "SSO0007");
        takeOver("Ordnung", "Gibtsnicht");
        // Umlauts sort with their base letter and case does not put lower case last, so "Ährenweg"
        // follows "abendweg" instead of coming after "Zackenweg".
        QCOMPARE(fx->displays.candidates().names(),
                 (QStringList{"abendweg", "Ährenweg", "Birkenweg", "Öse", "Zackenweg"}));
    }

    void choosingACandidateSetsItsKey()
    {
        takeOver("Falkenturm", "Westriss");
        fx->displays.messages.clear();
        RouteListDouble &list = fx->displays.candidates();

        // select returns the index it selected, and pickCandidate turns that index into the
        // route's key.
        fx->workflow->pickCandidate(list.select(list.indexOf("Südwand")));
        QCOMPARE(fx->workflow->routeKey(), QString("SSR0001001"));
        QCOMPARE(fx->displays.routeKey().text(), QString("SSR0001001"));
        QVERIFY(!fx->displays.isNewRouteTicked());
        QCOMPARE(list.tickedIndexes(), QList<int>{list.indexOf("Südwand")});
        // The picked route has no stored comments and the page has no comment lines, hence this
        // message.
        QCOMPARE(fx->displays.messageTexts(),
                 QStringList{"Kein importierter Datenbankeintrag im Steigheft.\r0 neue Eintragungen gefunden"});

        // Ticking "Neuer Weg" clears every tick and the key; the selection stays.
        fx->workflow->setNewRouteTicked(true);
        QVERIFY(list.tickedIndexes().isEmpty());
        QVERIFY(list.isSelected(list.indexOf("Südwand")));
        QCOMPARE(fx->workflow->routeKey(), QString());
        QCOMPARE(fx->displays.routeKey().text(), QString());
    }

    void choosingANameTwoRoutesBearKeepsTheKey()
    {
        // A second route named Südwand on the same summit.
        fx->logbook.addRoute("SSR0001006", "Südwand", "SSR0001");
        takeOver("Falkenturm", "Westriss");
        RouteListDouble &list = fx->displays.candidates();
        fx->workflow->pickCandidate(list.select(list.indexOf("Alter Weg")));
        QCOMPARE(fx->workflow->routeKey(), QString("SSR0001002"));

        // The picked name is borne by two routes: the key picked before stays, while the tick
        // moves to the newly picked entry.
        fx->workflow->pickCandidate(list.select(list.indexOf("Südwand")));
        QCOMPARE(fx->workflow->routeKey(), QString("SSR0001002"));
        QCOMPARE(fx->displays.routeKey().text(), QString("SSR0001002"));
        QCOMPARE(list.tickedIndexes(), QList<int>{list.indexOf("Südwand")});
    }

    // FindRouteREG yields a key only for one row with this summit key and exactly this name;
    // "SSR%" is matched as plain text, not as a pattern.
    void findRouteREGNeedsExactlyOneRow_data()
    {
        QTest::addColumn<QString>("summitKey");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("one route") << "SSR0001" << "Alter Weg" << "SSR0001002";
        QTest::newRow("exact case") << "SSR0001" << "Nordkante" << "SSR0001005";
        QTest::newRow("no route") << "SSR0001" << "Westriss" << "";
        QTest::newRow("other summit") << "SSS0002" << "Alter Weg" << "";
        QTest::newRow("pattern characters are plain") << "SSR%" << "Alter Weg" << "";
    }
    void findRouteREGNeedsExactlyOneRow()
    {
        QFETCH(QString, summitKey);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(FindRouteREG(*fx->store, summitKey, name).value_or(QString()), key);
    }

    void findRouteREGWithTwoRowsYieldsNone()
    {
        fx->logbook.addRoute("SSR0001007", "Alter Weg", "SSR0001");
        // Two routes with the same name on the same summit yield no key at all.
        QVERIFY(!FindRouteREG(*fx->store, "SSR0001", "Alter Weg"));
    }

    void transliterates()
    {
        // Each umlaut becomes its base letter plus e, keeping the capital, and ß becomes ss.
        QCOMPARE(TransliterateUmlauts("Äußere Öse über Übel, Straße mit ä ö"),
                 QString("Aeussere Oese ueber Uebel, Strasse mit ae oe"));
    }

    // A take-over whose route matches none, with CheckBox1 unticked, compares twice; the same
    // take-over again compares once.
    void firstTakeOverWithCandidatesComparesTwice()
    {
        fx->setPage("Westriss [VIIb]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna", "Schön"});
        fx->workflow->takeOver();
        // The page has one comment line, so one entry is counted.
        const QString message = "Neuer Weg.\r1 Eintragung gefunden";
        QCOMPARE(fx->displays.messageTexts(), (QStringList{message, message}));

        fx->displays.messages.clear();
        fx->workflow->takeOver();
        QCOMPARE(fx->displays.messageTexts(), QStringList{message});
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
    }

    void summitNotFoundLeavesLabelAndSaveButton()
    {
        // Preset so the test can see that a missing summit leaves both as they were.
        fx->displays.routeKey().setText("SSR0001001");
        fx->displays.setEnabled(Control::SaveButton, true);
        fx->setPage("Westriss [VIIb]", "Nirgendwo, Bielatal", {"01.02.2010 12:00 Anna"});
        fx->workflow->takeOver();
        // Only the not-found message, ending in a comma; no other message follows.
        QCOMPARE(fx->displays.messageTexts(), QStringList{"Gipfel Nirgendwo nicht gefunden,"});
        QCOMPARE(matchOutcome(*fx->workflow), SummitMissing);
        QCOMPARE(fx->displays.routeKey().text(), QString("SSR0001001"));
        QVERIFY(fx->displays.isEnabled(Control::SaveButton));
    }

    void engineErrorInMatchingEndsTheTakeOver()
    {
        // A logbook double that fails with the given engine text.
        UnavailableLogbook unavailable(QStringLiteral("Alias KEINALIAS ist nicht definiert"));
        // A second workflow over the same displays and page, but with the failing logbook.
        ImportWorkflow workflow(fx->displays, fx->page, unavailable);
        fx->setPage("Westriss [VIIb]", "Falkenturm, Bielatal", {});
        // The failure ends the take-over as one error report that carries the engine's text, and
        // no route key is set.
        runGuarded(fx->displays, [&] { workflow.takeOver(); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->displays.messages.first().text.contains("KEINALIAS"));
        QVERIFY(workflow.routeKey().isEmpty());

        // A missing table names the engine's cause.
        fx->logbook.exec("DROP TABLE gipfel");
        fx->displays.messages.clear();
        runGuarded(fx->displays, [&] { fx->workflow->takeOver(); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QVERIFY2(fx->displays.messages.first().text.contains("gipfel"), qPrintable(fx->displays.messages.first().text));
    }

private:
    // Built in init and reset in cleanup, so each test function starts with a freshly filled
    // logbook.
    std::unique_ptr<WorkflowFixture> fx;
};

QTEST_GUILESS_MAIN(TestMatching)
#include "tst_matching.moc"
