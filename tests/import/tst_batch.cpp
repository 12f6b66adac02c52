/*
 * Tests the batch take-over without a window, on a real logbook that init builds fresh for each
 * test and data row. The flow follows the functions under test: BatchLinks picks the links of a
 * page to visit, examinePage turns one visited page's body text into a BatchPage with an outcome,
 * and chooseCandidate or chooseNewRoute can change that outcome. saveNewComments, or
 * keyForNewRoute followed by saveNewRoute, then writes the row. Many tests change the stored row
 * through the fixture between examination and save, to show that each save decides by what is
 * stored at that moment. The last tests cover the user-facing texts: outcomeText, saveText,
 * reviewHeading and saveSummary.
 */
#include "DisplayDoubles.h"
#include "LogbookFixture.h"
#include "SampleRoute.h"

#include "import/BatchLinks.h"
#include "import/BatchPage.h"
#include "import/BatchSave.h"
#include "import/BatchSummary.h"
#include "import/CommentComparison.h"

#include <QtTest>

namespace {

// Route keys are a summit key followed by three digits, so Moench + "001" is Talweg's key and
// Moench + "002" is Nordkante's.
const QString Moench = QStringLiteral("SSRA001");
const QString Talweg = QStringLiteral("SSRA001001");
// A summit stored under a two-part name, so the tests can match a page that names the parts in the
// other order.
const QString Wehlturm = QStringLiteral("SSWE007");
const QString Suedriss = QStringLiteral("SSWE007004");
// A summit with no routes, so its first new route gets the key Empty + "001".
const QString Empty = QStringLiteral("SSRA002");
// Talweg's stored comments in init: one stamped entry and its text line, each ending in CRLF. The
// tests append to this text, and checks that only the chosen route changed compare against it.
const QString Old = QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n");

// A route page's body text as the browser gives it: title, a line, place, a line, the comments,
// the end marker.
QStringList body(const QString &title, const QString &place, const QStringList &comments)
{
    // The second and fourth lines are fixed marker lines, and the end marker closes the comments.
    // Tests expect pages built this way to be recognised as route pages, while a summit page
    // without these markers (the row at 207) is not.
    QStringList lines{title, QStringLiteral("Weg-Details"), place, QStringLiteral("Kommentare")};
    lines << comments << QStringLiteral("Neuen Kommentar zu diesem Weg schreiben") << QStringLiteral("Impressum");
    // Returns a list with one element, the whole page joined with "\n", because examinePage takes
    // the browser's body texts as a list.
    return {lines.join(u'\n')};
}

// Two stamped entries; the second has two text lines. The first entry is the one in Old, so for
// Talweg only the last three lines are new, which is TwoComments.mid(2).
const QStringList TwoComments{QStringLiteral("01.05.2021 10:00 Anna"), QStringLiteral("alt"),
                              QStringLiteral("02.06.2022 09:05 Bert"), QStringLiteral("neu"),
                              QStringLiteral("zweite Zeile")};

} // namespace

// Needed so that BatchOutcome can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(BatchOutcome)

