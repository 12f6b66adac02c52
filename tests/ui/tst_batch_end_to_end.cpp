/*
 * Drives the batch take-over of route comments end to end. A TestSite serves summit pages that
 * link route pages, the real program window loads one in the upper browser, and the 'Alle Wege'
 * button visits every linked page. The review dialog's rows, ticks, candidate lists, grade dialogs
 * and save results are then checked against a logbook. initTestCase registers all pages once, so
 * the site is shared by every test. init() builds a fresh logbook and program for each test,
 * optionally copying the tables into Paradox form, and cleanup() tears them down. Stored state is
 * read through a second Logbook from otherWriter, which also plays another program writing between
 * run and save.
 */
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "history/History.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchTakeOver.h"
#include "ui/GradeDialog.h"
#include "ui/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace {

// Keys of the seeded logbook: a route key is its summit key followed by three digits, as
// falkensteinKey builds them.
const QString Moench = QStringLiteral("SSRA001");
const QString Talweg = QStringLiteral("SSRA001001");
const QString Nordkante = QStringLiteral("SSRA001002");
const QString Ostweg = QStringLiteral("SSRA001003");
const QString Pfeilerweg = QStringLiteral("SSRA001004");
const QString Wehlturm = QStringLiteral("SSWE007");
const QString Suedriss = QStringLiteral("SSWE007004");
const QString LeererTurm = QStringLiteral("SSRA002");
const QString Falkenstein = QStringLiteral("SSSC010");
const QString Lokomotive = QStringLiteral("SSRA003");
const QString Esse = QStringLiteral("SSRA003001");
const QString Dom = QStringLiteral("SSRA003002");
const QString Falkenturm = QStringLiteral("SSRA004");
const QString Nordweg = QStringLiteral("SSRA004001");
const QString Suedweg = QStringLiteral("SSRA004002");
const QString Westkante = QStringLiteral("SSRA004003");
const QString Kiefernzahn = QStringLiteral("SSRA005");

// Old is OldComment as stored, with each line ended by \r\n. Routes seeded with it already hold
// the page's first comment, so only later comments count as new. For example, /wege/weg/1 lists
// OldComment, Bert and Carl, and its row expects 2 new entries.
const QString Old = QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n");
const RouteComment OldComment{QStringLiteral("01.05.2021 10:00 Anna"), {QStringLiteral("alt")}};
const RouteComment Bert{QStringLiteral("02.06.2022 09:05 Bert Groß"), {QStringLiteral("Schöner Riß, Ösen für 5 €.")}};
const RouteComment Carl{QStringLiteral("03.07.2022 12:00 Carl"), {QStringLiteral("Mit Emoji 🧗 dabei."), QStringLiteral("zweite Zeile")}};
const QString BertStored = QStringLiteral("02.06.2022 09:05 Bert Groß\r\nSchöner Riß, Ösen für 5 €.\r\n");
// What the comparison says of the stamp "31.02.2022 10:00".
const QString BrokenStamp = QStringLiteral("'31.02.2022 10:00' ist kein gültiges Datum mit Uhrzeit");
// The emoji of the Carl comment is expected as '?' in the stored text and in the review pane,
// while the served page keeps the emoji.
const QString CarlStored = QStringLiteral("03.07.2022 12:00 Carl\r\nMit Emoji ? dabei.\r\nzweite Zeile\r\n");

// falkensteinKey(7) gives Falkenstein + "007", the same padding init() uses when it seeds the 21
// routes.
QString falkensteinKey(int n)
{
    return Falkenstein + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// falkensteinRoute(2) gives "Weg 02", the name the failure summary expects.
QString falkensteinRoute(int n)
{
    return QStringLiteral("Weg %1").arg(n, 2, 10, QLatin1Char('0'));
}

// A summit page: a heading and its links.
QByteArray linkPage(const QString &heading, const QStringList &hrefs)
{
    // The heading is inserted unescaped. Each href is escaped once and used as both the link
    // target and its text, always with target="_blank".
    QString body = QStringLiteral("<div>%1</div>\n").arg(heading);
    for (const QString &href : hrefs)
        body += QStringLiteral("<div><a href=\"%1\" target=\"_blank\">%1</a></div>\n").arg(href.toHtmlEscaped());
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "\n<body>\n%2</body></html>\n")
        .arg(heading, body)
        .toUtf8();
}

// What a row of the review shows.
struct Row
{
    // Row fields hold the cell texts as the table shows them. newCount is empty when the row has
    // nothing new or has already been saved.
    QString summit;
    QString route;
    QString key;
    QString outcome;
    QString newCount;
    // Taken from isTicked, not from a cell text.
    bool ticked;
};

} // namespace

// "Alle Wege dieser Seite" through the real window, the real browsers and a real logbook, against
// a site served on 127.0.0.1: a summit page that links 31 pages of every kind. The logbook is an
// SQLite file; with ZW_TEST_LOGBOOK_STORE=paradox the same rows as Paradox tables, with
// ZW_TEST_LOGBOOK=postgresql a database on the test server.
class TestBatchEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reviewsEveryLinkedPageAndSavesTheTickedRows();
    void cancelStopsAfterTheCurrentPageAndSavesNothing();
    void stopsWhenTheSiteAsksForFewerRequests();
    void asksBeforeVisitingMoreThan200Pages();
    void decidesCandidatesAndNewRoutesInTheReview();
    void namesATwoPartSummitAsTheWindowDoes();
    void savesNeuerWegChosenInARowWithCandidates();

private:
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        // Searches below the main window only; controls of the review dialog are found with
        // findControl on the review itself.
        return findControl<Widget>(*m_window, name);
    }
    void openInUpperBrowser(const QString &path);
    // Clicks "Alle Wege dieser Seite" and waits until the visits are over.
    void runBatch();
    QMap<QString, Row> rowsByPath() const;
    // Every route's stored comments, read past the program's logbook.
    QMap<QString, QString> storedComments() const;
    std::unique_ptr<Logbook> otherWriter() const;
    // The whole stored row of a route by field name, read past the program's logbook; empty when
    // it is not there.
    QVariantMap storedRow(const QString &reg) const;
    int rowOf(const QString &path) const;
    QString heading() const;

    // Shared by all tests, since its pages are registered once in initTestCase. A test that
    // changes a status on the server sets it back.
    TestSite m_site;
    // Recreated in init() for every test, so saves in one test never reach the next.
    std::unique_ptr<LogbookFixture> m_logbook;
    // Empty unless the Paradox store is chosen; otherWriter and storedRow read the Paradox copy
    // whenever it is set.
    QString m_paradoxFolder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
    // Holds only the routes seeded in init(). storedComments reads just these keys, so routes
    // saved as new never appear there; they are checked with storedRow and routesOfSummit instead.
    QStringList m_allKeys;
};

