// "Neues auf meinen Wegen" through the real window, the real browsers and a real logbook, against
// a site served on 127.0.0.1 whose route pages an earlier "Alle Wege dieser Seite" has seen. The
// program opens the logbook by its alias, as a start does.

#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "history/History.h"
#include "stores/OpenLogbook.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchTakeOver.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/SeenRoutesRun.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace {

// Every test starts with this many route pages linked from the summit page and the same number of
// routes in the logbook, so a full run has RouteCount rows.
constexpr int RouteCount = 30;
// Route keys are this summit key followed by a three-digit number; see routeKey.
const QString Falkenstein = QStringLiteral("SSSC010");
// The text every route starts with, in its stored form: a header line and a text line, each ending
// in CRLF. OldComment is the same entry as a page shows it, so a page with only OldComment has
// nothing new.
const QString Old = QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n");
const RouteComment OldComment{QStringLiteral("01.05.2021 10:00 Anna"), {QStringLiteral("alt")}};
// Bert carries ß, umlauts and a euro sign, so the checks on BertStored also cover how non-ASCII
// text is read from the page and written to the logbook.
const RouteComment Bert{QStringLiteral("02.06.2022 09:05 Bert Groß"), {QStringLiteral("Schöner Riß, Ösen für 5 €.")}};
const RouteComment Carl{QStringLiteral("03.07.2022 12:00 Carl"), {QStringLiteral("zweite Zeile")}};
// The stored forms that a save appends after Old. For route 7 the expected value is Old +
// BertStored + CarlStored, in the order the entries appear on the page.
const QString BertStored = QStringLiteral("02.06.2022 09:05 Bert Groß\r\nSchöner Riß, Ösen für 5 €.\r\n");
const QString CarlStored = QStringLiteral("03.07.2022 12:00 Carl\r\nzweite Zeile\r\n");

// Pads the number to at least three digits: routeKey(7) gives "SSSC010007" and routeKey(330) gives
// "SSSC010330".
QString routeKey(int n)
{
    return Falkenstein + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Pads to at least two digits: routeName(7) gives "Weg 07" and routeName(330) gives "Weg 330".
QString routeName(int n)
{
    return QStringLiteral("Weg %1").arg(n, 2, 10, QLatin1Char('0'));
}

// Not padded: routePath(7) gives "/wege/weg/falkenstein/7". The tests compare these paths with the
// review's rows and with the server's request log.
QString routePath(int n)
{
    return QStringLiteral("/wege/weg/falkenstein/%1").arg(n);
}

// Builds the summit page's HTML as UTF-8 bytes, with one div per link. Each href is HTML-escaped
// and used both as the link target and as its visible text.
QByteArray summitPage(const QStringList &hrefs)
{
    QString body;
    for (const QString &href : hrefs)
        body += QStringLiteral("<div><a href=\"%1\">%1</a></div>\n").arg(href.toHtmlEscaped());
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Falkenstein</title>"
                          "</head>\n<body>\n<div>Wege am Falkenstein</div>\n%1</body></html>\n")
        .arg(body)
        .toUtf8();
}

} // namespace

// Each test starts from the state that init builds: a fresh logbook, a fresh history file, and one
// "Alle Wege dieser Seite" run over the summit page that remembered all RouteCount route pages.
class TestSeenRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bringsTheSeenRoutesUpToDate();
    void aCancelledRunContinuesWhereItStopped();
    void stopsWhenTheSiteAsksForFewerRequests();
    void followsARedirectOnlyWithinTheSite();
    void theBatchShowsAMovedPageToo();
    void asksBeforeALongRunWithTheLeastTimeItTakes();
    void tellsOnceOfRoutesWithoutAKnownPage();
    void aLongRunIsCancelledAndContinued();
    void withoutRememberedPagesItSaysHowTheyComeAbout();
    void aTakeOverRemembersItsPage();