// The batch take-over's logic without a window: which links are visited, what a visited page
// yields, and the save of one row, on a real logbook (SQLite; on the server with
// ZW_TEST_LOGBOOK=postgresql).
class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each case starts from the same
    // logbook. Mönch has Talweg (comments Old) and Nordkante (which holds TwoComments' second
    // entry). The two-part summit has Südriss with no comments, and Empty has no routes at all.
    void init()
    {
        m_fixture = std::make_unique<LogbookFixture>();
        m_fixture->addSummit(QStringLiteral("Mönch"), Moench, QStringLiteral("SSRA"));
        m_fixture->addRoute(Talweg, QStringLiteral("Talweg"), Moench, Old);
        m_fixture->addRoute(Moench + "002", QStringLiteral("Nordkante"), Moench, QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\n"));
        m_fixture->addSummit(QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), Wehlturm, QStringLiteral("SSWE"));
        m_fixture->addRoute(Suedriss, QStringLiteral("Südriss"), Wehlturm);
        m_fixture->addSummit(QStringLiteral("Leerer Turm"), Empty, QStringLiteral("SSRA"));
        // The Logbook under test is opened on the fixture's database. Tests that need a second
        // writer open another one the same way.
        m_logbook = m_fixture->open();
    }
    // Resets in reverse order of creation, so the open logbook is closed before the fixture that
    // holds its database goes away.
    void cleanup()
    {
        m_logbook.reset();
        m_fixture.reset();
    }

    // Each row gives the page address, the hrefs found on it, and the links expected to be
    // visited, in order of first occurrence.
    void visitsEachPageOfTheSameSiteOnce_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("hrefs");
        QTest::addColumn<QStringList>("visited");
        const QString site = QStringLiteral("http://127.0.0.1:8080");
        // Only links with the page's scheme, host and port are kept. Mail and script links drop
        // out, and a host spelled differently from the page's is left out, so hosts are compared
        // as text, not resolved.
        QTest::newRow("other sites, schemes and ports are left out")
            << site + "/wege/gipfel/1"
            << QStringList{site + "/wege/weg/1", "http://example.org/wege/weg/2", "https://127.0.0.1:8080/wege/weg/3",
                           "http://127.0.0.1:8081/wege/weg/4", "mailto:a@b.de", "javascript:void(0)",
                           "http://localhost:8080/wege/weg/5"}
            << QStringList{site + "/wege/weg/1"};
        // Fragments are dropped before comparing, so a link with a fragment counts as the page it
        // points into. Repeats keep their first position: page 2 comes before page 1.
        QTest::newRow("a link twice, or to a place on a page, is one page")
            << site + "/wege/gipfel/1"
            << QStringList{site + "/wege/weg/2", site + "/wege/weg/1", site + "/wege/weg/2#kommentare",
                           site + "/wege/weg/1"}
            << QStringList{site + "/wege/weg/2", site + "/wege/weg/1"};
        // The page itself, with or without a fragment, is not visited. A query string makes a
        // different page, so "?seite=2" is kept.
        QTest::newRow("the page itself is not visited")
            << site + "/wege/gipfel/1#oben"
            << QStringList{site + "/wege/gipfel/1", site + "/wege/gipfel/1#unten", site + "/wege/gipfel/1?seite=2"}
            << QStringList{site + "/wege/gipfel/1?seite=2"};
        // An explicit default port, capitals in the host and a "./" path segment all reduce to one
        // link. The expected string shows that the returned URLs are normalised, not copies of the
        // hrefs.
        QTest::newRow("the port the scheme implies")
            << QStringLiteral("http://zackenwelt.de/wege/")
            << QStringList{"http://zackenwelt.de:80/wege/weg/1", "http://ZACKENWELT.de/wege/weg/1",
                           "http://zackenwelt.de/wege/./weg/1"}
            << QStringList{"http://zackenwelt.de/wege/weg/1"};
        // A file page yields no links at all, even to another file.
        QTest::newRow("a page that is no web page has no links")
            << QStringLiteral("file:///tmp/wege.html") << QStringList{"file:///tmp/weg.html"} << QStringList{};
    }
    // Each returned QUrl is turned back into a string, so the comparison also checks the
    // normalised form.
    void visitsEachPageOfTheSameSiteOnce()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, hrefs);
        QFETCH(QStringList, visited);
        QStringList links;
        for (const QUrl &url : BatchLinks::sameSiteLinks(QUrl(page), hrefs))
            links << url.toString();
        QCOMPARE(links, visited);
    }

    // Where a redirect of a visit may lead: only to the site of the address asked for.
    void aRedirectIsFollowedWithinTheSiteOnly_data()
    {
        // Each row gives a redirect target and whether it counts as the same site and the same
        // page as the address asked for.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("sameSite");
        QTest::addColumn<bool>("samePage");
        QTest::newRow("another page of the site") << "https://zackenwelt.de/wege/neu" << true << false;
        // An explicit port 443 and capitals in the host still count as the asked site. The
        // fragment is ignored, so this is also the same page.
        QTest::newRow("the port the scheme implies, capitals") << "https://ZACKENWELT.de:443/wege/alt#k" << true << true;
        QTest::newRow("another host") << "https://zackenwelt.com/wege/alt" << false << false;
        // A subdomain is a different host and so not the same site.
        QTest::newRow("a subdomain") << "https://www.zackenwelt.de/wege/alt" << false << false;
        QTest::newRow("another port") << "https://zackenwelt.de:8443/wege/alt" << false << false;
        // Same host and path but another scheme: the scheme takes part in the site comparison.
        QTest::newRow("plain http") << "http://zackenwelt.de/wege/alt" << false << false;
        QTest::newRow("no web page") << "file:///wege/alt" << false << false;
    }
    void aRedirectIsFollowedWithinTheSiteOnly()
    {
        QFETCH(QString, target);
        QFETCH(bool, sameSite);
        QFETCH(bool, samePage);
        // Every row is judged against this one asked address; only the target varies.
        const QUrl asked(QStringLiteral("https://zackenwelt.de/wege/alt"));
        QCOMPARE(BatchLinks::isSameSite(asked, QUrl(target)), sameSite);
        QCOMPARE(BatchLinks::isSamePage(asked, QUrl(target)), samePage);
    }

    // Each row gives a page's body texts and what examinePage must report: outcome, summit and
    // route as the logbook names them, the matched route key, and the comment lines that are new
    // against the stored comments.
    void examinesAPageAsTheTakeOverDoes_data()
    {
        QTest::addColumn<QStringList>("bodyTexts");
        QTest::addColumn<BatchOutcome>("outcome");
        QTest::addColumn<QString>("summit");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QStringList>("newLines");

        // Talweg stores the first entry, so the new lines start at the second stamp:
        // TwoComments.mid(2), three lines.
        QTest::newRow("known route with a new comment")
            << body("Talweg [VIIb]", "Mönch, Rathener Gebiet", TwoComments) << BatchOutcome::NewComments
            << "Mönch" << "Talweg" << Talweg << TwoComments.mid(2);
        // The title matches Nordkante regardless of case, and the route is reported as the page
        // wrote it. Nordkante's stored comments hold only the second entry. The older first entry
        // still counts as nothing new, so only entries after the newest stored stamp are new.
        QTest::newRow("known route, name in other case, nothing new")
            << body("nordkante [V]", "Mönch, Rathener Gebiet", TwoComments) << BatchOutcome::NothingNew << "Mönch"
            << "nordkante" << Moench + "002" << QStringList{};
        // The name without umlauts matches Südriss, and the summit's two parts in swapped order
        // match the stored two-part name. The stored names are reported. Südriss has no comments,
        // so every page line is new.
        QTest::newRow("route written without umlauts, two-part summit swapped")
            << body("Suedriss [VI]", "Großer Wehlturm, Kleiner Wehlturm, Wehlener Gebiet", TwoComments)
            << BatchOutcome::NewComments << "Kleiner Wehlturm Großer Wehlturm" << "Südriss" << Suedriss << TwoComments;
        // Mönch has routes but none named Westweg, so the page needs a choice: no key and no new
        // lines yet.
        QTest::newRow("other routes stored: candidates")
            << body("Westweg [IV]", "Mönch, Rathener Gebiet", TwoComments) << BatchOutcome::Candidates << "Mönch"
            << "Westweg" << QString() << QStringList{};
        // The summit has no routes, so the page becomes a new route. The expected name differs
        // from the title's "AW", so the examination rewrites that name.
        QTest::newRow("summit without routes: new route")
            << body("AW [II]", "Leerer Turm, Rathener Gebiet", TwoComments) << BatchOutcome::NewRoute
            << "Leerer Turm" << "Alter Weg" << QString() << QStringList{};
        // An unknown summit still reports the summit and route the page names.
        QTest::newRow("summit not in the logbook")
            << body("Talweg [VIIb]", "Nirgendwo, Rathener Gebiet", TwoComments) << BatchOutcome::SummitNotFound
            << "Nirgendwo" << "Talweg" << QString() << QStringList{};
        // Neither order of the two parts is stored. The summit is reported with the parts swapped
        // into one name.
        QTest::newRow("two-part summit under neither form: named swapped, as the window names it")
            << body("Talweg [VIIb]", "Wehlturm, Mittlerer, Wehlener Gebiet", TwoComments)
            << BatchOutcome::SummitNotFound << "Mittlerer Wehlturm" << "Talweg" << QString() << QStringList{};
        // Only a place line followed by route titles, without the route page's marker lines, is no
        // route page. No field is filled.
        QTest::newRow("a summit's page is no route page")
            << QStringList{"Mönch, Rathener Gebiet\nWege\nTalweg [VIIb]\nNordkante [V]"}
            << BatchOutcome::NotARoutePage << QString() << QString() << QString() << QStringList{};
        // A title without a bracketed grade is rejected even though the rest of the layout is
        // complete.
        QTest::newRow("a title without grade is no route page")
            << body("Talweg", "Mönch, Rathener Gebiet", TwoComments) << BatchOutcome::NotARoutePage << QString()
            << QString() << QString() << QStringList{};
        QTest::newRow("too short a page") << QStringList{"Talweg [VIIb]"} << BatchOutcome::NotARoutePage << QString()
                                          << QString() << QString() << QStringList{};
        QTest::newRow("an empty page") << QStringList{} << BatchOutcome::NotARoutePage << QString() << QString()
                                       << QString() << QStringList{};
        // A stamp whose day does not exist fails the page only after the route was matched, so
        // summit, route and key are still reported while the new lines stay empty.
        QTest::newRow("a stamp that is no date fails the page")
            << body("Talweg [VIIb]", "Mönch, Rathener Gebiet", {"31.02.2022 09:05 Bert", "neu"})
            << BatchOutcome::Failed << "Mönch" << "Talweg" << Talweg << QStringList{};
    }
    // Every page is examined under the same address, and the returned page must carry that address
    // back.
    void examinesAPageAsTheTakeOverDoes()
    {
        QFETCH(QStringList, bodyTexts);
        QFETCH(BatchOutcome, outcome);
        QFETCH(QString, summit);
        QFETCH(QString, route);
        QFETCH(QString, reg);
        QFETCH(QStringList, newLines);

        const QUrl url(QStringLiteral("http://127.0.0.1/wege/weg/1"));
        const BatchPage page = examinePage(*m_logbook, url, bodyTexts);
        QCOMPARE(page.url, url);
        QCOMPARE(page.outcome, outcome);
        QCOMPARE(page.summit, summit);
        QCOMPARE(page.route, route);
        QCOMPARE(page.reg, reg);
        QCOMPARE(page.newLines, newLines);
        // A new route stores every entry of the page.
        QCOMPARE(page.newCount, int(stampsIn(outcome == BatchOutcome::NewRoute ? page.commentLines : newLines)));
        // Only a failed page carries a problem text. Every other outcome leaves it empty.
        QCOMPARE(page.problem.isEmpty(), outcome != BatchOutcome::Failed);
        // Only these two outcomes can be saved without a further choice; candidates, nothing new,
        // unknown summit, no route page and failure all need the user or are done.
        QCOMPARE(savableInBatch(page), outcome == BatchOutcome::NewComments || outcome == BatchOutcome::NewRoute);
    }

    // The logbook's own message becomes the page's problem, and outcomeText puts "Fehler: " before
    // it. The failure stays in the returned page and does not leave examinePage.
    void aFailingLogbookFailsThePageOnly()
    {
        UnavailableLogbook broken(QStringLiteral("Die Datei ist gesperrt"));
        const BatchPage page = examinePage(broken, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/1")),
                                           body("Talweg [VIIb]", "Mönch, Rathener Gebiet", TwoComments));
        QCOMPARE(page.outcome, BatchOutcome::Failed);
        QCOMPARE(page.problem, QStringLiteral("Die Datei ist gesperrt"));
        QCOMPARE(outcomeText(page), QStringLiteral("Fehler: Die Datei ist gesperrt"));
    }

    // Between the visit and the save, another program may change the route: the save decides
    // against what is stored at that moment, as the single save does.
    void savesWhatIsNewAtTheMomentOfTheSave_data()
    {
        // storedMeanwhile replaces Talweg's comments after the examination. The outcome and count
        // are what the save must report, and stored is the comment text afterwards.
        QTest::addColumn<QString>("storedMeanwhile");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("savedCount");
        QTest::addColumn<QString>("stored");

        // The page's second entry and the extra entry added in the test, as they look once stored
        // with CRLF line ends.
        const QString bert = QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\nzweite Zeile\r\n");
        const QString carl = QStringLiteral("03.07.2022 12:00 Carl\r\nneuer\r\n");
        // Nothing changed since the examination, so both entries the visit found are appended to
        // Old.
        QTest::newRow("unchanged: the entries the visit found")
            << Old << int(BatchSave::Outcome::Saved) << 2 << Old + bert + carl;
        // With the final line break missing, the result still has the break between the old and
        // the appended text, so the save adds it.
        QTest::newRow("stored without final line break")
            << Old.chopped(2) << int(BatchSave::Outcome::Saved) << 2 << Old + bert + carl;
        // The stored text now ends with the second entry, so only the entry after it is written,
        // and the outcome says the logbook changed meanwhile.
        QTest::newRow("another program stored the first: only the newer one")
            << Old + bert << int(BatchSave::Outcome::SavedNewer) << 1 << Old + bert + carl;
        // Both entries are already stored: nothing is written and the count is 0.
        QTest::newRow("another program stored both: nothing")
            << Old + bert + carl << int(BatchSave::Outcome::NothingNew) << 0 << Old + bert + carl;
        // With no stamp left in the stored text, all three of the page's entries count as new.
        // They follow the old text and its added CRLF.
        QTest::newRow("stamps gone meanwhile: the whole page, as the single save does")
            << QStringLiteral("Notiz") << int(BatchSave::Outcome::SavedNewer) << 3
            << QStringLiteral("Notiz\r\n") + Old + bert + carl;
    }
    // The page is examined while Talweg still holds Old, so it finds two new entries. The stored
    // text is then overwritten through plain SQL before the save.
    void savesWhatIsNewAtTheMomentOfTheSave()
    {
        QFETCH(QString, storedMeanwhile);
        QFETCH(int, outcome);
        QFETCH(int, savedCount);
        QFETCH(QString, stored);

        const BatchPage page = examinePage(
            *m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/1")),
            body("Talweg [VIIb]", "Mönch, Rathener Gebiet", TwoComments + QStringList{"03.07.2022 12:00 Carl", "neuer"}));
        QCOMPARE(page.newCount, 2);
        m_fixture->exec(QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?"), {storedMeanwhile, Talweg});

        // The save compares against the text stored now, not against the page's new lines from the
        // examination.
        const BatchSave save = saveNewComments(*m_logbook, page);
        QCOMPARE(int(save.outcome), outcome);
        QCOMPARE(save.savedCount, savedCount);
        QCOMPARE(m_fixture->tipp(Talweg), stored);

        // A second save of the same row finds everything stored.
        QCOMPARE(saveNewComments(*m_logbook, page).outcome, BatchSave::Outcome::NothingNew);
        // The second save wrote nothing, so the stored text is still the text after the first
        // save.
        QCOMPARE(m_fixture->tipp(Talweg), stored);
    }

    // Each row changes the row after examination in a way that must stop the save, with the
    // problem the save must report.
    void refusesWithoutWriting_data()
    {
        QTest::addColumn<QString>("storedMeanwhile"); // null: the route is deleted
        QTest::addColumn<QString>("problem");
        QTest::newRow("route deleted meanwhile")
            << QString() << QStringLiteral("Der Weg SSRA001001 ist nicht mehr im Steigheft");
        // A stored stamp that is no valid date makes the comparison fail, and the problem says
        // that nothing was saved.
        QTest::newRow("a stored stamp that is no date")
            << QStringLiteral("31.02.2022 10:00 X\r\n")
            << QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert");
    }
    // The page is examined as NewComments before the change, so the refusal comes from the save's
    // own reading of the row.
    void refusesWithoutWriting()
    {
        QFETCH(QString, storedMeanwhile);
        QFETCH(QString, problem);
        const BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/1")),
                                           body("Talweg [VIIb]", "Mönch, Rathener Gebiet", TwoComments));
        QCOMPARE(page.outcome, BatchOutcome::NewComments);
        // A null storedMeanwhile deletes Talweg; an empty but non-null string would instead store
        // empty comments.
        if (storedMeanwhile.isNull())
            m_fixture->exec(QStringLiteral("DELETE FROM wege WHERE REG = ?"), {Talweg});
        else
            m_fixture->exec(QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?"), {storedMeanwhile, Talweg});
        // A snapshot of the row after the change; a refused save must leave it exactly as it is.
        const QVariantMap before = m_fixture->route(Talweg);

        const BatchSave save = saveNewComments(*m_logbook, page);
        QCOMPARE(save.outcome, BatchSave::Outcome::Failed);
        QCOMPARE(save.problem, problem);
        QCOMPARE(m_fixture->route(Talweg), before);
    }

    // A candidates page has no key, so saving it fails. No route is added and Talweg's comments
    // are left as they were.
    void savesNoRowThatNeedsADecision()
    {
        const BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/1")),
                                           body("Westweg [IV]", "Mönch, Rathener Gebiet", TwoComments));
        QCOMPARE(page.outcome, BatchOutcome::Candidates);
        QCOMPARE(saveNewComments(*m_logbook, page).outcome, BatchSave::Outcome::Failed);
        QCOMPARE(m_fixture->routeKeys(), (QStringList{Talweg, Moench + "002", Suedriss}));
        QCOMPARE(m_fixture->tipp(Talweg), Old);
    }

    // The single take-over's words for a comment stamp that is no date; the stamp is the detail.
    void aBrokenStampSaysWhatTheTakeOverSays()
    {
        // The same broken stamp as in the examination rows. outcomeText gives only the general
        // refusal, while detail carries the stamp text.
        const BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/1")),
                                           body("Talweg [VIIb]", "Mönch, Rathener Gebiet", {"31.02.2022 09:05 Bert", "neu"}));
        QCOMPARE(page.outcome, BatchOutcome::Failed);
        QCOMPARE(outcomeText(page), QStringLiteral("Keine Übernahme möglich!"));
        QVERIFY2(page.detail.contains(QStringLiteral("31.02.2022 09:05")), qPrintable(page.detail));
    }

    // A candidates page offers the summit's routes as the single take-over lists them; the one
    // chosen is compared now and saved by what is stored at the moment of the save.
    void savesTheCandidateChosen_data()
    {
        // Which candidate is chosen, what the chosen route holds by the time of the save (null:
        // unchanged), the outcome right after the choice, and the save outcome (-1: the row is not
        // savable).
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("storedMeanwhile"); // null: unchanged
        QTest::addColumn<BatchOutcome>("outcomeOnChoice");
        QTest::addColumn<int>("saveOutcome"); // -1: not savable
        QTest::addColumn<QString>("stored");

        // The page's second entry in stored form; it is what gets appended to Talweg.
        const QString bert = QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\nzweite Zeile\r\n");
        QTest::newRow("chosen route unchanged")
            << "Talweg" << QString() << BatchOutcome::NewComments << int(BatchSave::Outcome::Saved) << Old + bert;
        // The entry was stored after the choice. The choice still reported NewComments, but the
        // save compares again and writes nothing.
        QTest::newRow("another program stored the entry meanwhile")
            << "Talweg" << Old + bert << BatchOutcome::NewComments << int(BatchSave::Outcome::NothingNew) << Old + bert;
        // A stored entry older than the page's second entry does not hide it. The page's entry is
        // appended after it, and the older first entry is not written again.
        QTest::newRow("another program stored an older entry meanwhile")
            << "Talweg" << Old + QStringLiteral("01.06.2022 08:00 Carl\r\nvorher\r\n") << BatchOutcome::NewComments
            << int(BatchSave::Outcome::Saved) << Old + QStringLiteral("01.06.2022 08:00 Carl\r\nvorher\r\n") + bert;
        // Nordkante already holds the page's newest entry, so choosing it reports nothing new. The
        // row cannot be saved, and its comments stay as stored.
        QTest::newRow("the chosen route holds the entries already")
            << "Nordkante" << QString() << BatchOutcome::NothingNew << -1
            << QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\n");
    }
    // Examines the same Westweg page in every row, then chooses and saves.
    void savesTheCandidateChosen()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, storedMeanwhile);
        QFETCH(BatchOutcome, outcomeOnChoice);
        QFETCH(int, saveOutcome);
        QFETCH(QString, stored);

        BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/9")),
                                     body("Westweg [IV]", "Mönch, Rathener Gebiet", TwoComments));
        // A page with candidates is not savable until a choice is made.
        QCOMPARE(page.outcome, BatchOutcome::Candidates);
        QVERIFY(!savableInBatch(page));
        QCOMPARE(page.summitKey, Moench);
        // The candidates come sorted by name, Nordkante first. This order is why 1 chooses Talweg
        // and 0 chooses Nordkante below.
        QStringList offered;
        for (const RouteRow &candidate : std::as_const(page.candidates))
            offered << candidate.name + u'=' + candidate.reg;
        QCOMPARE(offered, (QStringList{"Nordkante=" + Moench + "002", "Talweg=" + Talweg}));

        // The choice is compared against the logbook at this moment, which sets the outcome, the
        // new lines and the key.
        chooseCandidate(*m_logbook, page, chosen == QLatin1String("Talweg") ? 1 : 0);
        QCOMPARE(page.outcome, outcomeOnChoice);
        QCOMPARE(page.chosenRoute, chosen);
        // The page's own title stays the route name; the chosen stored route is kept apart in
        // chosenRoute.
        QCOMPARE(page.route, QStringLiteral("Westweg"));
        QCOMPARE(savableInBatch(page), saveOutcome >= 0);
        const QString reg = page.reg;
        // The key set by the choice points at the row of the chosen route.
        QCOMPARE(m_fixture->route(reg).value("Weg").toString(), chosen);
        if (!storedMeanwhile.isNull())
            m_fixture->exec(QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?"), {storedMeanwhile, reg});

        const BatchSave save = saveNewComments(*m_logbook, page);
        // A row that cannot be saved still goes through saveNewComments, which must refuse it as
        // failed.
        QCOMPARE(int(save.outcome), saveOutcome >= 0 ? saveOutcome : int(BatchSave::Outcome::Failed));
        QCOMPARE(m_fixture->tipp(reg), stored);
        // Only the route chosen changed.
        QCOMPARE(m_fixture->routeKeys(), (QStringList{Talweg, Moench + "002", Suedriss}));
    }

    // Each new route gets the next free key of its summit at the moment of its save: two at one
    // summit get consecutive keys, and a key another program took meanwhile is not stored twice.
    void storesNewRoutesUnderTheNextFreeKey_data()
    {
        // Whether a second writer stores a route under the key obtained just before each save, and
        // the keys the two saves must end up with.
        QTest::addColumn<bool>("otherTakesTheKey");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("nobody else writes") << false << QStringList{Empty + "001", Empty + "002"};
        // The first key is Empty + "001"; the other writer takes it, so the save moves on to 002.
        // The next key asked for is 003, the other writer takes it too, and the save lands on 004.
        QTest::newRow("another program stores a route while the dialog is open")
            << true << QStringList{Empty + "002", Empty + "004"};
    }
    void storesNewRoutesUnderTheNextFreeKey()
    {
        QFETCH(bool, otherTakesTheKey);
        QFETCH(QStringList, keys);

        // Two new-route pages at the summit without routes: one with both entries, one with no
        // comments.
        const BatchPage first = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/5")),
                                            body("AW [II]", "Leerer Turm, Rathener Gebiet", TwoComments));
        const BatchPage second = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/6")),
                                             body("Südwand [VIIc]", "Leerer Turm, Rathener Gebiet", {}));
        QCOMPARE(first.outcome, BatchOutcome::NewRoute);
        QCOMPARE(second.outcome, BatchOutcome::NewRoute);

        // A second Logbook on the same database, writing between key and save as another program
        // would.
        const std::unique_ptr<Logbook> other = m_fixture->open();
        // Grades for the new rows. The field left unset must come out empty in the stored row.
        GradeDouble grades;
        grades.grd = QStringLiteral("III");
        grades.grdRP = QStringLiteral("IV");
        grades.sprung = QStringLiteral("2");
        QStringList stored;
        int n = 0;
        for (const BatchPage *page : {&first, &second}) {
            BatchSave refusal;
            // keyForNewRoute only proposes a key; refusal is filled only when no key can be given.
            const std::optional<QString> key = keyForNewRoute(*m_logbook, *page, refusal);
            QVERIFY(key);
            // The other writer's route takes exactly the key just proposed, so the save must not
            // rely on it.
            if (otherTakesTheKey)
                other->storeNewRoute(sampleNewRoute(*key, QStringLiteral("Fremder Weg %1").arg(++n)));
            // The save looks for the next free key again, and save.reg is the key actually stored,
            // not necessarily the one passed in.
            const BatchSave save = saveNewRoute(*m_logbook, *page, *key, grades);
            QCOMPARE(save.outcome, BatchSave::Outcome::NewRouteSaved);
            QCOMPARE(saveText(save), QStringLiteral("als neuer Weg gespeichert unter ") + save.reg);
            stored << save.reg;
        }
        QCOMPARE(stored, keys);

        // The first page's stored row: the expanded route name, the summit key and the grades as
        // set.
        const QVariantMap aw = m_fixture->route(keys.at(0));
        QCOMPARE(aw.value("Weg").toString(), QStringLiteral("Alter Weg"));
        QCOMPARE(aw.value("REG_RGGNr").toString(), Empty);
        QCOMPARE(aw.value("GRD").toString(), QStringLiteral("III"));
        QVERIFY(aw.value("GRDoU").toString().isEmpty());
        QCOMPARE(aw.value("GRDRP").toString(), QStringLiteral("IV"));
        QCOMPARE(aw.value("GRDSprung").toString(), QStringLiteral("2"));
        // A new route stores every comment line of the page, joined with CRLF and ended with CRLF.
        QCOMPARE(aw.value("Tipp").toString(), TwoComments.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        const QVariantMap suedwand = m_fixture->route(keys.at(1));
        QCOMPARE(suedwand.value("Weg").toString(), QStringLiteral("Südwand"));
        // A page without comments stores empty comments.
        QVERIFY(suedwand.value("Tipp").toString().isEmpty());
        // Three routes from init, the two new ones, and the other writer's two when it wrote.
        QCOMPARE(m_fixture->routeKeys().size(), 3 + 2 + (otherTakesTheKey ? 2 : 0));
    }

    // "Neuer Weg" among a summit's stored routes: the page is saved as a page whose summit has no
    // routes is, each under the next free key at the moment of its save, also when another
    // program stored a route meanwhile.
    void savesNeuerWegChosenAmongTheStoredRoutes_data()
    {
        // Mönch already holds 001 and 002, so new routes start at 003.
        QTest::addColumn<bool>("otherTakesTheKey");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("nobody else writes") << false << QStringList{Moench + "003", Moench + "004"};
        // The other writer takes 003, so the save uses 004. The next key asked for is 005, which
        // the other writer takes too, so the save lands on 006.
        QTest::newRow("another program stores a route while the dialog is open")
            << true << QStringList{Moench + "004", Moench + "006"};
    }
    void savesNeuerWegChosenAmongTheStoredRoutes()
    {
        QFETCH(bool, otherTakesTheKey);
        QFETCH(QStringList, keys);

        BatchPage westweg = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/7")),
                                        body("Westweg [IV]", "Mönch, Rathener Gebiet", TwoComments));
        // Its only entry is the one Nordkante already holds, but its name matches no stored route,
        // so it still gets candidates.
        BatchPage ostpfeiler =
            examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/8")),
                        body("Ostpfeiler [VIIa]", "Mönch, Rathener Gebiet", {"02.06.2022 09:05 Bert", "neu"}));
        const std::unique_ptr<Logbook> other = m_fixture->open();
        GradeDouble grades;
        grades.grd = QStringLiteral("IV");
        QList<std::pair<BatchPage, BatchSave>> saves;
        int n = 0;
        for (BatchPage *page : {&westweg, &ostpfeiler}) {
            QCOMPARE(page->outcome, BatchOutcome::Candidates);
            QVERIFY(!savableInBatch(*page));
            // Choosing "Neuer Weg" needs no logbook: the outcome becomes NewRoute, no key is set,
            // and the candidates stay so the choice can still change.
            chooseNewRoute(*page);
            QCOMPARE(page->outcome, BatchOutcome::NewRoute);
            QVERIFY(newRouteChosen(*page));
            QVERIFY(savableInBatch(*page));
            QCOMPARE(page->reg, QString());
            QCOMPARE(page->candidates.size(), 2);
            QCOMPARE(outcomeText(*page), QStringLiteral("„Neuer Weg“ gewählt: noch nicht im Steigheft"));

            BatchSave refusal;
            const std::optional<QString> key = keyForNewRoute(*m_logbook, *page, refusal);
            QVERIFY(key);
            if (otherTakesTheKey)
                other->storeNewRoute(sampleNewRoute(*key, QStringLiteral("Fremder Weg %1").arg(++n)));
            const BatchSave save = saveNewRoute(*m_logbook, *page, *key, grades);
            QCOMPARE(save.outcome, BatchSave::Outcome::NewRouteSaved);
            // Keeps a copy of each page with its save, as saveSummary takes them.
            saves.append({*page, save});
        }
        QCOMPARE(saves.at(0).second.reg, keys.at(0));
        QCOMPARE(saves.at(1).second.reg, keys.at(1));
        // The summary lists the saves in the order they were made, lines separated by "\r", under
        // one group heading with the count.
        QCOMPARE(saveSummary(saves), QStringLiteral("Gespeichert: 2 Wege\r"
                                                    "Mönch, Westweg: als neuer Weg gespeichert unter %1\r"
                                                    "Mönch, Ostpfeiler: als neuer Weg gespeichert unter %2")
                                         .arg(keys.at(0), keys.at(1)));

        const QVariantMap stored = m_fixture->route(keys.at(0));
        QCOMPARE(stored.value("Weg").toString(), QStringLiteral("Westweg"));
        QCOMPARE(stored.value("REG_RGGNr").toString(), Moench);
        QCOMPARE(stored.value("GRD").toString(), QStringLiteral("IV"));
        QCOMPARE(stored.value("Tipp").toString(), TwoComments.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QCOMPARE(m_fixture->tipp(keys.at(1)), QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\n"));
        // The stored routes the pages were offered stay as they were.
        QCOMPARE(m_fixture->tipp(Talweg), Old);
        QCOMPARE(m_fixture->routeKeys().size(), 3 + 2 + (otherTakesTheKey ? 2 : 0));
    }

    // The choice in a candidates row can change until the row is saved: choosing a stored route
    // after "Neuer Weg" compares with that route again, and the other way round.
    void changesTheChoiceBeforeTheSave_data()
    {
        // Choices applied in order, then the state the last one must leave: outcome, key, new
        // count and the row's text.
        QTest::addColumn<QStringList>("choices"); // a candidate's name, or "Neuer Weg"
        QTest::addColumn<BatchOutcome>("outcome");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<QString>("text");
        // After "Neuer Weg", choosing Talweg compares again and finds one new entry, the page's
        // second.
        QTest::newRow("new route, then a stored route with new comments")
            << QStringList{"Neuer Weg", "Talweg"} << BatchOutcome::NewComments << Talweg << 1
            << "Talweg gewählt: 1 neuer Eintrag";
        // Nordkante holds the page's entries, so the comparison finds nothing new and no count
        // remains from the earlier choice.
        QTest::newRow("new route, then a stored route holding the comments")
            << QStringList{"Neuer Weg", "Nordkante"} << BatchOutcome::NothingNew << Moench + "002" << 0
            << "Nordkante gewählt: bekannt, nichts Neues";
        // Going back to "Neuer Weg" drops the key and counts every stamp on the page: 2.
        QTest::newRow("a stored route, then a new route")
            << QStringList{"Talweg", "Neuer Weg"} << BatchOutcome::NewRoute << QString() << 2
            << "„Neuer Weg“ gewählt: noch nicht im Steigheft";
        QTest::newRow("new route, a stored route, new route again")
            << QStringList{"Neuer Weg", "Talweg", "Neuer Weg"} << BatchOutcome::NewRoute << QString() << 2
            << "„Neuer Weg“ gewählt: noch nicht im Steigheft";
    }
    // Each choice works on the page the previous choice left.
    void changesTheChoiceBeforeTheSave()
    {
        QFETCH(QStringList, choices);
        QFETCH(BatchOutcome, outcome);
        QFETCH(QString, reg);
        QFETCH(int, newCount);
        QFETCH(QString, text);

        BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/9")),
                                     body("Westweg [IV]", "Mönch, Rathener Gebiet", TwoComments));
        for (const QString &choice : std::as_const(choices)) {
            if (choice == QLatin1String("Neuer Weg"))
                chooseNewRoute(page);
            else
                chooseCandidate(*m_logbook, page, choice == QLatin1String("Talweg") ? 1 : 0);
        }
        QCOMPARE(page.outcome, outcome);
        QCOMPARE(page.reg, reg);
        QCOMPARE(page.newCount, newCount);
        // chosenRoute is cleared by "Neuer Weg" and set by a candidate, so only the last choice
        // shows.
        QCOMPARE(page.chosenRoute, outcome == BatchOutcome::NewRoute ? QString() : choices.last());
        // New lines exist only while a comparison found some; neither a new route nor nothing new
        // keeps lines from an earlier choice.
        QCOMPARE(page.newLines.isEmpty(), outcome != BatchOutcome::NewComments);
        QCOMPARE(page.route, QStringLiteral("Westweg"));
        QCOMPARE(newRouteChosen(page), outcome == BatchOutcome::NewRoute);
        // Builds the row's text as the window shows it: the chosen route's name before the outcome
        // text when a stored route is chosen.
        const QString shown = page.chosenRoute.isEmpty()
                                ? outcomeText(page)
                                : page.chosenRoute + QStringLiteral(" gewählt: ") + outcomeText(page);
        QCOMPARE(shown, text);

        // The save does what the last choice says, and nothing else.
        const QStringList keysBefore = m_fixture->routeKeys();
        GradeDouble grades;
        grades.grd = QStringLiteral("IV");
        BatchSave save;
        // For a new route the key is the summit's next free number. Writing it adds exactly that
        // key and leaves Talweg's comments alone.
        if (outcome == BatchOutcome::NewRoute) {
            BatchSave refusal;
            const std::optional<QString> key = keyForNewRoute(*m_logbook, page, refusal);
            QCOMPARE(key, std::optional<QString>(Moench + "003"));
            save = saveNewRoute(*m_logbook, page, *key, grades);
            QCOMPARE(save.outcome, BatchSave::Outcome::NewRouteSaved);
            QStringList keysAfter = keysBefore + QStringList{Moench + "003"};
            keysAfter.sort();
            QCOMPARE(m_fixture->routeKeys(), keysAfter);
            QCOMPARE(m_fixture->tipp(Talweg), Old);
        } else {
            // A page that is a stored route now is no new route.
            BatchSave refusal;
            // A page matched to a stored route gets no key for a new route, and saveNewRoute
            // refuses even when handed a key.
            QVERIFY(!keyForNewRoute(*m_logbook, page, refusal));
            QCOMPARE(saveNewRoute(*m_logbook, page, Moench + "003", grades).outcome, BatchSave::Outcome::Failed);
            // Only NewComments is savable; a NothingNew row makes the save report failure. Either
            // way no key is added, and Talweg changes only when it was the last choice.
            save = saveNewComments(*m_logbook, page);
            QCOMPARE(save.outcome,
                     outcome == BatchOutcome::NewComments ? BatchSave::Outcome::Saved : BatchSave::Outcome::Failed);
            QCOMPARE(m_fixture->routeKeys(), keysBefore);
            QCOMPARE(m_fixture->tipp(Talweg),
                     reg == Talweg ? Old + QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\nzweite Zeile\r\n") : Old);
        }
    }

    // A new route's row shows the number of entries its save stores and the very text it stores,
    // whatever the page holds: for a summit without routes and for "Neuer Weg" chosen alike.
    void showsWhatANewRouteStores_data()
    {
        // The page's comment lines and the number of stamped entries among them, which is what the
        // new route's row must show and store.
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<int>("entries");
        // A line before the first stamp, an empty line, a stamp followed by extra words, and text
        // with umlauts and a euro sign: all lines are stored as they are, and only the two stamp
        // lines count.
        QTest::newRow("lines before the first entry, an empty line")
            << QStringList{"Vorab eine Zeile ohne Stempel", "01.05.2021 10:00 Anna", "", "02.06.2022 09:05 Bert Groß",
                           "Schöner Riß, Ösen für 5 €."}
            << 2;
        // Text without any stamp is still stored but counts 0 entries.
        QTest::newRow("text without an entry") << QStringList{"nur Text"} << 0;
        // A broken stamp does not fail a new route, since no comparison with stored comments is
        // made. It counts as an entry.
        QTest::newRow("a stamp that is no date") << QStringList{"31.02.2022 09:05 Bert", "neu"} << 1;
    }
    // The same page is examined at a summit without routes and at one with routes, where "Neuer
    // Weg" has to be chosen. The counts and text must agree both times.
    void showsWhatANewRouteStores()
    {
        QFETCH(QStringList, comments);
        QFETCH(int, entries);

        // At a summit without routes, and "Neuer Weg" chosen at a summit with routes.
        for (const QString &place : {QStringLiteral("Leerer Turm, Rathener Gebiet"),
                                     QStringLiteral("Mönch, Rathener Gebiet")}) {
            BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/5")),
                                         body("Rauchfang [III]", place, comments));
            if (page.outcome == BatchOutcome::Candidates)
                chooseNewRoute(page);
            QCOMPARE(page.outcome, BatchOutcome::NewRoute);
            QCOMPARE(page.newCount, entries);
            // newRouteComments gives the text and count the row shows; they are compared below
            // with what the save really stores.
            const NewRouteComments shown = newRouteComments(page);
            QCOMPARE(shown.entryCount, entries);

            GradeDouble grades;
            grades.grd = QStringLiteral("III");
            BatchSave refusal;
            const std::optional<QString> key = keyForNewRoute(*m_logbook, page, refusal);
            QVERIFY(key);
            const BatchSave save = saveNewRoute(*m_logbook, page, *key, grades);
            QCOMPARE(save.outcome, BatchSave::Outcome::NewRouteSaved);
            const QString stored = m_fixture->tipp(save.reg);
            QCOMPARE(stored, shown.text);
            QCOMPARE(stored, comments.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            // Splitting on CRLF leaves an empty last element after the final break; it has no
            // stamp and does not count.
            QCOMPARE(int(stampsIn(stored.split(QStringLiteral("\r\n")))), entries);
        }
    }

    // Whether a grade is chosen, whether another writer fills the summit before the save, and the
    // refusal the save must give.
    void refusesANewRouteWithoutWriting_data()
    {
        QTest::addColumn<bool>("gradeChosen");
        QTest::addColumn<bool>("summitFull");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no grade chosen") << false << false
                                         << "Der Weg wurde nicht gespeichert: im Feld „Grad af“ ist kein Grad gewählt";
        // With a route stored at 999 there is no number above the highest key, and the save
        // refuses although lower numbers are free. So the save does not fill gaps.
        QTest::newRow("summit full by the save") << true << true
                                     << "Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!";
    }
    void refusesANewRouteWithoutWriting()
    {
        QFETCH(bool, gradeChosen);
        QFETCH(bool, summitFull);
        QFETCH(QString, problem);
        const BatchPage page = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/5")),
                                           body("AW [II]", "Leerer Turm, Rathener Gebiet", TwoComments));
        BatchSave refusal;
        const std::optional<QString> key = keyForNewRoute(*m_logbook, page, refusal);
        // Before any other write, the proposed key is the summit's first.
        QCOMPARE(key, std::optional<QString>(Empty + "001"));
        if (summitFull) {
            // Another program takes the key and the last number before the save.
            m_fixture->addRoute(Empty + "001", QStringLiteral("Erster Weg"), Empty);
            m_fixture->addRoute(Empty + "999", QStringLiteral("Letzter Weg"), Empty);
        }
        // The keys before the save; a refused save must leave them unchanged.
        const QStringList before = m_fixture->routeKeys();
        GradeDouble grades;
        if (gradeChosen)
            grades.grd = QStringLiteral("III");
        bool told = false;
        // The listener may only hear of a save that was written, so a refusal must not call it.
        const BatchSave save = saveNewRoute(*m_logbook, page, *key, grades, [&](const SavedRoute &) { told = true; });
        QCOMPARE(save.outcome, BatchSave::Outcome::Failed);
        QCOMPARE(save.problem, problem);
        QCOMPARE(m_fixture->routeKeys(), before);
        QVERIFY(!told);
        // Once the summit is full, asking for a key is refused as well, and refusal carries the
        // same problem as the save.
        if (summitFull) {
            QVERIFY(!keyForNewRoute(*m_logbook, page, refusal));
            QCOMPARE(refusal.problem, problem);
        }
    }

    // The listener hears of each save after its commit, with what undo needs; what it throws
    // never undoes the save, and the row says it cannot be undone from the window.
    void tellsTheListenerOfEachSave_data()
    {
        // Whether the listener throws after a save.
        QTest::addColumn<bool>("listenerThrows");
        QTest::newRow("listener takes it") << false;
        QTest::newRow("listener fails") << true;
    }
    // One comment save, one new-route save and one save with nothing new all go through the same
    // listener, which records what it hears and may throw.
    void tellsTheListenerOfEachSave()
    {
        QFETCH(bool, listenerThrows);
        QList<SavedRoute> told;
        // A throwing listener must not make the save fail or be undone; the save only records it
        // in listenerFailed.
        const SaveListener listener = [&](const SavedRoute &saved) {
            told << saved;
            if (listenerThrows)
                throw Failure(QStringLiteral("Verlauf nicht schreibbar"));
        };
        const QUrl talwegPage(QStringLiteral("http://127.0.0.1/wege/weg/1"));
        const BatchPage known = examinePage(*m_logbook, talwegPage, body("Talweg [VIIb]", "Mönch, Rathener Gebiet", TwoComments));
        const BatchSave append = saveNewComments(*m_logbook, known, listener);
        QCOMPARE(append.outcome, BatchSave::Outcome::Saved);
        const BatchPage fresh = examinePage(*m_logbook, QUrl(QStringLiteral("http://127.0.0.1/wege/weg/5")),
                                            body("AW [II]", "Leerer Turm, Rathener Gebiet", TwoComments));
        GradeDouble grades;
        grades.grd = QStringLiteral("III");
        // The key is given directly; it is the summit's first free key, so no keyForNewRoute call
        // is needed.
        const BatchSave added = saveNewRoute(*m_logbook, fresh, Empty + "001", grades, listener);
        QCOMPARE(added.outcome, BatchSave::Outcome::NewRouteSaved);
        // Nothing new: nothing saved, nobody told.
        QCOMPARE(saveNewComments(*m_logbook, known, listener).outcome, BatchSave::Outcome::NothingNew);

        // Two writes, two calls; the save with nothing new called nobody.
        QCOMPARE(told.size(), 2);
        const SavedRoute &appended = told.at(0);
        QCOMPARE(appended.kind, SavedRoute::Kind::CommentsAppended);
        QCOMPARE(appended.reg, Talweg);
        QCOMPARE(appended.summitName, QStringLiteral("Mönch"));
        QCOMPARE(appended.routeName, QStringLiteral("Talweg"));
        QCOMPARE(appended.pageAddress, talwegPage.toString());
        QCOMPARE(appended.logbook, m_logbook->location());
        // The comments before the save plus the appended text must equal the stored text, which is
        // what an undo needs to restore the old text.
        QCOMPARE(appended.commentsBefore, Old);
        QCOMPARE(appended.commentsBefore + appended.appended, m_fixture->tipp(Talweg));
        // The save time is given in UTC.
        QCOMPARE(appended.savedAt.timeSpec(), Qt::UTC);
        const SavedRoute &newRoute = told.at(1);
        QCOMPARE(newRoute.kind, SavedRoute::Kind::NewRoute);
        QCOMPARE(newRoute.reg, Empty + "001");
        QCOMPARE(newRoute.newRoute.reg, Empty + "001");
        QCOMPARE(newRoute.newRoute.name, QStringLiteral("Alter Weg"));
        QCOMPARE(newRoute.newRoute.grade, QStringLiteral("III"));
        // For a new route the listener gets the stored row's key, name, grade and exact comment
        // text.
        QCOMPARE(newRoute.newRoute.comments, m_fixture->tipp(Empty + "001"));

        // Stored either way.
        QCOMPARE(m_fixture->tipp(Talweg), Old + QStringLiteral("02.06.2022 09:05 Bert\r\nneu\r\nzweite Zeile\r\n"));
        // Both writes stayed stored whether or not the listener threw; only the flag and the
        // save's text tell the difference.
        QCOMPARE(append.listenerFailed, listenerThrows);
        QCOMPARE(added.listenerFailed, listenerThrows);
        // Only a failed listener adds the note that the save cannot be undone from the window.
        QCOMPARE(saveText(added).endsWith(QStringLiteral("; im Fenster nicht rückgängig zu machen")), listenerThrows);
    }

    // The history names the route an append wrote to as the logbook names it, with its key,
    // however the page was matched to it: a candidate chosen in the row, umlauts spelled out, the
    // name in another case; the summit as the review shows it.
    void namesTheRouteWritten_data()
    {
        // A page title and place, the candidate chosen (-1: matched directly), and the route name,
        // key and summit name the listener must hear.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("chosen"); // -1: matched without a choice
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("summit");
        // Index 1 is Talweg, since candidates come sorted by name; the listener must name Talweg,
        // not the page's Westweg.
        QTest::newRow("candidate chosen") << "Westweg [IV]" << "Mönch, Rathener Gebiet" << 1 << "Talweg" << Talweg << "Mönch";
        QTest::newRow("umlauts spelled out, summit swapped")
            << "Suedriss [V]" << "Großer Wehlturm, Kleiner Wehlturm, Wehlener Gebiet" << -1 << "Südriss" << Suedriss
            << "Kleiner Wehlturm Großer Wehlturm";
        QTest::newRow("name in other case") << "TALWEG [VIIb]" << "Mönch, Rathener Gebiet" << -1 << "Talweg" << Talweg << "Mönch";
    }
    // Each row saves Talweg or Südriss, whose stored comments lack the page's newer entries, so
    // exactly one save and one call happen.
    void namesTheRouteWritten()
    {
        QFETCH(QString, title);
        QFETCH(QString, place);
        QFETCH(int, chosen);
        QFETCH(QString, route);
        QFETCH(QString, reg);
        QFETCH(QString, summit);
        const QUrl address(QStringLiteral("http://127.0.0.1/wege/weg/7"));
        BatchPage page = examinePage(*m_logbook, address, body(title, place, TwoComments));
        if (chosen >= 0)
            chooseCandidate(*m_logbook, page, chosen);
        QCOMPARE(page.reg, reg);
        QList<SavedRoute> told;
        const BatchSave save = saveNewComments(*m_logbook, page, [&](const SavedRoute &saved) { told << saved; });
        // The save must count as saved or already stored; saveText is printed when it does not.
        QVERIFY2(savedOrStored(save), qPrintable(saveText(save)));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().reg, reg);
        QCOMPARE(told.first().routeName, route);
        QCOMPARE(told.first().summitName, summit);
        // The summit the listener hears is the one the page shows, the stored summit name.
        QCOMPARE(told.first().summitName, page.summit);
        QCOMPARE(told.first().pageAddress, address.toString());
    }

    // A save outcome with a count, and the exact text saveText must give.
    void countsInTheSingularAndThePlural_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one saved") << int(BatchSave::Outcome::Saved) << 1 << "1 Eintrag gespeichert";
        QTest::newRow("two saved") << int(BatchSave::Outcome::Saved) << 2 << "2 Einträge gespeichert";
        // A save that found the logbook changed names the newest stored stamp in its text before
        // the count.
        QTest::newRow("one newer") << int(BatchSave::Outcome::SavedNewer) << 1
                                   << "Steigheft inzwischen geändert (letzte Eintragung von 02.06.2022 09:05); 1 neuerer "
                                      "Eintrag gespeichert";
        QTest::newRow("three newer") << int(BatchSave::Outcome::SavedNewer) << 3
                                     << "Steigheft inzwischen geändert (letzte Eintragung von 02.06.2022 09:05); 3 neuere "
                                        "Einträge gespeichert";
    }
    // Fills only the fields saveText and outcomeText read, without a logbook.
    void countsInTheSingularAndThePlural()
    {
        QFETCH(int, outcome);
        QFETCH(int, count);
        QFETCH(QString, text);
        BatchSave save;
        save.outcome = BatchSave::Outcome(outcome);
        save.savedCount = count;
        save.newestStored = QStringLiteral("02.06.2022 09:05");
        QCOMPARE(saveText(save), text);
        BatchPage page;
        page.outcome = BatchOutcome::NewComments;
        page.newCount = count;
        // outcomeText for new comments uses the same singular and plural as the save text.
        QCOMPARE(outcomeText(page), count == 1 ? QStringLiteral("1 neuer Eintrag") : QStringLiteral("%1 neue Einträge").arg(count));
    }

    // The heading tells the truth in every state: a run ended early, rows saved, nothing ticked.
    void headsTheReviewWithWhatIsTrueNow_data()
    {
        // Pages visited, links found, rows saved, rows still ticked, and the heading's first part.
        QTest::addColumn<int>("visited");
        QTest::addColumn<int>("linkCount");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("ticked");
        QTest::addColumn<QString>("heading");
        QTest::newRow("one page, one ticked") << 1 << 1 << 0 << 1 << "1 Seite besucht. 1 Weg ist zum Speichern angehakt.";
        QTest::newRow("all visited, nothing ticked")
            << 12 << 12 << 0 << 0 << "12 Seiten besucht. Kein Weg ist zum Speichern angehakt.";
        // Fewer pages visited than links found reads "x von y"; the pages not visited are 12 - 3 =
        // 9.
        QTest::newRow("cancelled after three of twelve")
            << 3 << 12 << 0 << 2 << "3 von 12 Seiten besucht, 9 Seiten nicht besucht. 2 Wege sind zum Speichern angehakt.";
        QTest::newRow("one page not visited")
            << 11 << 12 << 0 << 2 << "11 von 12 Seiten besucht, 1 Seite nicht besucht. 2 Wege sind zum Speichern angehakt.";
        // The saved count appears only when above 0; with 0 that sentence is left out, as in the
        // rows above.
        QTest::newRow("after saving, one left ticked")
            << 6 << 6 << 5 << 1 << "6 Seiten besucht. 5 Wege gespeichert. 1 Weg ist zum Speichern angehakt.";
        QTest::newRow("after saving one, nothing left")
            << 6 << 6 << 1 << 0 << "6 Seiten besucht. 1 Weg gespeichert. Kein Weg ist zum Speichern angehakt.";
    }
    // Every heading ends with the same fixed hint about choices and opening a page.
    void headsTheReviewWithWhatIsTrueNow()
    {
        QFETCH(int, visited);
        QFETCH(int, linkCount);
        QFETCH(int, saved);
        QFETCH(int, ticked);
        QFETCH(QString, heading);
        QCOMPARE(reviewHeading(visited, linkCount, saved, ticked),
                 heading + QStringLiteral(" Bei mehreren Kandidaten den Weg oder „Neuer Weg“ in der Zeile wählen; "
                                          "Doppelklick oder Eingabetaste öffnet die Seite im unteren Browser."));
    }

    // The summary names every route with what happened to it, grouped, counts in singular or plural.
    void summarisesEachRouteSaved()
    {
        // Builds pages and saves by hand, without a logbook, filling only what saveSummary reads.
        BatchPage talweg;
        talweg.outcome = BatchOutcome::NewComments;
        talweg.summit = QStringLiteral("Mönch");
        talweg.route = QStringLiteral("Talweg");
        talweg.reg = Talweg;
        // A copy of talweg whose row chose Nordkante; the summary names the chosen route and its
        // key, not the page's title.
        BatchPage chosen = talweg;
        chosen.outcome = BatchOutcome::NewComments;
        chosen.route = QStringLiteral("Westweg");
        chosen.chosenRoute = QStringLiteral("Nordkante");
        chosen.reg = Moench + "002";
        // New-route pages have no key; the summary names them by the page's route name.
        BatchPage fresh;
        fresh.outcome = BatchOutcome::NewRoute;
        fresh.summit = QStringLiteral("Leerer Turm");
        fresh.route = QStringLiteral("Alter Weg");
        BatchPage other = fresh;
        other.route = QStringLiteral("Talblick");

        BatchSave two;
        two.outcome = BatchSave::Outcome::Saved;
        two.savedCount = 2;
        BatchSave none;
        none.outcome = BatchSave::Outcome::NothingNew;
        none.newestStored = QStringLiteral("02.06.2022 09:05");
        BatchSave added;
        added.outcome = BatchSave::Outcome::NewRouteSaved;
        added.reg = Empty + "001";
        // Only problem and detail are set, and the expected summary lists this save among the
        // failed ones, with the detail in parentheses after the problem.
        BatchSave broken;
        broken.problem = QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert");
        broken.detail = QStringLiteral("'31.02.2022 10:00' ist kein gültiges Datum mit Uhrzeit");

        // Groups follow a fixed order: saved (new comments and new routes together), nothing new,
        // skipped, failed. Each group's heading counts its routes. The routes' keys appear in
        // parentheses only where a stored route was written or compared.
        QCOMPARE(saveSummary({{talweg, two}, {chosen, none}, {fresh, added}, {other, skippedSave()}, {talweg, broken}}),
                 QStringLiteral("Gespeichert: 2 Wege\r"
                                "Mönch, Talweg (SSRA001001): 2 Einträge gespeichert\r"
                                "Leerer Turm, Alter Weg: als neuer Weg gespeichert unter SSRA002001\r"
                                "Nichts Neues: 1 Weg\r"
                                "Mönch, Nordkante (SSRA001002): nichts Neues: schon im Steigheft (letzte Eintragung von "
                                "02.06.2022 09:05)\r"
                                "Übersprungen: 1 Weg\r"
                                "Leerer Turm, Talblick: Grad-Dialog abgebrochen\r"
                                "Fehlgeschlagen: 1 Weg\r"
                                "Mönch, Talweg (SSRA001001): Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde "
                                "nichts gespeichert ('31.02.2022 10:00' ist kein gültiges Datum mit Uhrzeit)"));
        // A single saved route gives the singular in its heading.
        QCOMPARE(saveSummary({{fresh, added}}),
                 QStringLiteral("Gespeichert: 1 Weg\rLeerer Turm, Alter Weg: als neuer Weg gespeichert unter SSRA002001"));
    }

private:
    // Counts the lines that EntryStamp finds a stamp in, the same count the page's newCount and a
    // stored text's entries are checked against.
    static qsizetype stampsIn(const QStringList &lines)
    {
        return std::count_if(lines.begin(), lines.end(), [](const QString &line) { return !EntryStamp(line).isEmpty(); });
    }

    // The fixture owns the test database for one test; the logbook is opened on it in init and
    // both are reset in cleanup.
    std::unique_ptr<LogbookFixture> m_fixture;
    std::unique_ptr<Logbook> m_logbook;
};

// Runs the tests with a core application and no GUI; the moc include is needed because TestBatch
// declares Q_OBJECT in this source file.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