void TestBatchEndToEnd::initTestCase()
{
    // Must run first, because every url() below embeds the port that listen() picks.
    QVERIFY(m_site.start());
    TestHttpServer &server = m_site.server();
    const QString foreign = QStringLiteral("http://localhost:%1/wege/fremd").arg(m_site.url(QString()).port());

    // Registers the route page and returns its path, so a page is registered and listed as a link
    // in one expression.
    auto route = [&](const QString &path, const QString &title, const QString &grade, const QString &place,
                     const QList<RouteComment> &comments) {
        m_site.addRoutePage(SitePage{path, title, grade, place, comments});
        return path;
    };
    // Ten links here, 21 from the loop and four after it make 35. Dropping the foreign link and
    // the repeats of /wege/weg/1 and /wege/weg/2 leaves the 32 pages the first test expects to be
    // visited. Westweg is not stored at Mönch, the summit of AW has no routes, Nirgendwo is no
    // stored summit, and /wege/weg/404 has no page.
    QStringList links{
        route("/wege/weg/1", "Talweg", "VIIb", "Mönch, Rathener Gebiet", {OldComment, Bert, Carl}),
        route("/wege/weg/2", "Nordkante", "V", "Mönch, Rathener Gebiet", {OldComment, Bert}),
        route("/wege/weg/3", "Suedriss", "VI", "Großer Wehlturm, Kleiner Wehlturm, Wehlener Gebiet", {OldComment, Bert}),
        route("/wege/weg/4", "Westweg", "IV", "Mönch, Rathener Gebiet", {Bert}),
        route("/wege/weg/5", "AW", "II", "Leerer Turm, Rathener Gebiet", {Bert}),
        route("/wege/weg/6", "Talweg", "III", "Nirgendwo, Rathener Gebiet", {Bert}),
        QStringLiteral("/wege/impressum"),
        QStringLiteral("/wege/weg/404"),
        route("/wege/weg/langsam", "Ostweg", "VIIa", "Mönch, Rathener Gebiet", {OldComment, Bert}),
        route("/wege/weg/pfeiler", "Pfeilerweg", "VIIIa", "Mönch, Rathener Gebiet", {OldComment, Bert, Carl}),
    };
    // A page without route data, which the review is expected to show as 'keine Wegseite'.
    server.setPage(QStringLiteral("/wege/impressum"), linkPage(QStringLiteral("Impressum"), {"/wege/"}));
    // The slow page still yields its row with 2 new entries, so the batch has to wait for late
    // answers.
    server.setDelay(QStringLiteral("/wege/weg/langsam"), 1500);
    for (int n = 1; n <= 21; ++n) {
        // Even numbers add the Bert comment as new and are expected ticked. Odd ones only repeat
        // the stored comment and stay unticked.
        const QList<RouteComment> comments = n % 2 == 0 ? QList<RouteComment>{OldComment, Bert} : QList<RouteComment>{OldComment};
        links << route(QStringLiteral("/wege/weg/falkenstein/%1").arg(n), falkensteinRoute(n), "V",
                       "Falkenstein, Schrammsteine", comments);
    }
    // A link to another site, a page linked twice, and once more with a place on it.
    links << foreign << "/wege/weg/1" << "/wege/weg/2#kommentare" << "/wege/";
    server.setPage(QStringLiteral("/wege/fremd"), linkPage(QStringLiteral("Fremd"), {}));
    server.setPage(QStringLiteral("/wege/gipfel/moench"), linkPage(QStringLiteral("Wege am Mönch"), links));
    // Pages that need a decision: two and three candidates, two new routes at one summit.
    server.setPage(QStringLiteral("/wege/gipfel/entscheiden"),
                   linkPage(QStringLiteral("Entscheiden"),
                            {route("/wege/weg/lok", "Essenkante", "VI", "Lokomotive, Rathener Gebiet", {OldComment, Bert}),
                             route("/wege/weg/falke", "Verschneidung", "V", "Falkenturm, Rathener Gebiet",
                                   {OldComment, Bert, Carl}),
                             route("/wege/weg/neu/1", "Neue Kante", "VIIa", "Leerer Turm, Rathener Gebiet", {Bert}),
                             route("/wege/weg/neu/2", "Talblick", "IV", "Leerer Turm, Rathener Gebiet", {Carl})}));
    // New routes at a summit with stored routes, and one at a summit without.
    server.setPage(QStringLiteral("/wege/gipfel/neuerweg"),
                   linkPage(QStringLiteral("Neue Wege"),
                            {route("/wege/weg/lok/schornstein", "Schornsteinweg", "VI", "Lokomotive, Rathener Gebiet",
                                   {OldComment, Bert, Carl}),
                             route("/wege/weg/lok/kamin", "Kaminriss", "V", "Lokomotive, Rathener Gebiet", {Bert}),
                             route("/wege/weg/lok/rauchfang", "Rauchfang", "III", "Lokomotive, Rathener Gebiet", {Carl}),
                             "/wege/weg/neu/1"}));
    // /wege/weg/voll has no registered page, so the status 429 set below decides its answer.
    // /wege/weg/3 after it is expected never to be requested.
    server.setPage(QStringLiteral("/wege/gipfel/voll"),
                   linkPage(QStringLiteral("Voll"), {"/wege/weg/2", "/wege/weg/voll", "/wege/weg/3"}));
    server.setStatus(QStringLiteral("/wege/weg/voll"), 429);
    // A two-part summit the logbook stores with its parts swapped, and one it does not know.
    server.setPage(QStringLiteral("/wege/gipfel/zahn"),
                   linkPage(QStringLiteral("Kiefernzahn"),
                            {route("/wege/weg/zahn/1", "Nordriss", "IV", "Kiefernzahn, Hinterer, Rathener Gebiet", {Bert}),
                             route("/wege/weg/zahn/2", "Talweg", "III", "Kiefernzahn, Vorderer, Rathener Gebiet", {Bert})}));
    // 201 links, one more than the batch visits without asking. None of these paths has a page,
    // and the test answers the question with Nein, so none is fetched.
    QStringList many;
    for (int n = 1; n <= 201; ++n)
        many << QStringLiteral("/wege/viele/%1").arg(n);
    server.setPage(QStringLiteral("/wege/gipfel/viele"), linkPage(QStringLiteral("Viele"), many));
}

void TestBatchEndToEnd::cleanupTestCase()
{
    // namesATwoPartSummitAsTheWindowDoes sets this variable and leaves it set for the remaining
    // tests; it is removed once all of them have run.
    qunsetenv("ZACKENWELT_START_URL");
}

void TestBatchEndToEnd::init()
{
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Mönch"), Moench, QStringLiteral("SSRA"));
    m_logbook->addRoute(Talweg, QStringLiteral("Talweg"), Moench, Old);
    m_logbook->addRoute(Nordkante, QStringLiteral("Nordkante"), Moench, Old + BertStored);
    // Ostweg stores no comment, so both comments on /wege/weg/langsam count as new.
    m_logbook->addRoute(Ostweg, QStringLiteral("Ostweg"), Moench, QString());
    m_logbook->addRoute(Pfeilerweg, QStringLiteral("Pfeilerweg"), Moench, Old);
    // The stored name lists the parts in the opposite order to the page's 'Großer Wehlturm,
    // Kleiner Wehlturm'. The review row shows the stored name.
    m_logbook->addSummit(QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), Wehlturm, QStringLiteral("SSWE"));
    m_logbook->addRoute(Suedriss, QStringLiteral("Südriss"), Wehlturm, Old);
    // No routes here, so pages naming this summit become new-route rows. Their first key ends in
    // 001 unless another route is stored first.
    m_logbook->addSummit(QStringLiteral("Leerer Turm"), LeererTurm, QStringLiteral("SSRA"));
    m_logbook->addSummit(QStringLiteral("Falkenstein"), Falkenstein, QStringLiteral("SSSC"));
    for (int n = 1; n <= 21; ++n)
        m_logbook->addRoute(falkensteinKey(n), falkensteinRoute(n), Falkenstein, Old);
    // Two stored routes make pages at Lokomotive rows with candidates.
    m_logbook->addSummit(QStringLiteral("Lokomotive"), Lokomotive, QStringLiteral("SSRA"));
    m_logbook->addRoute(Esse, QStringLiteral("Esse"), Lokomotive, Old);
    m_logbook->addRoute(Dom, QStringLiteral("Dom"), Lokomotive, Old);
    m_logbook->addSummit(QStringLiteral("Falkenturm"), Falkenturm, QStringLiteral("SSRA"));
    m_logbook->addRoute(Nordweg, QStringLiteral("Nordweg"), Falkenturm, Old);
    m_logbook->addRoute(Suedweg, QStringLiteral("Südweg"), Falkenturm, Old);
    m_logbook->addRoute(Westkante, QStringLiteral("Westkante"), Falkenturm, Old);
    // Stored as 'Hinterer Kiefernzahn' while the pages write 'Kiefernzahn, Hinterer'; this summit
    // has no routes.
    m_logbook->addSummit(QStringLiteral("Hinterer Kiefernzahn"), Kiefernzahn, QStringLiteral("SSRA"));
    m_allKeys = m_logbook->routeKeys();

    std::unique_ptr<Logbook> logbook;
    // For the Paradox store, the tables the fixture just wrote to SQLite are copied into Paradox
    // tables in a subfolder, and the program opens those.
    if (qEnvironmentVariable("ZW_TEST_LOGBOOK_STORE") == QLatin1String("paradox")) {
        m_paradoxFolder = m_logbook->dir() + QStringLiteral("/paradox");
        QVERIFY(QDir().mkpath(m_paradoxFolder));
        ParadoxContents::write(m_paradoxFolder, SqliteTables::read(m_logbook->path()));
        logbook = openParadoxLogbook(m_paradoxFolder);
    } else {
        logbook = m_logbook->open();
    }
    // The recorder is installed before the program exists, so boxes shown while it starts are
    // recorded; none may appear.
    m_messages = std::make_unique<MessageRecorder>();
    m_program = std::make_unique<Program>(std::move(logbook));
    // This pointer stays valid only while m_program lives.
    m_window = &m_program->window();
    m_program->buildGradeDialog();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_messages->messages.isEmpty());
    // The tests take the pause between two loads out, except where they look at it.
    m_program->batchTakeOver().visitor().setDelay(std::chrono::milliseconds(0));
}