private:
    // Finds a named child of the main window, cast to Widget. The default QWidget is enough for
    // clicking a button.
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    // Tests call this again after init to put other comments on a page that was already seen; the
    // review's outcomes show that the later call takes effect.
    void setRoutePage(int n, const QList<RouteComment> &comments);
    // Clicks the button and waits until the visits are over and the review is open.
    void runAndWait(const char *button);
    // Paths of the current review's rows in the review's order. The tests treat this order as the
    // order of the visits.
    QStringList visitedPaths() const;
    // Gives "<nicht besucht>" when no row has the path, so a page the run never reached compares
    // as a plain string.
    QString outcomeOf(const QString &path) const;
    // The text below the review's table with the row of this page selected.
    QString detailOf(const QString &path) const;
    // Maps each route key to its stored comments, or to "<kein Weg>" when the route has none.
    QMap<QString, QString> storedComments() const;

    // Holds the history file. init removes the file before each test, but
    // withoutRememberedPagesItSaysHowTheyComeAbout reopens the file that init filled.
    QTemporaryDir m_dir;
    TestSite m_site;
    std::unique_ptr<LogbookFixture> m_logbook;
    // Records message boxes. Tests expect either none or an exact count, so a stray message fails
    // them.
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    // Non-owning; it points into m_program and is cleared in cleanup once the program is gone.
    MainWindow *m_window = nullptr;
};

// Runs once. The summit page with links to all RouteCount route paths then stays on the server for
// every test.
void TestSeenRoutes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_site.start());
    QStringList links;
    for (int n = 1; n <= RouteCount; ++n)
        links << routePath(n);
    m_site.server().setPage(QStringLiteral("/wege/gipfel/falkenstein"), summitPage(links));
}

// Rebuilds per-test state so changes made by one test (new comments, status 404 or 429, redirects
// to pages) don't leak into the next.
void TestSeenRoutes::init()
{
    // Every route page as the earlier run found it.
    for (int n = 1; n <= RouteCount; ++n) {
        // Resets the page to only the old entry and status 200, undoing the 404 and 429 that some
        // tests set.
        setRoutePage(n, {OldComment});
        m_site.server().setStatus(routePath(n), 200);
    }

    // Every route is stored with Old, the same entry the pages show, so a page left as it is reads
    // as "bekannt, nichts Neues".
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Falkenstein"), Falkenstein, QStringLiteral("SSSC"));
    for (int n = 1; n <= RouteCount; ++n)
        m_logbook->addRoute(routeKey(n), routeName(n), Falkenstein, Old);

    const QString historyFile = m_dir.filePath(QStringLiteral("verlauf.sqlite"));
    QFile::remove(historyFile);
    m_messages = std::make_unique<MessageRecorder>();
    m_program = std::make_unique<Program>(openLogbook(QStringLiteral("HEFTBASIS")), historyFile);
    m_window = &m_program->window();
    m_program->buildGradeDialog();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Zero delay lets the visits run back to back; asksBeforeALongRunWithTheLeastTimeItTakes sets
    // DefaultDelay again because its time estimate depends on the pause.
    m_program->batchTakeOver().visitor().setDelay(std::chrono::milliseconds(0));

    // The earlier batch run over the summit's page that saw every route page.
    auto *upper = control<QWebEngineView>("WebBrowser1");
    // The spy exists before load() is called, and the wait makes sure the summit page has finished
    // loading before the batch button is clicked.
    QSignalSpy loads(upper, &QWebEngineView::loadFinished);
    upper->load(m_site.url(QStringLiteral("/wege/gipfel/falkenstein")));
    QVERIFY(loads.wait(30000));
    runAndWait("BitBtnAlleWege");
    // One remembered page for each route link on the summit page, all under this logbook's
    // location.
    QCOMPARE(m_program->history().seenPages(m_program->logbook().location()).size(), RouteCount);
    // Closing this review means the test's own runAndWait waits for the review of its own run.
    m_program->batchTakeOver().review()->close();
    QVERIFY(m_messages->messages.isEmpty());
}

// The program is reset first because the window belongs to it. The logbook fixture it opened by
// alias is reset last.
void TestSeenRoutes::cleanup()
{
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
}

void TestSeenRoutes::setRoutePage(int n, const QList<RouteComment> &comments)
{
    // Every route page has the same grade and area; only the path, the name and the comments
    // differ between routes.
    m_site.addRoutePage(SitePage{routePath(n), routeName(n), QStringLiteral("V"), QStringLiteral("Falkenstein, Schrammsteine"),
                                 comments});
}

void TestSeenRoutes::runAndWait(const char *button)
{
    // The spy is attached before the click, so a reviewReady emitted at any point during the run
    // is caught. The 180 s limit is long enough for the 350-page runs.
    QSignalSpy ready(&m_program->batchTakeOver(), &BatchTakeOver::reviewReady);
    QTest::mouseClick(control(button), Qt::LeftButton);
    QVERIFY(ready.wait(180000));
}

