// Page texts the site never meant to send: several megabytes, lines of 100,000 characters, NUL
// characters, characters outside Windows-1252, and summit names that look like SQL patterns. The
// take-over reads them by its rules, over a real SQLite logbook, and nothing crashes.

#include "WorkflowFixture.h"

#include "import/FailureGuard.h"
#include "import/Windows1252.h"

#include <QtTest>

namespace {

// Every test works on this summit key and the route key that extends it; init stores both, so each
// test starts from one known summit and one known route.
const QString Summit = QStringLiteral("SSRA001");
const QString Route = QStringLiteral("SSRA001001");
const QString Place = QStringLiteral("Falkenturm, Rathener Gebiet");

QString stamp(int index)
{
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(1 + index % 28, 2, 10, QLatin1Char('0'))
        .arg(1 + index / 28 % 12, 2, 10, QLatin1Char('0'))
        .arg(2007 + index / (28 * 12))
        .arg(index / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(index % 60, 2, 10, QLatin1Char('0'));
}

QString pageText(const QString &title, const QString &place, const QStringList &comments)
{
    return (QStringList{title, QStringLiteral("Weginfo"), place, QStringLiteral("Kommentare")} + comments
            + QStringList{QStringLiteral("Neuen Kommentar zu diesem Weg schreiben"), QStringLiteral("Impressum")})
        .join(QLatin1String("\r\n"));
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new fixture. The stored route's comment ends in an entry stamped stamp(0),
    // which is the date the take-over reports as the last logbook entry.
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        fx->logbook.addSummit(QStringLiteral("Falkenturm"), Summit, QStringLiteral("SSRA"));
        fx->logbook.addRoute(Route, QStringLiteral("Südwand"), Summit, stamp(0) + QStringLiteral(" Anna\r\nalt\r\n"));
    }
    // Destroys the fixture between tests, so no test sees another test's logbook rows.
    void cleanup() { fx.reset(); }

    // About 5 MB of page: every comment after the stored one is listed and saved, once.
    void pageOfSeveralMegabytes()
    {
        // There are 30,000 comments of three lines each, about 4.8 million characters. The first
        // comment carries stamp(0), the same date as the stored entry, so only the other 29,999
        // count as new.
        QStringList comments;
        const int count = 30000;
        for (int i = 0; i < count; ++i)
            comments << stamp(i) + QStringLiteral(" Kletterer %1").arg(i)
                     << QStringLiteral("Schöner Weg, gute Sicherung, nach Regen lange nass. Nummer %1.").arg(i)
                     << QStringLiteral("Abseilen über die Nordseite, der Ring ist gut zu erreichen.");
        fx->page.texts = {pageText(QStringLiteral("Südwand [VIIa]"), Place, comments)};
        QVERIFY(fx->page.texts.first().size() > 4'000'000);
        // takeOver is called here outside runGuarded, so any Failure it raised would escape into
        // the test.
        ImportWorkflow &workflow = fx->start();

        workflow.takeOver();

        QCOMPARE(workflow.routeKey(), Route);
        QCOMPARE(fx->displays.pageComments().lines(), comments);
        QCOMPARE(fx->displays.messageTexts(),
                 QStringList{QStringLiteral("Letzte Steigheft Eintragung von %1\r%2 neue Eintragungen gefunden")
                                 .arg(stamp(0))
                                 .arg(count - 1)});
        // The new comments start after the three lines of the first comment, which is the one
        // already stored.
        QCOMPARE(fx->displays.newComments().lines(), comments.mid(3));

        // Saving may add no second message. The comment column must then hold the old text, CRLF,
        // and every new line, each ending in CRLF.
        runGuarded(fx->displays, [&] { workflow.save(fx->grades); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->logbook.tipp(Route), stamp(0) + QStringLiteral(" Anna\r\nalt\r\n") + comments.mid(3).join(QLatin1String("\r\n")) + QStringLiteral("\r\n"));
    }

    // A line of 100,000 characters in each place of the layout is read by the same rules as a short
    // one.
    void linesOf100000Characters_data()
    {
        // The page uses both a plain ASCII line and an umlaut line, so both kinds of long text are
        // covered.
        const QString longText(100000, u'x');
        const QString longUmlauts(100000, u'ä');
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<QString>("shownRouteName");
        QTest::addColumn<QString>("shownSummit");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");

        // A 100,000-character route name matches no stored route, so the page is treated as a new
        // route. This row expects the "Neuer Weg" message to appear twice.
        QTest::newRow("route name") << longText + QStringLiteral(" [VIIa]") << Place << QStringList{} << longText
                                    << QStringLiteral("Falkenturm") << QString()
                                    << QStringList{QStringLiteral("Neuer Weg.\r0 Eintragungen gefunden"),
                                                   QStringLiteral("Neuer Weg.\r0 Eintragungen gefunden")};
        // The long text sits only inside the grade brackets, so the name "Südwand" still finds the
        // stored route.
        QTest::newRow("grade") << QStringLiteral("Südwand [") + longText + u']' << Place << QStringList{}
                               << QStringLiteral("Südwand") << QStringLiteral("Falkenturm") << Route
                               << QStringList{QStringLiteral("Letzte Steigheft Eintragung von %1\r0 neue Eintragungen gefunden").arg(stamp(0))};
        QTest::newRow("summit name") << QStringLiteral("Südwand [VIIa]") << longUmlauts + QStringLiteral(", Rathener Gebiet")
                                     << QStringList{} << QStringLiteral("Südwand") << longUmlauts << SummitMissing
                                     << QStringList{QStringLiteral("Gipfel ") + longUmlauts + QStringLiteral(" nicht gefunden,")};
        // With a place line "A, B, Rathener Gebiet", the shown summit is "B A": the two parts are
        // swapped and joined by one space, whatever their length.
        QTest::newRow("two-part summit name")
            << QStringLiteral("Südwand [VIIa]") << longText + QStringLiteral(", ") + longUmlauts + QStringLiteral(", Rathener Gebiet")
            << QStringList{} << QStringLiteral("Südwand") << longUmlauts + u' ' + longText << SummitMissing
            << QStringList{QStringLiteral("Gipfel ") + longUmlauts + u' ' + longText + QStringLiteral(" nicht gefunden,")};
        // A place line made only of commas is shown unchanged as the summit name, and nothing is
        // found for it.
        QTest::newRow("place line of commas") << QStringLiteral("Südwand [VIIa]") << QString(100000, u',')
                                              << QStringList{} << QStringLiteral("Südwand") << QString(100000, u',')
                                              << SummitMissing
                                              << QStringList{QStringLiteral("Gipfel ") + QString(100000, u',') + QStringLiteral(" nicht gefunden,")};
        // A header with a 100,000-character name, followed by a 100,000-character text line, still
        // counts as exactly one new entry.
        QTest::newRow("comment header") << QStringLiteral("Südwand [VIIa]") << Place
                                        << QStringList{stamp(5) + u' ' + longText, longUmlauts}
                                        << QStringLiteral("Südwand") << QStringLiteral("Falkenturm") << Route
                                        << QStringList{QStringLiteral("Letzte Steigheft Eintragung von %1\r1 neue Eintragung gefunden").arg(stamp(0))};
    }
    void linesOf100000Characters()
    {
        QFETCH(QString, title);
        QFETCH(QString, place);
        QFETCH(QStringList, comments);
        QFETCH(QString, shownRouteName);
        QFETCH(QString, shownSummit);
        QFETCH(QString, result);
        QFETCH(QStringList, messages);
        // A second summit in the same area is added, so the long names in the rows must find no
        // match among several stored summits.
        fx->logbook.addSummit(QStringLiteral("Nadel"), QStringLiteral("SSRA002"), QStringLiteral("SSRA"));
        fx->page.texts = {pageText(title, place, comments)};
        ImportWorkflow &workflow = fx->start();

        runGuarded(fx->displays, [&] { workflow.takeOver(); });

        QCOMPARE(fx->displays.messageTexts(), messages);
        QCOMPARE(matchOutcome(workflow), result);
        QCOMPARE(fx->displays.routeName().text(), shownRouteName);
        QCOMPARE(fx->displays.summit().text(), shownSummit);
        // In every row, the lines shown as page comments are exactly the comment lines given to
        // the page, however long they are.
        QCOMPARE(fx->displays.pageComments().lines(), comments);
    }

    // Nothing after a NUL character is taken: not the rest of the line, not the lines after it,
    // not the element texts after it.
    void nulCharacters_data()
    {
        // In each row a NUL sits at a different point of the page, and everything after it is
        // dropped.
        const QChar nul(0);
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("pageComments");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("inside a comment line")
            << QStringList{pageText(QStringLiteral("Südwand [VIIa]"), Place,
                                    {stamp(3) + QStringLiteral(" Bert"), QStringLiteral("vor") + nul + QStringLiteral("nach"),
                                     QStringLiteral("weg")})}
            << QStringList{stamp(3) + QStringLiteral(" Bert"), QStringLiteral("vor")}
            << QStringList{QStringLiteral("Letzte Steigheft Eintragung von %1\r1 neue Eintragung gefunden").arg(stamp(0))};
        // The NUL ends the first element's text, so the end marker in the second element is not
        // read either. Only the stamp itself is left, and it counts as no new entry.
        QTest::newRow("in front of the end marker")
            << QStringList{pageText(QStringLiteral("Südwand [VIIa]"), Place, {stamp(3) + nul}),
                           QStringLiteral("Neuen Kommentar zu diesem Weg schreiben")}
            << QStringList{stamp(3)}
            << QStringList{QStringLiteral("Letzte Steigheft Eintragung von %1\r0 neue Eintragungen gefunden").arg(stamp(0))};
        QTest::newRow("inside line 2: the summit name ends there")
            << QStringList{pageText(QStringLiteral("Südwand [VIIa]"), QStringLiteral("Falken") + nul + QStringLiteral("turm"), {})}
            << QStringList{} << QStringList{QStringLiteral("Gipfel Falken nicht gefunden,")};
        QTest::newRow("inside line 1: too short a page")
            << QStringList{QStringLiteral("Südwand [VIIa]\r\nWeg") + nul + QStringLiteral("info\r\n") + Place}
            << QStringList{} << QStringList{QStringLiteral("Listenindex überschreitet das Maximum (2)")};
        // A NUL as the very first character leaves no lines at all, so the reported maximum is 0.
        QTest::newRow("first character") << QStringList{nul + pageText(QStringLiteral("Südwand [VIIa]"), Place, {})}
                                         << QStringList{}
                                         << QStringList{QStringLiteral("Listenindex überschreitet das Maximum (0)")};
    }
    void nulCharacters()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, pageComments);
        QFETCH(QStringList, messages);
        fx->page.texts = texts;
        ImportWorkflow &workflow = fx->start();

        runGuarded(fx->displays, [&] { workflow.takeOver(); });

        QCOMPARE(fx->displays.messageTexts(), messages);
        QCOMPARE(fx->displays.pageComments().lines(), pageComments);
        // No page line kept by the workflow may still contain a NUL.
        for (const QString &line : std::as_const(workflow.pageLines()))
            QVERIFY(!line.contains(QChar(0)));
    }