void TestBatchEndToEnd::cleanup()
{
    // The program goes first, since m_window points into it. The message hook is removed only
    // after the program is gone, and the fixture goes last.
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
    m_paradoxFolder.clear();
}

void TestBatchEndToEnd::openInUpperBrowser(const QString &path)
{
    // Loads the page from the shared site and waits up to 30 s for loadFinished, whose argument
    // tells whether the load succeeded.
    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy loads(upper, &QWebEngineView::loadFinished);
    upper->load(m_site.url(path));
    QVERIFY(loads.wait(30000));
    QVERIFY(loads.last().at(0).toBool());
}

void TestBatchEndToEnd::runBatch()
{
    // The spy exists before the click, so a reviewReady that fires quickly is not missed.
    QSignalSpy ready(&m_program->batchTakeOver(), &BatchTakeOver::reviewReady);
    QTest::mouseClick(control("BitBtnAlleWege"), Qt::LeftButton);
    // 180 s leaves room for the 32 pages of the largest run, including the 1.5 s slow one.
    QVERIFY(ready.wait(180000));
}

QMap<QString, Row> TestBatchEndToEnd::rowsByPath() const
{
    QMap<QString, Row> rows;
    // Without a review the map stays empty.
    BatchReviewDialog *review = m_program->batchTakeOver().review();
    if (!review)
        return rows;
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    for (int row = 0; row < table->rowCount(); ++row) {
        auto text = [&](int column) { return table->item(row, column)->text(); };
        // Table row i belongs to pages().at(i). Rows are keyed by URL path, which the test data
        // keeps distinct.
        rows.insert(review->pages().at(row).url.path(),
                    Row{text(BatchReviewDialog::SummitColumn), text(BatchReviewDialog::RouteColumn),
                        text(BatchReviewDialog::KeyColumn), text(BatchReviewDialog::OutcomeColumn),
                        text(BatchReviewDialog::NewCountColumn), review->isTicked(row)});
    }
    return rows;
}

std::unique_ptr<Logbook> TestBatchEndToEnd::otherWriter() const
{
    // A second Logbook on the same store, opened apart from the program's, as another program
    // would open it.
    if (!m_paradoxFolder.isEmpty())
        return openParadoxLogbook(m_paradoxFolder);
    return m_logbook->open();
}

QVariantMap TestBatchEndToEnd::storedRow(const QString &reg) const
{
    // SQLite rows come from the fixture. Paradox rows are scanned in full and paired with field
    // names by position, and the last row with a matching REG wins.
    if (m_paradoxFolder.isEmpty())
        return m_logbook->route(reg);
    QVariantMap fields;
    const LogbookTable wege = ParadoxContents::read(m_paradoxFolder).wege;
    for (const QVariantList &row : wege.rows) {
        QVariantMap candidate;
        for (int i = 0; i < wege.fields.size() && i < row.size(); ++i)
            candidate.insert(wege.fields.at(i).name, row.at(i));
        if (candidate.value(QStringLiteral("REG")).toString() == reg)
            fields = candidate;
    }
    return fields;
}

int TestBatchEndToEnd::rowOf(const QString &path) const
{
    // Needs a review to exist; gives -1 for a path the review does not list.
    const QList<BatchPage> &pages = m_program->batchTakeOver().review()->pages();
    for (int row = 0; row < pages.size(); ++row) {
        if (pages.at(row).url.path() == path)
            return row;
    }
    return -1;
}

QString TestBatchEndToEnd::heading() const
{
    return findControl<QLabel>(*m_program->batchTakeOver().review(), "BatchHeading")->text();
}

QMap<QString, QString> TestBatchEndToEnd::storedComments() const
{
    QMap<QString, QString> comments;
    const std::unique_ptr<Logbook> reader = otherWriter();
    for (const QString &key : m_allKeys)
        comments.insert(key, reader->storedComments(key).value_or(QStringLiteral("<kein Weg>")));
    return comments;
}