QStringList TestSeenRoutes::visitedPaths() const
{
    QStringList paths;
    for (const BatchPage &page : m_program->batchTakeOver().review()->pages())
        paths << page.url.path();
    return paths;
}

// Relies on the table's rows being in the same order as review->pages(): the row index found in
// pages() is used to read the table.
QString TestSeenRoutes::outcomeOf(const QString &path) const
{
    const BatchReviewDialog *review = m_program->batchTakeOver().review();
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    for (int row = 0; row < review->pages().size(); ++row) {
        if (review->pages().at(row).url.path() == path)
            return table->item(row, BatchReviewDialog::OutcomeColumn)->text();
    }
    return QStringLiteral("<nicht besucht>");
}

// Selecting the row makes the BatchDetail label show that page; if no row matches, the label keeps
// the text for whatever was selected before.
QString TestSeenRoutes::detailOf(const QString &path) const
{
    const BatchReviewDialog *review = m_program->batchTakeOver().review();
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    for (int row = 0; row < review->pages().size(); ++row) {
        if (review->pages().at(row).url.path() == path)
            table->selectRow(row);
    }
    return findControl<QLabel>(*review, "BatchDetail")->text();
}

QMap<QString, QString> TestSeenRoutes::storedComments() const
{
    QMap<QString, QString> comments;
    // Reads through a separate reader opened from the fixture rather than through the program. A
    // comparison therefore shows what the logbook holds, not what the review displays.
    const std::unique_ptr<Logbook> reader = m_logbook->open();
    for (const QString &key : m_logbook->routeKeys())
        comments.insert(key, reader->storedComments(key).value_or(QStringLiteral("<kein Weg>")));
    return comments;
}

// New comments on two seen routes are found and saved only on "Ausgewählte speichern"; a page that
// is gone is marked so and not visited again.
void TestSeenRoutes::bringsTheSeenRoutesUpToDate()
{
    // Route 3 gets one new entry and route 7 gets two; route 5 answers 404 as a page that is gone.
    setRoutePage(3, {OldComment, Bert});
    setRoutePage(7, {OldComment, Bert, Carl});
    m_site.server().setStatus(routePath(5), 404);
    const QMap<QString, QString> before = storedComments();

    runAndWait("BitBtnMeineWege");
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    // The visit list holds every remembered page, including the one that will answer 404.
    QCOMPARE(m_program->seenRoutes().visiting().size(), RouteCount);
    QCOMPARE(visitedPaths().size(), RouteCount);
    // The progress and the review are the run's own, not those of "Alle Wege dieser Seite".
    QCOMPARE(m_program->batchTakeOver().progress()->windowTitle(), QString("Neues auf meinen Wegen"));
    QCOMPARE(m_program->batchTakeOver().review()->windowTitle(), QString("Neues auf meinen Wegen"));
    QCOMPARE(outcomeOf(routePath(3)), QString("1 neuer Eintrag"));
    QCOMPARE(outcomeOf(routePath(7)), QString("2 neue Einträge"));
    QCOMPARE(outcomeOf(routePath(5)), QString("nicht geladen: HTTP 404"));
    // Route 1 stands for the untouched pages: the page shows only OldComment, which equals the
    // stored Old.
    QCOMPARE(outcomeOf(routePath(1)), QString("bekannt, nichts Neues"));
    // Nothing is stored before the review's save.
    QCOMPARE(storedComments(), before);
    const QList<SeenPage> remembered = m_program->history().seenPages(m_program->logbook().location());
    // Every remembered page carries run 1 after this run; only page 5 becomes Gone. For page 7,
    // newestStamp is the leading date and time of Carl's header, "03.07.2022 12:00", without the
    // name.
    for (const SeenPage &page : remembered) {
        const bool gone = QUrl(page.address).path() == routePath(5);
        QCOMPARE(page.state, gone ? SeenPage::State::Gone : SeenPage::State::Ok);
        QCOMPARE(page.run, qint64(1));
        if (QUrl(page.address).path() == routePath(7))
            QCOMPARE(page.newestStamp, QString("03.07.2022 12:00"));
    }

    // Saving appends the ticked new entries after the stored text.
    m_program->batchTakeOver().review()->saveTicked();
    QMap<QString, QString> expected = before;
    expected[routeKey(3)] = Old + BertStored;
    expected[routeKey(7)] = Old + BertStored + CarlStored;
    QCOMPARE(storedComments(), expected);
    m_program->batchTakeOver().review()->close();

    // The next run leaves the gone page out and finds nothing new.
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    runAndWait("BitBtnMeineWege");
    // RouteCount - 1 rows, because the gone page 5 is neither listed nor requested.
    QCOMPARE(visitedPaths().size(), RouteCount - 1);
    QVERIFY(!visitedPaths().contains(routePath(5)));
    QVERIFY(!m_site.server().requestedPaths().mid(requestsBefore).contains(routePath(5)));
    // The saved entries now match the page, so route 3 has nothing new.
    QCOMPARE(outcomeOf(routePath(3)), QString("bekannt, nichts Neues"));
    QCOMPARE(storedComments(), expected);
}