    // The browser's text is brought into Windows-1252 first: every character the code page lacks,
    // a lone surrogate or a character outside the basic plane too, becomes one "?".
    void charactersOutsideWindows1252_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("converted");
        // Each row pairs a browser string with its Windows-1252 form. Characters the code page
        // has, such as "ü", "š", "€" and the typographic quotes, pass through unchanged.
        QTest::newRow("Polish and Czech letters") << QStringLiteral("Łomnický štít") << QStringLiteral("?omnický štít");
        QTest::newRow("emoji") << QStringLiteral("Riß 🧗 Kante") << QStringLiteral("Riß ? Kante");
        // An unpaired high or low surrogate becomes one "?" of its own. A surrogate pair such as
        // an emoji also becomes just one "?".
        QTest::newRow("lone surrogates") << QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B") + QChar(0xDC00)
                                         << QStringLiteral("A?B?");
        QTest::newRow("euro sign and quotes stay") << QStringLiteral("„€“ – …") << QStringLiteral("„€“ – …");
        QTest::newRow("control characters stay") << QStringLiteral("a\tb\x01") << QStringLiteral("a\tb\x01");
    }
    void charactersOutsideWindows1252()
    {
        QFETCH(QString, raw);
        QFETCH(QString, converted);
        QCOMPARE(Windows1252::fromUnicode(raw), converted);

        // The third line has a lone low surrogate where its first digit should be, so it no longer
        // forms a valid stamp. The last line is a header followed by a lone high surrogate. The
        // expected two new entries match the two lines that begin with a full stamp.
        const QStringList comments{stamp(4) + u' ' + raw, raw, QChar(0xDC00) + stamp(5).mid(1),
                                   stamp(6) + u' ' + QChar(0xD83E) + u'x'};
        // The same page is given once already narrowed to Windows-1252 and once as raw browser
        // text. Both runs must give the same route, name and message.
        for (const bool convert : {true, false}) {
            const QString text = pageText(raw + QStringLiteral(" [VIIa]"), raw + QStringLiteral(", ") + raw, comments);
            // One fixture at a time: each points the engine configuration at its own logbook.
            fx.reset();
            // This replaces the fixture that init made as well. Its logbook stores the summit and
            // route under the narrowed name, so a match needs the page to be narrowed the same
            // way.
            fx = std::make_unique<WorkflowFixture>();
            fx->logbook.addSummit(converted, Summit, QStringLiteral("SSRA"));
            fx->logbook.addRoute(Route, converted, Summit, stamp(0) + QStringLiteral(" Anna\r\n"));
            fx->page.texts = {convert ? Windows1252::fromUnicode(text) : text};
            ImportWorkflow &workflow = fx->start();

            runGuarded(fx->displays, [&] { workflow.takeOver(); });

            // The take-over narrows the page itself: the browser's text and the narrowed one agree.
            QCOMPARE(fx->displays.messages.size(), 1);
            QCOMPARE(workflow.routeKey(), Route);
            QCOMPARE(fx->displays.routeName().text(), converted);
            QCOMPARE(fx->displays.messages.first().text,
                     QStringLiteral("Letzte Steigheft Eintragung von %1\r2 neue Eintragungen gefunden").arg(stamp(0)));
        }
    }

    // The summit is looked up without regard to case on every case pair, whatever characters its
    // name holds: SQL pattern characters match only themselves.
    void unusualSummitNames_data()
    {
        // Summits are stored in list order under the keys SSRA100, SSRA101 and so on. An empty
        // expected key means no summit may be found.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("found");
        // "GROSSE" does not find "Große": ß is matched case-insensitively only with its capital ẞ
        // in "GROßE", and is never expanded to "SS".
        QTest::newRow("umlauts in the other case") << QStringList{QStringLiteral("Große Bärenwand")}
                                                    << QStringLiteral("GROSSE BÄRENWAND") << QString();
        QTest::newRow("umlaut case pair") << QStringList{QStringLiteral("Große Bärenwand")}
                                          << QStringLiteral("GROßE BÄRENWAND") << QStringLiteral("SSRA100");
        QTest::newRow("Kelvin sign folds to k") << QStringList{QString(QChar(0x212A)) + QStringLiteral("leiner Turm")}
                                                << QStringLiteral("kleiner turm") << QStringLiteral("SSRA100");
        QTest::newRow("long s folds to s") << QStringList{QStringLiteral("Wa") + QChar(0x017F) + QStringLiteral("erturm")}
                                           << QStringLiteral("WASERTURM") << QStringLiteral("SSRA100");
        // "100X Turm" is stored first, so if "%" acted as a wildcard it would win. The page must
        // find SSRA101 instead.
        QTest::newRow("percent is no wildcard") << QStringList{QStringLiteral("100X Turm"), QStringLiteral("100% Turm")}
                                                << QStringLiteral("100% turm") << QStringLiteral("SSRA101");
        QTest::newRow("underscore is no wildcard") << QStringList{QStringLiteral("A-B")} << QStringLiteral("A_B") << QString();
        QTest::newRow("backslash") << QStringList{QStringLiteral("A\\B")} << QStringLiteral("a\\b") << QStringLiteral("SSRA100");
        // When two stored names differ only in case, the summit stored first wins.
        QTest::newRow("first of two in the list's order")
            << QStringList{QStringLiteral("FALKENNEST"), QStringLiteral("Falkennest")} << QStringLiteral("falkennest")
            << QStringLiteral("SSRA100");
        // The first stored name differs from the page only in its last character. The
        // case-insensitive match must compare all 100,000 characters and pick SSRA101.
        QTest::newRow("100,000 characters in the other case")
            << QStringList{QString(99999, u'x') + u'y', QString(100000, u'x')} << QString(100000, u'X')
            << QStringLiteral("SSRA101");
    }
    void unusualSummitNames()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, page);
        QFETCH(QString, found);
        // For example, index 0 gives key "SSRA100" and index 1 gives "SSRA101", because the index
        // is padded to two digits after "SSRA1".
        for (int i = 0; i < stored.size(); ++i)
            fx->logbook.addSummit(stored.at(i), QStringLiteral("SSRA1%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SSRA"));
        fx->page.texts = {pageText(QStringLiteral("Weg [I]"), page + QStringLiteral(", Rathener Gebiet"), {})};
        ImportWorkflow &workflow = fx->start();

        runGuarded(fx->displays, [&] { workflow.takeOver(); });

        QCOMPARE(workflow.summitKey(), found);
        QCOMPARE(matchOutcome(workflow), found.isEmpty() ? SummitMissing : QString());
    }

    // Summits with a number or nothing for a name, as another program may have stored them.
    void summitNamesThatAreNoText()
    {
        // The rows are written directly with SQL, so the Gipfel column holds an integer and a NULL
        // instead of text.
        fx->logbook.exec(QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (123, 'SSRA123', 'SSRA')"));
        fx->logbook.exec(QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (NULL, 'SSRA124', 'SSRA')"));
        ImportWorkflow &workflow = fx->start();
        // One workflow takes over two pages in a row. The number name must be found through its
        // text "123", and the NULL name through the empty summit part in front of the comma.
        for (const auto &[place, key] : {std::pair{QStringLiteral("123, Rathener Gebiet"), QStringLiteral("SSRA123")},
                                         std::pair{QStringLiteral(", Rathener Gebiet"), QStringLiteral("SSRA124")}}) {
            fx->page.texts = {pageText(QStringLiteral("Weg [I]"), place, {})};
            runGuarded(fx->displays, [&] { workflow.takeOver(); });
            QCOMPARE(workflow.summitKey(), key);
        }
    }

private:
    std::unique_ptr<WorkflowFixture> fx;
};

// This runs the tests under a QCoreApplication without a GUI. The window is replaced by the
// display, page and grade doubles.
QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_bad_input.moc"