void TestBatchEndToEnd::reviewsEveryLinkedPageAndSavesTheTickedRows()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/moench"));
    const QMap<QString, QString> before = storedComments();
    // Counted after the upper browser has loaded the summit page, so only the batch's requests are
    // compared.
    const int requestsBefore = int(m_site.server().requestedPaths().size());

    QStringList progressTexts;
    // The label text is taken each time a page starts, giving one entry per visited page.
    connect(&m_program->batchTakeOver().visitor(), &BatchVisitor::pageStarted, this, [&] {
        progressTexts << m_program->batchTakeOver().progress()->labelText();
    });
    runBatch();

    // Each linked page of the site once, one after the other; the other site never. (The browser
    // asks for the site's icon on its own.)
    QStringList requested = m_site.server().requestedPaths().mid(requestsBefore);
    requested.removeAll(QStringLiteral("/favicon.ico"));
    // 32 requests and 32 distinct paths: each page once, with no repeated link fetched again.
    QCOMPARE(requested.size(), 32);
    QCOMPARE(QSet<QString>(requested.begin(), requested.end()).size(), 32);
    QVERIFY(!requested.contains(QStringLiteral("/wege/fremd")));
    QCOMPARE(progressTexts.size(), 32);
    // The first label counts from 1 and shows the page's address on its second line.
    QCOMPARE(progressTexts.first(), QStringLiteral("1 von 32 Seiten\n") + m_site.url("/wege/weg/1").toDisplayString());
    // From the second page on, the time left: here, with no pause, well under a minute.
    QCOMPARE(progressTexts.last(), QStringLiteral("32 von 32 Seiten, noch weniger als eine Minute\n")
                                       + m_site.url("/wege/").toDisplayString());
    // The progress dialog is hidden once the review is ready.
    QVERIFY(m_program->batchTakeOver().progress()->isHidden());
    // A successful run shows no message box.
    QVERIFY(m_messages->messages.isEmpty());
    // Nothing is written before "Ausgewählte speichern".
    QCOMPARE(storedComments(), before);

    const QMap<QString, Row> rows = rowsByPath();
    QCOMPARE(rows.size(), 32);
    auto check = [&](const char *path, const Row &expected) {
        const Row row = rows.value(QLatin1String(path));
        QCOMPARE(row.summit, expected.summit);
        QCOMPARE(row.route, expected.route);
        QCOMPARE(row.key, expected.key);
        QCOMPARE(row.outcome, expected.outcome);
        QCOMPARE(row.newCount, expected.newCount);
        QCOMPARE(row.ticked, expected.ticked);
    };
    const QString moench = QStringLiteral("Mönch");
    // Talweg stores Old while its page lists OldComment, Bert and Carl, giving 2 new entries and a
    // tick.
    check("/wege/weg/1", {moench, "Talweg", Talweg, "2 neue Einträge", "2", true});
    // Nordkante already stores Old and Bert, so there is nothing new and no tick.
    check("/wege/weg/2", {moench, "Nordkante", Nordkante, "bekannt, nichts Neues", "", false});
    // The row names the summit as stored, not as the page writes it.
    check("/wege/weg/3", {"Kleiner Wehlturm Großer Wehlturm", "Südriss", Suedriss, "1 neuer Eintrag", "1", true});
    // Westweg matches none of Mönch's stored routes, so the row offers candidates and stays
    // unticked until one is chosen.
    check("/wege/weg/4", {moench, "Westweg", "", "mehrere Kandidaten: Weg wählen", "", false});
    // A summit without routes: one new entry is counted, but the row is not ticked.
    check("/wege/weg/5", {"Leerer Turm", "Alter Weg", "", "neuer Weg, noch nicht im Steigheft", "1", false});
    check("/wege/weg/6", {"Nirgendwo", "Talweg", "", "Gipfel nicht im Steigheft: nicht zu speichern", "", false});
    check("/wege/impressum", {m_site.url("/wege/impressum").toDisplayString(), "", "", "keine Wegseite", "", false});
    check("/wege/weg/404", {m_site.url("/wege/weg/404").toDisplayString(), "", "", "nicht geladen: HTTP 404", "", false});
    check("/wege/weg/langsam", {moench, "Ostweg", Ostweg, "2 neue Einträge", "2", true});
    check("/wege/weg/pfeiler", {moench, "Pfeilerweg", Pfeilerweg, "2 neue Einträge", "2", true});
    check("/wege/", {m_site.url("/wege/").toDisplayString(), "", "", "keine Wegseite", "", false});
    for (int n = 1; n <= 21; ++n) {
        const Row row = rows.value(QStringLiteral("/wege/weg/falkenstein/%1").arg(n));
        QCOMPARE(row.key, falkensteinKey(n));
        QCOMPARE(row.ticked, n % 2 == 0);
    }

    // Selecting a row shows its new comments.
    BatchReviewDialog *review = m_program->batchTakeOver().review();
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    // The first review row is the first linked page.
    QCOMPARE(review->pages().first().url.path(), QStringLiteral("/wege/weg/1"));
    table->selectRow(0);
    // The pane lists the new comments with \n line ends and no final line break.
    QCOMPARE(findControl<QPlainTextEdit>(*review, "BatchNewComments")->toPlainText(),
             QStringLiteral("02.06.2022 09:05 Bert Groß\nSchöner Riß, Ösen für 5 €.\n03.07.2022 12:00 Carl\n"
                            "Mit Emoji ? dabei.\nzweite Zeile"));

    // Meanwhile another program stores Bert's comment on the Pfeilerweg (the row is stale), and a
    // comment with a stamp that is no date on "Weg 02" (that row fails; the others go on).
    const std::unique_ptr<Logbook> other = otherWriter();
    // Pfeilerweg now already holds the Bert comment, so at save only Carl is new, and the summary
    // reports one newer entry.
    QVERIFY(other->appendComments(Pfeilerweg, [](const QString &) { return BertStored; }));
    // This stamp is no valid date, so the comparison for 'Weg 02' fails at save and its row stays
    // ticked.
    QVERIFY(other->appendComments(falkensteinKey(2), [](const QString &) { return QStringLiteral("31.02.2022 10:00 X\r\n"); }));
    // One ticked row is unticked by the user.
    for (int row = 0; row < review->pages().size(); ++row) {
        // Unticking Weg 20 leaves the even Falkenstein routes 4 to 18 to save. Those 8, plus
        // Talweg, Südriss, Ostweg and Pfeilerweg, make the 12 in the summary.
        if (review->pages().at(row).reg == falkensteinKey(20))
            review->setTicked(row, false);
    }

    m_messages->messages.clear();
    QTest::mouseClick(findControl<QPushButton>(*review, "BatchSave"), Qt::LeftButton);
    QStringList summary{QStringLiteral("Gespeichert: 12 Wege"),
                        QStringLiteral("Mönch, Talweg (SSRA001001): 2 Einträge gespeichert"),
                        QStringLiteral("Kleiner Wehlturm Großer Wehlturm, Südriss (SSWE007004): 1 Eintrag gespeichert"),
                        QStringLiteral("Mönch, Ostweg (SSRA001003): 2 Einträge gespeichert"),
                        QStringLiteral("Mönch, Pfeilerweg (SSRA001004): Steigheft inzwischen geändert (letzte Eintragung "
                                       "von 02.06.2022 09:05); 1 neuerer Eintrag gespeichert")};
    for (int n = 4; n <= 18; n += 2)
        summary << QStringLiteral("Falkenstein, %1 (%2): 1 Eintrag gespeichert").arg(falkensteinRoute(n), falkensteinKey(n));
    summary << QStringLiteral("Fehlgeschlagen: 1 Weg")
            << QStringLiteral("Falkenstein, Weg 02 (SSSC010002): Der Vergleich mit dem Steigheft ist fehlgeschlagen; es "
                              "wurde nichts gespeichert (%1)").arg(BrokenStamp);
    QCOMPARE(m_messages->texts(), QStringList{summary.join(u'\n')});
    QCOMPARE(findControl<QLabel>(*review, "BatchHeading")->text(),
             QStringLiteral("32 Seiten besucht. 12 Wege gespeichert. 1 Weg ist zum Speichern angehakt. Bei mehreren "
                            "Kandidaten den Weg oder „Neuer Weg“ in der Zeile wählen; Doppelklick oder Eingabetaste "
                            "öffnet die Seite im unteren Browser."));
    // A saved row no longer counts new entries.
    QCOMPARE(rowsByPath().value("/wege/weg/1").newCount, QString());
    // The whole reason of a failure: on hover and in the selected row's detail.
    const int failedRow = rowOf("/wege/weg/falkenstein/2");
    const QString reason = QStringLiteral("fehlgeschlagen: Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde "
                                          "nichts gespeichert\n") + BrokenStamp;
    // The outcome cell's tooltip holds the full reason, with the underlying error on a second
    // line.
    QCOMPARE(table->item(failedRow, BatchReviewDialog::OutcomeColumn)->toolTip(), reason);
    table->selectRow(failedRow);
    QCOMPARE(findControl<QLabel>(*review, "BatchDetail")->text(),
             reason + u'\n' + m_site.url("/wege/weg/falkenstein/2").toDisplayString());

    QMap<QString, QString> expected = before;
    expected[Talweg] = Old + BertStored + CarlStored;
    expected[Suedriss] = Old + BertStored;
    expected[Ostweg] = Old + BertStored;
    expected[Pfeilerweg] = Old + BertStored + CarlStored;
    // The failed route keeps only what the other program wrote; nothing of Bert was added.
    expected[falkensteinKey(2)] = Old + QStringLiteral("31.02.2022 10:00 X\r\n");
    for (int n = 4; n <= 18; n += 2)
        expected[falkensteinKey(n)] = Old + BertStored;
    QCOMPARE(storedComments(), expected);
    QCOMPARE(rowsByPath().value("/wege/weg/pfeiler").outcome,
             QStringLiteral("Steigheft inzwischen geändert (letzte Eintragung von 02.06.2022 09:05); 1 neuerer Eintrag "
                            "gespeichert"));
    QVERIFY(!rowsByPath().value("/wege/weg/pfeiler").ticked);
    // The failed row stays ticked, while the saved Pfeilerweg row is unticked.
    QVERIFY(rowsByPath().value("/wege/weg/falkenstein/2").ticked);

    // A second save stores nothing twice.
    m_messages->messages.clear();
    // Only the failing row is still ticked, so the stored comments stay exactly as before.
    QTest::mouseClick(findControl<QPushButton>(*review, "BatchSave"), Qt::LeftButton);
    QCOMPARE(storedComments(), expected);

    // A row that needs a decision opens in the lower browser for the single take-over.
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy lowerLoads(lower, &QWebEngineView::loadFinished);
    // Emitting cellDoubleClicked stands in for a double click on that row's cell.
    for (int row = 0; row < review->pages().size(); ++row) {
        if (review->pages().at(row).url.path() == QLatin1String("/wege/weg/4"))
            emit table->cellDoubleClicked(row, BatchReviewDialog::OutcomeColumn);
    }
    QVERIFY(lowerLoads.wait(30000));
    QCOMPARE(lower->url(), m_site.url("/wege/weg/4"));
    // Any row, also with the keyboard: Enter on the selected row.
    table->setFocus();
    table->setCurrentCell(rowOf("/wege/weg/6"), BatchReviewDialog::SummitColumn);
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(lowerLoads.wait(30000));
    QCOMPARE(lower->url(), m_site.url("/wege/weg/6"));
}