// "Abbrechen" keeps the pages visited so far; the next run visits the others first and the ones
// visited last at the end.
void TestSeenRoutes::aCancelledRunContinuesWhereItStopped()
{
    BatchTakeOver &batch = m_program->batchTakeOver();
    connect(&batch.visitor(), &BatchVisitor::pageStarted, this, [&batch](int number) {
        if (number != 8 || !batch.progress())
            return;
        // "Abbrechen" as the user clicks it.
        if (auto *cancel = batch.progress()->findChild<QPushButton *>())
            cancel->click();
    });
    runAndWait("BitBtnMeineWege");
    const QList<QUrl> firstOrder = m_program->seenRoutes().visiting();
    QCOMPARE(firstOrder.size(), RouteCount);
    const QStringList visited = visitedPaths();
    QVERIFY2(visited.size() >= 8 && visited.size() < RouteCount, qPrintable(visited.join(u' ')));
    // The pages visited before the cancel are a prefix of this run's visit order.
    for (int i = 0; i < visited.size(); ++i)
        QCOMPARE(visited.at(i), firstOrder.at(i).path());
    batch.review()->close();
    // Disconnecting the handler keeps the second run from being cancelled too.
    disconnect(&batch.visitor(), nullptr, this, nullptr);

    runAndWait("BitBtnMeineWege");
    QStringList second = visitedPaths();
    QCOMPARE(second.size(), RouteCount);
    QStringList expected;
    // The second run starts with the pages the first run did not reach, in the first run's order.
    // For example, with 8 visited, rows 0 to 21 are firstOrder[8..29] and the last 8 are the pages
    // visited before.
    for (int i = int(visited.size()); i < firstOrder.size(); ++i)
        expected << firstOrder.at(i).path();
    QStringList visitedLast = second.mid(RouteCount - visited.size());
    QCOMPARE(second.mid(0, RouteCount - visited.size()), expected);
    // Only which pages make up the tail is checked, not their order, so both lists are sorted
    // before comparing.
    std::sort(visitedLast.begin(), visitedLast.end());
    QStringList visitedSorted = visited;
    std::sort(visitedSorted.begin(), visitedSorted.end());
    QCOMPARE(visitedLast, visitedSorted);
}

// HTTP 429 ends the run at once, with a message; the pages it did not reach come first next time.
void TestSeenRoutes::stopsWhenTheSiteAsksForFewerRequests()
{
    m_site.server().setStatus(routePath(10), 429);
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    runAndWait("BitBtnMeineWege");
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->messages.first().text.contains("HTTP 429"), qPrintable(m_messages->texts().first()));
    const QStringList visited = visitedPaths();
    // The run stops right after the page that answered 429.
    QCOMPARE(visited.last(), routePath(10));
    // The request log since the run started equals the visited list, so no page was requested
    // after the 429.
    QCOMPARE(m_site.server().requestedPaths().mid(requestsBefore), visited);
    QVERIFY(visited.size() < RouteCount);
    const QList<SeenPage> remembered = m_program->history().seenPages(m_program->logbook().location());
    // Unlike the 404 case, a 429 leaves every remembered page in state Ok.
    QVERIFY(std::all_of(remembered.begin(), remembered.end(), [](const SeenPage &page) { return page.state == SeenPage::State::Ok; }));
    m_program->batchTakeOver().review()->close();

    m_site.server().setStatus(routePath(10), 200);
    // The first run's visit order is taken before the second run replaces it.
    const QList<QUrl> firstOrder = m_program->seenRoutes().visiting();
    runAndWait("BitBtnMeineWege");
    const QStringList second = visitedPaths();
    QCOMPARE(second.size(), RouteCount);
    // The page that answered 429 was not visited: it comes with those the run did not reach.
    QCOMPARE(second.first(), firstOrder.at(visited.size() - 1).path());
}