void TestBatchEndToEnd::cancelStopsAfterTheCurrentPageAndSavesNothing()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/moench"));
    const QMap<QString, QString> before = storedComments();
    BatchTakeOver &batch = m_program->batchTakeOver();
    // A 300 ms pause between loads, measured below.
    batch.visitor().setDelay(std::chrono::milliseconds(300));

    QList<qint64> loadStarts;
    QElapsedTimer clock;
    clock.start();
    connect(&batch.visitor(), &BatchVisitor::pageStarted, this, [&](int number) {
        loadStarts << clock.elapsed();
        // Cancel is clicked when page 3 starts. The batch finishes that page and stops, leaving 3
        // rows and 32 − 3 = 29 pages unvisited.
        if (number == 3) {
            auto *cancel = batch.progress()->findChild<QPushButton *>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
            cancel->click();
        }
    });
    runBatch();

    QCOMPARE(batch.visitor().pages().size(), 3);
    QCOMPARE(rowsByPath().size(), 3);
    // Of pages 1 to 3, /wege/weg/1 and /wege/weg/3 have new entries and are ticked, hence 2.
    QCOMPARE(heading(), QStringLiteral("3 von 32 Seiten besucht, 29 Seiten nicht besucht. 2 Wege sind zum Speichern "
                                       "angehakt. Bei mehreren Kandidaten den Weg oder „Neuer Weg“ in der Zeile "
                                       "wählen; Doppelklick oder Eingabetaste öffnet die Seite im unteren Browser."));
    QCOMPARE(storedComments(), before);
    // At least the pause between two loads: the end of one load to the start of the next.
    for (int i = 1; i < loadStarts.size(); ++i)
        QVERIFY2(loadStarts.at(i) - loadStarts.at(i - 1) >= 300, qPrintable(QString::number(loadStarts.at(i) - loadStarts.at(i - 1))));

    // The window goes on: a new run starts and completes.
    batch.review()->close();
    // The first review is closed, and the pause is set back to 0 for a second run in the same
    // window.
    batch.visitor().setDelay(std::chrono::milliseconds(0));
    openInUpperBrowser(QStringLiteral("/wege/gipfel/voll"));
    // With status 200 the run goes through all three links. 429 is restored afterwards because
    // m_site is shared with the other tests.
    m_site.server().setStatus(QStringLiteral("/wege/weg/voll"), 200);
    runBatch();
    m_site.server().setStatus(QStringLiteral("/wege/weg/voll"), 429);
    QCOMPARE(rowsByPath().size(), 3);
    // The second run saves nothing either.
    QCOMPARE(storedComments(), before);
}

void TestBatchEndToEnd::stopsWhenTheSiteAsksForFewerRequests()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/voll"));
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    runBatch();

    // After the 429 no further page is requested, so /wege/weg/3 is missing.
    QCOMPARE(m_site.server().requestedPaths().mid(requestsBefore), (QStringList{"/wege/weg/2", "/wege/weg/voll"}));
    QCOMPARE(m_messages->messages.size(), 1);
    // shown() turns the \r in the message into a line break, as the box displays it.
    QCOMPARE(m_messages->messages.first().text,
             shown(QStringLiteral("Die Website hat mit HTTP 429 geantwortet (zu viele Anfragen oder überlastet); der "
                                  "Besuch der Seiten wurde beendet.\rBitte später noch einmal versuchen.")));
    QCOMPARE(rowsByPath().value("/wege/weg/voll").outcome, QStringLiteral("nicht geladen: HTTP 429"));
    // Two rows, including the one for the 429 page; /wege/weg/3 gets none.
    QCOMPARE(rowsByPath().size(), 2);
}

void TestBatchEndToEnd::asksBeforeVisitingMoreThan200Pages()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/viele"));
    const int requestsBefore = int(m_site.server().requestedPaths().size());
    QStringList questions;
    // This hook replaces the recorder's: it answers Nein and collects the question text.
    MessageBoxes::setTestHook([&](QMessageBox &box) {
        questions << box.text();
        for (QAbstractButton *button : box.buttons()) {
            if (button->text() == QLatin1String("Nein"))
                button->click();
        }
    });
    // The question says the least time the pauses take: 200 pauses of a second, 3 minutes 20 seconds.
    m_program->batchTakeOver().visitor().setDelay(BatchVisitor::DefaultDelay);
    QTest::mouseClick(control("BitBtnAlleWege"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, 30000);
    // The old recorder's destructor clears the hook, so it is destroyed before the new recorder
    // installs its own.
    m_messages.reset();
    m_messages = std::make_unique<MessageRecorder>();
    QCOMPARE(questions.first(), shown(QStringLiteral("Die Seite verweist auf 201 Seiten dieser Website. Sie werden eine "
                                                     "nach der anderen besucht, das dauert mindestens 3 Minuten.\r"
                                                     "Alle besuchen?")));
    // After Nein no visit starts, and 200 ms later the request log is unchanged.
    QVERIFY(!m_program->batchTakeOver().visitor().isRunning());
    QTest::qWait(200);
    QCOMPARE(m_site.server().requestedPaths().size(), requestsBefore);
}

// The review asks for the decisions itself: a candidate chosen in its row, new routes ticked and
// given their grades in turn, each new route under the next free key at the moment of its save.
void TestBatchEndToEnd::decidesCandidatesAndNewRoutesInTheReview()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/entscheiden"));
    const QMap<QString, QString> before = storedComments();
    runBatch();
    BatchReviewDialog *review = m_program->batchTakeOver().review();
    QVERIFY(review);
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    auto *save = findControl<QPushButton>(*review, "BatchSave");
    const QString hint = QStringLiteral(" Bei mehreren Kandidaten den Weg oder „Neuer Weg“ in der Zeile wählen; "
                                        "Doppelklick oder Eingabetaste öffnet die Seite im unteren Browser.");

    const int lok = rowOf("/wege/weg/lok");
    const int falke = rowOf("/wege/weg/falke");
    const int kante = rowOf("/wege/weg/neu/1");
    const int talblick = rowOf("/wege/weg/neu/2");
    // The map is a snapshot, so it is read again after each change.
    QMap<QString, Row> rows = rowsByPath();
    QCOMPARE(rows.value("/wege/weg/neu/1").outcome, QStringLiteral("neuer Weg, noch nicht im Steigheft"));
    // A new route has no key before it is saved.
    QCOMPARE(rows.value("/wege/weg/neu/2").key, QString());
    auto offered = [&](int row) {
        QStringList names;
        QComboBox *list = review->candidateList(row);
        for (int i = 0; list && i < list->count(); ++i)
            names << list->itemText(i);
        return names;
    };
    // Below the stored routes, past a separator: "Neuer Weg".
    QCOMPARE(offered(lok), (QStringList{"Dom", "Esse", "", "Neuer Weg"}));
    // The Lokomotive list above shows Dom before Esse, although init() stored Esse first. Here all
    // three Falkenturm routes come before the separator.
    QCOMPARE(offered(falke), (QStringList{"Nordweg", "Südweg", "Westkante", "", "Neuer Weg"}));
    // A new route at a summit without routes has no list to choose from.
    QVERIFY(!review->candidateList(kante));
    for (int row : {lok, falke, kante, talblick})
        QVERIFY(!review->isTicked(row));
    // Nothing ticked: nothing to save.
    QVERIFY(!save->isEnabled());
    // The heading and the save button follow the ticks, and there are none yet.
    QCOMPARE(heading(), QStringLiteral("4 Seiten besucht. Kein Weg ist zum Speichern angehakt.") + hint);

    // Chosen with the keyboard in the row's list: compared with that route, and ticked.
    QTest::keyClick(review->candidateList(lok), Qt::Key_Down);
    QTest::keyClick(review->candidateList(lok), Qt::Key_Down);
    QCOMPARE(review->candidateList(lok)->currentText(), QStringLiteral("Esse"));
    rows = rowsByPath();
    QCOMPARE(rows.value("/wege/weg/lok").key, Esse);
    QCOMPARE(rows.value("/wege/weg/lok").route, QStringLiteral("Essenkante"));
    // Esse stores Old and the page lists OldComment and Bert, so there is 1 new entry.
    QCOMPARE(rows.value("/wege/weg/lok").newCount, QStringLiteral("1"));
    QCOMPARE(rows.value("/wege/weg/lok").outcome, QStringLiteral("Esse gewählt: 1 neuer Eintrag"));
    QVERIFY(review->isTicked(lok));
    QVERIFY(save->isEnabled());
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(review->candidateList(falke), Qt::Key_Down);
    QCOMPARE(rowsByPath().value("/wege/weg/falke").key, Suedweg);
    // Südweg stores Old and the page lists OldComment, Bert and Carl, so there are 2 new entries.
    QCOMPARE(rowsByPath().value("/wege/weg/falke").newCount, QStringLiteral("2"));

    // The new routes ticked with the space bar in the table.
    table->setFocus();
    for (int row : {kante, talblick}) {
        // Space on the focused table ticks the current row.
        table->setCurrentCell(row, BatchReviewDialog::RouteColumn);
        QTest::keyClick(table, Qt::Key_Space);
        QVERIFY(review->isTicked(row));
    }
    QCOMPARE(heading(), QStringLiteral("4 Seiten besucht. 4 Wege sind zum Speichern angehakt.") + hint);

    // Meanwhile another program stores Bert's comment on the Südweg and a route at the summit of
    // the new routes.
    const std::unique_ptr<Logbook> other = otherWriter();
    QVERIFY(other->appendComments(Suedweg, [](const QString &) { return BertStored; }));
    // With 001 taken by this route, the two new routes at Leerer Turm get 002 and 003.
    NewRouteRecord foreign;
    foreign.reg = LeererTurm + "001";
    foreign.name = QStringLiteral("Fremder Weg");
    foreign.summitKey = LeererTurm;
    foreign.grade = QStringLiteral("III");
    other->storeNewRoute(foreign);

    // The grade dialog for each new route in turn: the first gets its grade, the second is cancelled.
    QStringList asked;
    // Call 1 sets VIIa and call 2 rejects. Call 3, on the second save, sets IV, because only the
    // first call picks VIIa.
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        asked << dialog.findChild<QLabel *>(QStringLiteral("LabelWegDaten"))->text();
        if (asked.size() == 2) {
            dialog.reject();
            return;
        }
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        grade->setCurrentIndex(grade->findText(asked.size() == 1 ? QStringLiteral("VIIa") : QStringLiteral("IV")));
        // GRDSprung is set to 1 here and read back from the stored row below.
        dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRDSprung"))->setEditText(QStringLiteral("1"));
        dialog.accept();
    });
    // The guard removes the answer hook even when a failed QCOMPARE leaves the test early.
    const auto noAnswer = qScopeGuard([] { GradeDialog::setTestAnswer({}); });
    m_messages->messages.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    // The Talblick dialog shows key 003 although it is then cancelled; nothing is stored under
    // that key until the second save.
    QCOMPARE(asked, (QStringList{"Leerer Turm, Neue Kante: Schlüssel SSRA002002", "Leerer Turm, Talblick: Schlüssel SSRA002003"}));
    QCOMPARE(m_messages->texts(),
             QStringList{shown(QStringLiteral(
                 "Gespeichert: 3 Wege\r"
                 "Lokomotive, Esse (SSRA003001): 1 Eintrag gespeichert\r"
                 "Falkenturm, Südweg (SSRA004002): Steigheft inzwischen geändert (letzte Eintragung von 02.06.2022 "
                 "09:05); 1 neuerer Eintrag gespeichert\r"
                 "Leerer Turm, Neue Kante: als neuer Weg gespeichert unter SSRA002002\r"
                 "Übersprungen: 1 Weg\r"
                 "Leerer Turm, Talblick: Grad-Dialog abgebrochen"))});
    rows = rowsByPath();
    QCOMPARE(rows.value("/wege/weg/neu/1").key, LeererTurm + "002");
    QCOMPARE(rows.value("/wege/weg/neu/1").outcome, QStringLiteral("als neuer Weg gespeichert unter SSRA002002"));
    QCOMPARE(rows.value("/wege/weg/neu/2").outcome, QStringLiteral("nicht gespeichert: Grad-Dialog abgebrochen"));
    // A saved row loses its count and its candidate list.
    QCOMPARE(rows.value("/wege/weg/lok").outcome, QStringLiteral("1 Eintrag gespeichert"));
    QCOMPARE(rows.value("/wege/weg/lok").newCount, QString());
    QVERIFY(!review->candidateList(lok));
    for (int row : {lok, falke, kante})
        QVERIFY(!review->isTicked(row));
    // The cancelled one stays ticked, ready to be saved.
    QVERIFY(review->isTicked(talblick));
    QVERIFY(save->isEnabled());
    QCOMPARE(heading(), QStringLiteral("4 Seiten besucht. 3 Wege gespeichert. 1 Weg ist zum Speichern angehakt.") + hint);

    QTest::mouseClick(save, Qt::LeftButton);
    // The second save opens only the Talblick dialog, again with key 003.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.last(), QStringLiteral("Leerer Turm, Talblick: Schlüssel SSRA002003"));
    QCOMPARE(m_messages->texts().last(),
             shown(QStringLiteral("Gespeichert: 1 Weg\rLeerer Turm, Talblick: als neuer Weg gespeichert unter SSRA002003")));
    QVERIFY(!save->isEnabled());
    QCOMPARE(heading(), QStringLiteral("4 Seiten besucht. 4 Wege gespeichert. Kein Weg ist zum Speichern angehakt.") + hint);

    // Exactly these changes, on whichever store.
    QMap<QString, QString> expected = before;
    // New routes are outside m_allKeys, so only Esse and Südweg differ here; the new routes are
    // read below with routesOfSummit and storedRow.
    expected[Esse] = Old + BertStored;
    // The Bert comment from the other program, plus Carl from the save.
    expected[Suedweg] = Old + BertStored + CarlStored;
    QCOMPARE(storedComments(), expected);
    QStringList atLeererTurm;
    for (const RouteRow &route : otherWriter()->routesOfSummit(LeererTurm))
        atLeererTurm << route.reg + u' ' + route.name;
    QCOMPARE(atLeererTurm, (QStringList{"SSRA002001 Fremder Weg", "SSRA002002 Neue Kante", "SSRA002003 Talblick"}));
    const QVariantMap kanteRow = storedRow(LeererTurm + "002");
    // REG_RGGNr holds the summit key, and GRDoU and GRDRP stay empty because the dialog set
    // nothing there.
    QCOMPARE(kanteRow.value("REG_RGGNr").toString(), LeererTurm);
    QCOMPARE(kanteRow.value("GRD").toString(), QStringLiteral("VIIa"));
    QVERIFY(kanteRow.value("GRDoU").toString().isEmpty());
    QVERIFY(kanteRow.value("GRDRP").toString().isEmpty());
    QCOMPARE(kanteRow.value("GRDSprung").toString(), QStringLiteral("1"));
    // A new route stores its page comments as Tipp, which for Neue Kante is only Bert.
    QCOMPARE(kanteRow.value("Tipp").toString(), BertStored);
    const QVariantMap talblickRow = storedRow(LeererTurm + "003");
    QCOMPARE(talblickRow.value("GRD").toString(), QStringLiteral("IV"));
    QCOMPARE(talblickRow.value("Tipp").toString(), CarlStored);
}