// A page that moved within the site is read where it landed and remembered there, the old address
// marked moved; a redirect to another site is not followed. Neither old address is asked for again.
void TestSeenRoutes::followsARedirectOnlyWithinTheSite()
{
    TestHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    const QString landed = QStringLiteral("/wege/weg/neu/4");
    m_site.addRoutePage(SitePage{landed, routeName(4), QStringLiteral("V"), QStringLiteral("Falkenstein, Schrammsteine"),
                                 {OldComment, Bert}});
    m_site.server().setRedirect(routePath(4), m_site.url(landed));
    QUrl away = elsewhere.url(routePath(6));
    away.setHost(QStringLiteral("localhost"));
    elsewhere.setPage(routePath(6), m_site.server().url(routePath(6)).toEncoded());
    m_site.server().setRedirect(routePath(6), away);
    const QMap<QString, QString> before = storedComments();

    runAndWait("BitBtnMeineWege");
    // The redirects are cleared once the run is over, so the last run is judged only by which
    // paths it asks for.
    m_site.server().setRedirect(routePath(4), QUrl());
    m_site.server().setRedirect(routePath(6), QUrl());
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    // Still RouteCount rows: the moved page's row sits under the path it landed on, and route 6
    // has a row under its own path.
    QCOMPARE(visitedPaths().size(), RouteCount);
    // The moved page's row says where it was read, the text below its table where it was before.
    const QString landedAddress = m_site.url(landed).toDisplayString();
    QCOMPARE(outcomeOf(landed), QString("1 neuer Eintrag – umgezogen nach ") + landedAddress);
    QCOMPARE(detailOf(landed), QString("1 neuer Eintrag – umgezogen nach %1\nbisherige Adresse: %2")
                                   .arg(landedAddress, m_site.url(routePath(4)).toDisplayString()));
    QCOMPARE(outcomeOf(routePath(6)), QString("nicht geladen: weitergeleitet zu einer anderen Website (localhost), nicht besucht"));
    QCOMPARE(detailOf(routePath(5)), QString("bekannt, nichts Neues\n") + m_site.url(routePath(5)).toDisplayString());
    QVERIFY(elsewhere.requestedPaths().isEmpty());
    QCOMPARE(storedComments(), before);
    QMap<QString, QString> remembered;
    // Collects, for both old addresses and the landed one, the route key and the state as an
    // integer. Each of them must have been written by this run (run 1).
    for (const SeenPage &page : m_program->history().seenPages(m_program->logbook().location())) {
        const QString path = QUrl(page.address).path();
        if (path == routePath(4) || path == routePath(6) || path == landed) {
            remembered.insert(path, QStringLiteral("%1 %2").arg(page.reg).arg(int(page.state)));
            QCOMPARE(page.run, qint64(1));
        }
    }
    // Both old addresses keep their own route key with state 2. The landed address is tied to
    // route 4's key with state 0, the same value Ok has in the other checks.
    QCOMPARE(remembered, (QMap<QString, QString>{{routePath(4), routeKey(4) + " 2"},
                                                 {routePath(6), routeKey(6) + " 2"},
                                                 {landed, routeKey(4) + " 0"}}));

    m_program->batchTakeOver().review()->saveTicked();
    QMap<QString, QString> expected = before;
    expected[routeKey(4)] = Old + BertStored;
    QCOMPARE(storedComments(), expected);
    // After the save, the row reports the stored entry instead of the new one, and still names
    // where the page moved to.
    QCOMPARE(outcomeOf(landed), QString("1 Eintrag gespeichert – umgezogen nach ") + landedAddress);
    m_program->batchTakeOver().review()->close();

    // The next run goes to the new address only.
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    runAndWait("BitBtnMeineWege");
    const QStringList requested = m_site.server().requestedPaths().mid(requestsBefore);
    // 30 remembered addresses, minus the old ones for routes 4 and 6, plus the landed one, gives
    // 29 requests.
    QCOMPARE(requested.size(), RouteCount - 1);
    QVERIFY(requested.contains(landed));
    QVERIFY(!requested.contains(routePath(4)));
    QVERIFY(!requested.contains(routePath(6)));
    QCOMPARE(outcomeOf(landed), QString("bekannt, nichts Neues"));
}