// The review, the grade dialog, the summary and the history name a two-part summit as the single
// take-over's window does: swapped once the page's order was not found, whether the swapped name
// is then found or not.
void TestBatchEndToEnd::namesATwoPartSummitAsTheWindowDoes()
{
    // Connected as the user connects, the summit's page as the start page: the take-over is enabled.
    qputenv("ZACKENWELT_START_URL", m_site.url(QStringLiteral("/wege/gipfel/zahn")).toEncoded());
    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy upperLoads(upper, &QWebEngineView::loadFinished);
    // The click is followed by a load in the upper browser, the start URL set above.
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    QVERIFY(upperLoads.wait(30000));
    QVERIFY(control("BitBtn1")->isEnabled());
    runBatch();
    BatchReviewDialog *review = m_program->batchTakeOver().review();
    QVERIFY(review);
    const QMap<QString, Row> rows = rowsByPath();
    // 'Kiefernzahn, Hinterer' is not stored as written, but the swapped form is. That summit has
    // no routes, so the row is a new route.
    QCOMPARE(rows.value("/wege/weg/zahn/1").summit, QStringLiteral("Hinterer Kiefernzahn"));
    QCOMPARE(rows.value("/wege/weg/zahn/1").outcome, QStringLiteral("neuer Weg, noch nicht im Steigheft"));
    // Swapped to 'Vorderer Kiefernzahn', the summit is still unknown; the row names the swapped
    // form and cannot be saved.
    QCOMPARE(rows.value("/wege/weg/zahn/2").summit, QStringLiteral("Vorderer Kiefernzahn"));
    QCOMPARE(rows.value("/wege/weg/zahn/2").outcome, QStringLiteral("Gipfel nicht im Steigheft: nicht zu speichern"));

    // Each page taken over on its own in the lower browser: the window's summit is the row's.
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    auto *lower = control<QWebEngineView>("WebBrowser2");
    for (const QString &path : {QStringLiteral("/wege/weg/zahn/1"), QStringLiteral("/wege/weg/zahn/2")}) {
        QSignalSpy loads(lower, &QWebEngineView::loadFinished);
        emit table->cellDoubleClicked(rowOf(path), BatchReviewDialog::SummitColumn);
        QVERIFY(loads.wait(30000));
        QCOMPARE(lower->url(), m_site.url(path));
        m_messages->messages.clear();
        // BitBtn1 runs the single take-over, after which LabelGipfel is expected to show the same
        // summit as the review row.
        QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
        QCOMPARE(control<QLabel>("LabelGipfel")->text(), rows.value(path).summit);
    }
    // The summit known under neither order: the message names the swapped form too.
    QCOMPARE(m_messages->messages.size(), 1);
    // Only the unknown summit produced a box, and it is a critical one.
    QCOMPARE(m_messages->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_messages->messages.first().text, QStringLiteral("Gipfel Vorderer Kiefernzahn nicht gefunden,"));

    // The new route at the swapped summit: the grade dialog, the summary and the history name it so.
    QStringList asked;
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        asked << dialog.findChild<QLabel *>(QStringLiteral("LabelWegDaten"))->text();
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        grade->setCurrentIndex(grade->findText(QStringLiteral("IV")));
        dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRDSprung"))->setEditText(QStringLiteral("1"));
        dialog.accept();
    });
    const auto noAnswer = qScopeGuard([] { GradeDialog::setTestAnswer({}); });
    // New-route rows start unticked, so this one is ticked by hand.
    review->setTicked(rowOf("/wege/weg/zahn/1"), true);
    m_messages->messages.clear();
    QTest::mouseClick(findControl<QPushButton>(*review, "BatchSave"), Qt::LeftButton);
    // Key 001, since the summit holds no routes yet.
    QCOMPARE(asked, QStringList{QStringLiteral("Hinterer Kiefernzahn, Nordriss: Schlüssel SSRA005001")});
    QCOMPARE(m_messages->texts(),
             QStringList{shown(QStringLiteral("Gespeichert: 1 Weg\r"
                                              "Hinterer Kiefernzahn, Nordriss: als neuer Weg gespeichert unter SSRA005001"))});
    // The new route sits under the Kiefernzahn summit key although the page wrote 'Kiefernzahn,
    // Hinterer'.
    QCOMPARE(storedRow(Kiefernzahn + "001").value("REG_RGGNr").toString(), Kiefernzahn);
    QStringList history;
    // History entries are read for the program's logbook location.
    for (const HistoryEntry &entry : m_program->history().entries(m_program->logbook().location()))
        history << entry.summitName + QStringLiteral(" | ") + entry.routeName + QStringLiteral(" | ") + entry.reg;
    QCOMPARE(history, QStringList{QStringLiteral("Hinterer Kiefernzahn | Nordriss | SSRA005001")});
}