// A link of a summit's page that the site redirects within itself: "Alle Wege dieser Seite", under
// its own name, reads the page at its new address and its row says so.
void TestSeenRoutes::theBatchShowsAMovedPageToo()
{
    const QString landed = QStringLiteral("/wege/weg/neu/9");
    m_site.addRoutePage(SitePage{landed, routeName(9), QStringLiteral("V"), QStringLiteral("Falkenstein, Schrammsteine"),
                                 {OldComment, Carl}});
    m_site.server().setRedirect(routePath(9), m_site.url(landed));
    // The redirect is in place while "Alle Wege dieser Seite" follows the summit page's link to
    // route 9.
    runAndWait("BitBtnAlleWege");
    m_site.server().setRedirect(routePath(9), QUrl());
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    QCOMPARE(m_program->batchTakeOver().progress()->windowTitle(), QString("Alle Wege dieser Seite"));
    QCOMPARE(m_program->batchTakeOver().review()->windowTitle(), QString("Alle Wege dieser Seite"));
    QCOMPARE(visitedPaths().size(), RouteCount);
    // The landed path takes route 9's place among the rows, so the row count stays at RouteCount.
    QVERIFY(!visitedPaths().contains(routePath(9)));
    const QString landedAddress = m_site.url(landed).toDisplayString();
    QCOMPARE(outcomeOf(landed), QString("1 neuer Eintrag – umgezogen nach ") + landedAddress);
    QCOMPARE(detailOf(landed), QString("1 neuer Eintrag – umgezogen nach %1\nbisherige Adresse: %2")
                                   .arg(landedAddress, m_site.url(routePath(9)).toDisplayString()));
    QCOMPARE(outcomeOf(routePath(8)), QString("bekannt, nichts Neues"));
}

// More than 200 pages: the run asks first and says the least time the pauses between the pages
// take (200 pauses of a second: 3 minutes 20 seconds, said "mindestens 3 Minuten").
void TestSeenRoutes::asksBeforeALongRunWithTheLeastTimeItTakes()
{
    QList<SeenPage> more;
    const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-7);
    // Together with init's RouteCount pages, this makes MaximumWithoutAsking + 1 remembered pages,
    // one more than runs without asking; the question below counts 201.
    for (int n = RouteCount + 1; n <= BatchTakeOver::MaximumWithoutAsking + 1; ++n) {
        more.append(SeenPage{m_program->logbook().location(), m_site.url(routePath(n)).toString(), routeKey(n), weekAgo,
                             QString(), SeenPage::State::Ok, 0});
    }
    m_program->history().rememberVisit(more);
    // Restores the real pause, because the question's time estimate is based on it.
    m_program->batchTakeOver().visitor().setDelay(BatchVisitor::DefaultDelay);
    QStringList questions;
    // The hook records each question and answers it with "Nein".
    MessageBoxes::setTestHook([&questions](QMessageBox &box) {
        questions << box.text();
        for (QAbstractButton *button : box.buttons()) {
            if (button->text() == QLatin1String("Nein"))
                button->click();
        }
    });
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    QTest::mouseClick(control("BitBtnMeineWege"), Qt::LeftButton);
    m_messages.reset();
    m_messages = std::make_unique<MessageRecorder>();
    QCOMPARE(questions, QStringList{shown(QStringLiteral(
                            "201 bekannte Wegseiten werden eine nach der anderen besucht, das dauert mindestens 3 "
                            "Minuten. „Abbrechen“ behält, was bis dahin besucht ist; der nächste Lauf macht dort "
                            "weiter.\rAlle besuchen?"))});
    // After "Nein" no run is busy, and even after a 200 ms wait the server has not received a
    // single new request.
    QVERIFY(!m_program->batchTakeOver().isBusy());
    QTest::qWait(200);
    QCOMPARE(m_site.server().requestedPaths().size(), requestsBefore);
}

// Routes no page was seen for are told of once per logbook, after a run, with how to find them.
void TestSeenRoutes::tellsOnceOfRoutesWithoutAKnownPage()
{
    // Five routes whose pages no run has seen yet.
    for (int n = RouteCount + 1; n <= RouteCount + 5; ++n)
        m_logbook->addRoute(routeKey(n), routeName(n), Falkenstein, Old);

    runAndWait("BitBtnMeineWege");
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().icon, QMessageBox::Information);
    QVERIFY2(m_messages->texts().first().startsWith("Zu 5 Wegen dieses Logbuchs kennt das Programm noch keine Wegseite"),
             qPrintable(m_messages->texts().first()));
    QVERIFY(m_program->history().hasTold(m_program->logbook().location(), History::Note::UnseenRoutes));
    m_program->batchTakeOver().review()->close();

    runAndWait("BitBtnMeineWege");
    // The second run adds no message to the recorder, because the note about these routes has
    // already been given for this logbook.
    QCOMPARE(m_messages->messages.size(), 1);
}

// 320 more routes whose pages earlier runs saw a week ago: the run asks first, shows the time left,
// is cancelled and continued by the next run with the pages it did not reach; each page is asked
// for once per run, nothing is stored before the save, and the save stores what both runs found.
void TestSeenRoutes::aLongRunIsCancelledAndContinued()
{
    constexpr int More = 320;
    constexpr int All = RouteCount + More;
    constexpr int CancelAt = 150;
    // early is route 40, which lies before the cancel in the visit order; late is route 330, which
    // only the second run reaches.
    const int early = RouteCount + 10; // new comments, visited by both runs
    const int late = RouteCount + 300;  // new comments, reached by the second run only
    QVariantList values;
    QStringList rows;
    QList<SeenPage> earlier;
    const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-7);
    // Builds a single INSERT for all 320 routes: one "(?, ?, ?, ?)" group per route, with the four
    // values in placeholder order.
    for (int n = RouteCount + 1; n <= All; ++n) {
        values << routeKey(n) << routeName(n) << Falkenstein << Old;
        rows << QStringLiteral("(?, ?, ?, ?)");
        setRoutePage(n, n == early ? QList<RouteComment>{OldComment, Bert}
                        : n == late ? QList<RouteComment>{OldComment, Bert, Carl}
                                    : QList<RouteComment>{OldComment});
        earlier.append(SeenPage{m_program->logbook().location(), m_site.url(routePath(n)).toString(), routeKey(n),
                                weekAgo.addSecs(n), QStringLiteral("01.05.2021 10:00"), SeenPage::State::Ok, 0});
    }
    m_logbook->exec(QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, Tipp) VALUES ") + rows.join(QStringLiteral(", ")),
                    values);
    m_program->history().rememberVisit(earlier);
    const QMap<QString, QString> before = storedComments();

    QStringList questions;
    // This hook answers "Ja", so the run goes ahead after the question.
    MessageBoxes::setTestHook([&questions](QMessageBox &box) {
        questions << box.text();
        for (QAbstractButton *button : box.buttons()) {
            if (button->text() == QLatin1String("Ja"))
                button->click();
        }
    });
    BatchTakeOver &batch = m_program->batchTakeOver();
    QString progressAt100;
    // Captures the progress label when page 100 starts, and clicks cancel when page 150 starts.
    connect(&batch.visitor(), &BatchVisitor::pageStarted, this, [&](int number) {
        if (number == 100)
            progressAt100 = batch.progress()->labelText();
        if (number == CancelAt) {
            if (auto *cancel = batch.progress()->findChild<QPushButton *>())
                cancel->click();
        }
    });
    int requestsBefore = int(m_site.server().requestedPaths().size());
    runAndWait("BitBtnMeineWege");
    disconnect(&batch.visitor(), nullptr, this, nullptr);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().startsWith(QStringLiteral("%1 bekannte Wegseiten werden eine nach der anderen besucht").arg(All)),
             qPrintable(questions.first()));
    // With 350 pages the label starts "100 von 350 Seiten, noch ", followed by the time left.
    QVERIFY2(progressAt100.startsWith(QStringLiteral("100 von %1 Seiten, noch ").arg(All)), qPrintable(progressAt100));
    const QList<QUrl> firstOrder = m_program->seenRoutes().visiting();
    QCOMPARE(firstOrder.size(), All);
    // The routes seen a week ago come before those the batch saw just now.
    QCOMPARE(firstOrder.first().path(), routePath(RouteCount + 1));
    const QStringList visited = visitedPaths();
    // The cancel takes effect within two pages after it is clicked, so between 150 and 152 pages
    // are visited.
    QVERIFY2(visited.size() >= CancelAt && visited.size() < CancelAt + 3, qPrintable(QString::number(visited.size())));
    QCOMPARE(m_site.server().requestedPaths().mid(requestsBefore), visited);
    QCOMPARE(outcomeOf(routePath(early)), QString("1 neuer Eintrag"));
    // The cancel came before route 330 was reached, so it has no row.
    QCOMPARE(outcomeOf(routePath(late)), QString("<nicht besucht>"));
    QCOMPARE(storedComments(), before);
    batch.review()->close();

    requestsBefore = int(m_site.server().requestedPaths().size());
    runAndWait("BitBtnMeineWege");
    // The second run asks again, since it too is longer than MaximumWithoutAsking.
    QCOMPARE(questions.size(), 2);
    const QStringList second = visitedPaths();
    QCOMPARE(second.size(), All);
    QStringList expectedFirst;
    for (int i = int(visited.size()); i < All; ++i)
        expectedFirst << firstOrder.at(i).path();
    QCOMPARE(second.mid(0, All - visited.size()), expectedFirst);
    const QStringList requested = m_site.server().requestedPaths().mid(requestsBefore);
    QCOMPARE(requested, second);
    // 350 distinct paths in a 350-request run: no page is requested twice.
    QCOMPARE(QSet<QString>(requested.begin(), requested.end()).size(), All);
    QCOMPARE(outcomeOf(routePath(early)), QString("1 neuer Eintrag"));
    QCOMPARE(outcomeOf(routePath(late)), QString("2 neue Einträge"));
    QCOMPARE(storedComments(), before);

    batch.review()->saveTicked();
    QMap<QString, QString> expected = before;
    expected[routeKey(early)] = Old + BertStored;
    expected[routeKey(late)] = Old + BertStored + CarlStored;
    QCOMPARE(storedComments(), expected);
    m_messages = std::make_unique<MessageRecorder>();
}