// "Neuer Weg" in a row whose page matches none of its summit's stored routes: the row then shows
// and saves a new route as a page at a summit without routes does, each under the next free key
// at the moment of its save; a stored route chosen afterwards, also after the grade dialog was
// cancelled, is compared again. What a new route's row counts and shows below the table is what
// its save stores.
void TestBatchEndToEnd::savesNeuerWegChosenInARowWithCandidates()
{
    openInUpperBrowser(QStringLiteral("/wege/gipfel/neuerweg"));
    const QMap<QString, QString> before = storedComments();
    runBatch();
    BatchReviewDialog *review = m_program->batchTakeOver().review();
    QVERIFY(review);
    auto *table = findControl<QTableWidget>(*review, "BatchRows");
    auto *pane = findControl<QPlainTextEdit>(*review, "BatchNewComments");
    auto *save = findControl<QPushButton>(*review, "BatchSave");
    const QString hint = QStringLiteral(" Bei mehreren Kandidaten den Weg oder „Neuer Weg“ in der Zeile wählen; "
                                        "Doppelklick oder Eingabetaste öffnet die Seite im unteren Browser.");
    const int schornstein = rowOf("/wege/weg/lok/schornstein");
    const int kamin = rowOf("/wege/weg/lok/kamin");
    const int rauchfang = rowOf("/wege/weg/lok/rauchfang");
    const int kante = rowOf("/wege/weg/neu/1");
    auto paneOf = [&](int row) {
        table->selectRow(row);
        // Selecting a row fills the pane, so paneOf changes the table's selection.
        return pane->toPlainText();
    };

    // A summit without routes: the row counts the entries its save stores and shows their text.
    Row row = rowsByPath().value("/wege/weg/neu/1");
    // This route's summit has no routes, so the row counts the comments its save will store.
    QCOMPARE(row.outcome, QStringLiteral("neuer Weg, noch nicht im Steigheft"));
    QCOMPARE(row.newCount, QStringLiteral("1"));
    // The pane shows the text with a final line break, unlike the new-comment list of a stored
    // route.
    const QString kanteShown = paneOf(kante);
    QCOMPARE(kanteShown, QStringLiteral("02.06.2022 09:05 Bert Groß\nSchöner Riß, Ösen für 5 €.\n"));

    // "Neuer Weg" chosen with the keyboard, past the stored routes and the separator.
    QComboBox *list = review->candidateList(schornstein);
    // Before a choice, the row counts nothing.
    QCOMPARE(rowsByPath().value("/wege/weg/lok/schornstein").newCount, QString());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentText(), QStringLiteral("Neuer Weg"));
    row = rowsByPath().value("/wege/weg/lok/schornstein");
    QCOMPARE(row.key, QString());
    QCOMPARE(row.route, QStringLiteral("Schornsteinweg"));
    // As a new route, all three page comments count, OldComment included.
    QCOMPARE(row.newCount, QStringLiteral("3"));
    QCOMPARE(row.outcome, QStringLiteral("„Neuer Weg“ gewählt: noch nicht im Steigheft"));
    QCOMPARE(list->toolTip(), row.outcome);
    // The route cell's tooltip names what the row will be saved as.
    QCOMPARE(table->item(schornstein, BatchReviewDialog::RouteColumn)->toolTip(),
             QStringLiteral("Schornsteinweg (als neuer Weg)"));
    QVERIFY(review->isTicked(schornstein));
    const QString wholePage = QStringLiteral("01.05.2021 10:00 Anna\nalt\n02.06.2022 09:05 Bert Groß\nSchöner Riß, Ösen "
                                             "für 5 €.\n03.07.2022 12:00 Carl\nMit Emoji ? dabei.\nzweite Zeile\n");
    QCOMPARE(paneOf(schornstein), wholePage);

    // Back to a stored route: compared with it again, its new comments below the table.
    QTest::keyClick(list, Qt::Key_Up);
    // One key up from 'Neuer Weg' lands on Esse, so the separator is skipped.
    QCOMPARE(list->currentText(), QStringLiteral("Esse"));
    row = rowsByPath().value("/wege/weg/lok/schornstein");
    QCOMPARE(row.key, Esse);
    // Esse stores Old, so Bert and Carl are new: 2.
    QCOMPARE(row.newCount, QStringLiteral("2"));
    QCOMPARE(row.outcome, QStringLiteral("Esse gewählt: 2 neue Einträge"));
    QCOMPARE(table->item(schornstein, BatchReviewDialog::RouteColumn)->toolTip(),
             QStringLiteral("Schornsteinweg (im Steigheft: Esse)"));
    QVERIFY(review->isTicked(schornstein));
    QCOMPARE(paneOf(schornstein), QStringLiteral("02.06.2022 09:05 Bert Groß\nSchöner Riß, Ösen für 5 €.\n03.07.2022 "
                                                 "12:00 Carl\nMit Emoji ? dabei.\nzweite Zeile"));
    // And "Neuer Weg" once more; the other row too; the new route without candidates ticked.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(rowsByPath().value("/wege/weg/lok/schornstein").key, QString());
    QCOMPARE(rowsByPath().value("/wege/weg/lok/schornstein").newCount, QStringLiteral("3"));
    QCOMPARE(paneOf(schornstein), wholePage);
    // setCurrentIndex alone does not emit activated, so the signal is sent as a user's pick would
    // send it.
    const auto choose = [&](int row, const QString &name) {
        QComboBox *rowList = review->candidateList(row);
        rowList->setCurrentIndex(rowList->findText(name));
        emit rowList->activated(rowList->currentIndex());
    };
    // Kaminriss and Rauchfang also switch to 'Neuer Weg'. Neue Kante needs no choice and is ticked
    // directly.
    choose(kamin, QStringLiteral("Neuer Weg"));
    // The Kaminriss page lists only Bert, so it counts one entry as a new route.
    QCOMPARE(rowsByPath().value("/wege/weg/lok/kamin").newCount, QStringLiteral("1"));
    const QString kaminShown = paneOf(kamin);
    choose(rauchfang, QStringLiteral("Neuer Weg"));
    review->setTicked(kante, true);
    // Four rows are ticked: three at Lokomotive plus Neue Kante.
    QCOMPARE(heading(), QStringLiteral("4 Seiten besucht. 4 Wege sind zum Speichern angehakt.") + hint);

    // Each new route under the next free key when its dialog opens; while the first dialog is
    // open, another program stores a route under the key it shows. The third dialog is cancelled.
    const std::unique_ptr<Logbook> other = otherWriter();
    QStringList asked;
    // Lokomotive holds 001 and 002, so the first dialog shows 003. The other program then stores a
    // route under that key, taken as the label's last 10 characters, so Schornsteinweg is saved
    // under 004. Kaminriss gets 005, the Rauchfang dialog shows 006 and is rejected, and Neue
    // Kante gets 001 in this test's fresh logbook.
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        asked << dialog.findChild<QLabel *>(QStringLiteral("LabelWegDaten"))->text();
        if (asked.size() == 1) {
            NewRouteRecord foreign;
            foreign.reg = asked.first().right(10);
            foreign.name = QStringLiteral("Fremder Weg");
            foreign.summitKey = Lokomotive;
            foreign.grade = QStringLiteral("III");
            other->storeNewRoute(foreign);
        }
        if (asked.size() == 3) {
            dialog.reject();
            return;
        }
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        // Every accepted dialog sets grade VI.
        grade->setCurrentIndex(grade->findText(QStringLiteral("VI")));
        dialog.accept();
    });
    const auto noAnswer = qScopeGuard([] { GradeDialog::setTestAnswer({}); });
    m_messages->messages.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    // The dialogs open in the order the rows come.
    QCOMPARE(asked, (QStringList{"Lokomotive, Schornsteinweg: Schlüssel SSRA003003",
                                 "Lokomotive, Kaminriss: Schlüssel SSRA003005",
                                 "Lokomotive, Rauchfang: Schlüssel SSRA003006",
                                 "Leerer Turm, Neue Kante: Schlüssel SSRA002001"}));
    QCOMPARE(m_messages->texts(),
             QStringList{shown(QStringLiteral("Gespeichert: 3 Wege\r"
                                              "Lokomotive, Schornsteinweg: als neuer Weg gespeichert unter SSRA003004\r"
                                              "Lokomotive, Kaminriss: als neuer Weg gespeichert unter SSRA003005\r"
                                              "Leerer Turm, Neue Kante: als neuer Weg gespeichert unter SSRA002001\r"
                                              "Übersprungen: 1 Weg\r"
                                              "Lokomotive, Rauchfang: Grad-Dialog abgebrochen"))});
    // Rauchfang stays ticked after its dialog was cancelled.
    QCOMPARE(heading(),
             QStringLiteral("4 Seiten besucht. 3 Wege gespeichert. 1 Weg ist zum Speichern angehakt.") + hint);
    row = rowsByPath().value("/wege/weg/lok/schornstein");
    // The route is stored under 004, the key free at its save, not under the 003 its dialog
    // showed.
    QCOMPARE(row.key, Lokomotive + "004");
    QCOMPARE(row.outcome, QStringLiteral("als neuer Weg gespeichert unter SSRA003004"));
    QCOMPARE(row.newCount, QString());
    QVERIFY(!review->candidateList(schornstein));

    // The route whose dialog was cancelled is a stored one after all: chosen in its row, it is
    // compared with that route and saved to it.
    QCOMPARE(rowsByPath().value("/wege/weg/lok/rauchfang").outcome,
             QStringLiteral("nicht gespeichert: Grad-Dialog abgebrochen"));
    // The Rauchfang page lists only Carl. Compared with Dom, which stores Old, that is 1 new
    // entry.
    choose(rauchfang, QStringLiteral("Dom"));
    row = rowsByPath().value("/wege/weg/lok/rauchfang");
    QCOMPARE(row.key, Dom);
    QCOMPARE(row.outcome, QStringLiteral("Dom gewählt: 1 neuer Eintrag"));
    QCOMPARE(row.newCount, QStringLiteral("1"));
    QVERIFY(row.ticked);
    QTest::mouseClick(save, Qt::LeftButton);
    // Saving to a stored route opens no grade dialog.
    QCOMPARE(asked.size(), 4);
    QCOMPARE(m_messages->texts().last(),
             shown(QStringLiteral("Gespeichert: 1 Weg\rLokomotive, Dom (SSRA003002): 1 Eintrag gespeichert")));
    QCOMPARE(heading(),
             QStringLiteral("4 Seiten besucht. 4 Wege gespeichert. Kein Weg ist zum Speichern angehakt.") + hint);

    // What the rows counted and showed is what the logbook holds; of the stored routes they were
    // offered only the one chosen changed.
    QMap<QString, QString> expected = before;
    // Only Dom changes; Esse, chosen for a while, is untouched.
    expected[Dom] = Old + CarlStored;
    QCOMPARE(storedComments(), expected);
    QStringList atLokomotive;
    for (const RouteRow &route : otherWriter()->routesOfSummit(Lokomotive))
        atLokomotive << route.reg + u' ' + route.name;
    // 003 is the other program's route, and 006 stays unused after the rejected dialog.
    QCOMPARE(atLokomotive, (QStringList{"SSRA003001 Esse", "SSRA003002 Dom", "SSRA003003 Fremder Weg",
                                        "SSRA003004 Schornsteinweg", "SSRA003005 Kaminriss"}));
    // Stored text ends its lines with \r\n, while the pane uses \n.
    const auto asShown = [](QString stored) { return stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    // For each new key: the comment count its row showed and the pane text captured before the
    // save.
    const QMap<QString, std::pair<QString, QString>> rows{{Lokomotive + "004", {"3", wholePage}},
                                                          {Lokomotive + "005", {"1", kaminShown}},
                                                          {LeererTurm + "001", {"1", kanteShown}}};
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const QVariantMap stored = storedRow(it.key());
        QCOMPARE(stored.value("GRD").toString(), QStringLiteral("VI"));
        const QString tipp = stored.value("Tipp").toString();
        QCOMPARE(asShown(tipp), it.value().second);
        // Counts lines that start with a date-time stamp, one per stored comment; MultilineOption
        // lets ^ match after each line break.
        const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d "),
                                       QRegularExpression::MultilineOption);
        QCOMPARE(QString::number(tipp.count(stamp)), it.value().first);
    }
}

// Expands to main(): it shares OpenGL contexts before QApplication exists, names the application,
// then lets QTest run the class.
ZW_UI_TEST_MAIN(TestBatchEndToEnd)
#include "tst_batch_end_to_end.moc"