void TestSeenRoutes::withoutRememberedPagesItSaysHowTheyComeAbout()
{
    // Drops init's program and logbook. The new fixture has only a summit and no routes.
    cleanup();
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Falkenstein"), Falkenstein, QStringLiteral("SSSC"));
    m_messages = std::make_unique<MessageRecorder>();
    // The same history, another logbook: it knows none of the pages.
    m_program = std::make_unique<Program>(openLogbook(QStringLiteral("HEFTBASIS")), m_dir.filePath(QStringLiteral("verlauf.sqlite")));
    m_window = &m_program->window();
    // A plain click instead of runAndWait, because no review is expected to open.
    QTest::mouseClick(control("BitBtnMeineWege"), Qt::LeftButton);
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->messages.first().text.contains("noch keine Wegseite"), qPrintable(m_messages->texts().first()));
    // After the message, no batch is left running.
    QVERIFY(!m_program->batchTakeOver().isBusy());
}

// "Daten Übernehmen" on a route page not seen before ties it to the route it matched.
void TestSeenRoutes::aTakeOverRemembersItsPage()
{
    const QString path = QStringLiteral("/wege/weg/einzeln");
    m_site.addRoutePage(SitePage{path, routeName(2), QStringLiteral("V"), QStringLiteral("Falkenstein, Schrammsteine"),
                                 {OldComment, Bert}});
    // The lower browser shows one route page outside the summit's links, matching route 2 by its
    // name.
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    lower->load(m_site.url(path));
    QVERIFY(loads.wait(30000));
    // Calls the take-over directly instead of clicking a button.
    m_program->workflow().takeOver();

    const QList<SeenPage> remembered = m_program->history().seenPages(m_program->logbook().location());
    // init's RouteCount remembered pages plus the one just taken over.
    QCOMPARE(remembered.size(), RouteCount + 1);
    const auto page = std::find_if(remembered.begin(), remembered.end(),
                                   [&](const SeenPage &seen) { return QUrl(seen.address).path() == path; });
    QVERIFY(page != remembered.end());
    QCOMPARE(page->reg, routeKey(2));
    QCOMPARE(page->newestStamp, QString("02.06.2022 09:05"));
    // The page is tied to route 2 with Bert's stamp, and carries run 0, where the pages read by
    // the first "Neues auf meinen Wegen" run carry 1.
    QCOMPARE(page->run, qint64(0));
}

ZW_UI_TEST_MAIN(TestSeenRoutes)
#include "tst_seen_routes.moc"
