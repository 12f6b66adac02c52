/*
 * Drives the main window's two embedded browsers against a small local test site to check where
 * pages land and how text is read back out of them. initTestCase builds a logbook with one summit
 * and one route, exports the site's start address and shows a single window that every case
 * shares. State left by one case is therefore seen by the next, and the cases run in declaration
 * order. Helpers load the start page into the upper browser, click its links by script and wait on
 * loadFinished. markImportState takes a page over so that a later reset can be seen, and the last
 * case reads from a browser of its own to see how a read ends when its page disappears.
 */
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "import/Windows1252.h"
#include "ui/MainWindow.h"
#include "ui/PageTextReader.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

namespace {

// The route key begins with its summit's key; after a take-over the tests compare both with what
// the workflow reports.
const QString SummitKey = QStringLiteral("SSBI001");
const QString TalwegKey = QStringLiteral("SSBI001001");

// Runs each expected line through Windows1252::fromUnicode, so comparisons with the program's
// lines hold whatever that conversion makes of characters the code page lacks.
QStringList inCodePage(const QStringList &lines)
{
    QStringList converted;
    for (const QString &line : lines)
        converted << Windows1252::fromUnicode(line);
    return converted;
}

} // namespace

// The real Qt WebEngine against a small site served on 127.0.0.1; one window for all cases.
class TestBrowsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void connectEnablesTakeOverBeforeThePageArrives();
    void newWindowLandsInTheLowerBrowserAndResetsTheImport_data();
    void newWindowLandsInTheLowerBrowserAndResetsTheImport();
    void linkWithoutNewWindowStaysInTheUpperBrowser();
    void takeOverReadsTheLowerBrowsersBodyText();
    void elementTextsReadsEveryElementOfTheTag_data();
    void elementTextsReadsEveryElementOfTheTag();
    void readingEndsInOrderWhenThePageGoesAway_data();
    void readingEndsInOrderWhenThePageGoesAway();

private:
    // Looks up a child of the shared window by object name through findControl; the default type
    // serves checks that only need QWidget members such as isEnabled.
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    QWebEngineView *upper() const { return control<QWebEngineView>("WebBrowser1"); }
    QWebEngineView *lower() const { return control<QWebEngineView>("WebBrowser2"); }

    bool waitForPage(QWebEngineView *browser, QSignalSpy &loads, const QUrl &url);
    void showStartPage();
    void clickLink(const QString &id);
    void openInLowerBrowser(const QString &linkId, const QString &path);
    void markImportState();

    TestSite m_site;
    std::unique_ptr<LogbookFixture> m_logbook;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
};

void TestBrowsers::initTestCase()
{
    // The site is started and its address exported before the program exists, so the address is in
    // place whenever the window reads it and SpeedButton1 loads the local start page.
    QVERIFY(m_site.start());
    qputenv("ZACKENWELT_START_URL", m_site.startPageUrl().toEncoded());

    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Mönch"), SummitKey);
    m_logbook->addRoute(TalwegKey, QStringLiteral("Talweg"), SummitKey,
                        QStringLiteral("03.05.2021 18:22 Jürgen Groß\r\nSchöne Kletterei, der Riß ist etwas brüchig.\r\n"));
    m_messages = std::make_unique<MessageRecorder>();
    // The program gets the logbook the fixture opens; m_window points into the program and is
    // valid only while m_program lives.
    m_program = std::make_unique<Program>(m_logbook->open());
    m_window = &m_program->window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_messages->messages.isEmpty());
}

void TestBrowsers::cleanupTestCase()
{
    // The program and its window go first, then m_window is cleared, and the fixture whose logbook
    // the program was opened on goes last; the variable is removed so nothing after this sees the
    // address.
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
    qunsetenv("ZACKENWELT_START_URL");
}

void TestBrowsers::init()
{
    // Each case starts with an empty message list, so its checks see only the messages it caused.
    m_messages->messages.clear();
}

// Waits until the browser has finished loading the address.
bool TestBrowsers::waitForPage(QWebEngineView *browser, QSignalSpy &loads, const QUrl &url)
{
    // Consumes finished loads one by one and drops a failed load or one that ended while the
    // browser showed another address. It returns true only for a successful load while the browser
    // shows url. When the queue is empty it blocks for the next signal for up to 30 seconds, then
    // gives up with a warning naming both addresses.
    for (;;) {
        while (!loads.isEmpty()) {
            const bool ok = loads.takeFirst().at(0).toBool();
            if (ok && browser->url() == url)
                return true;
        }
        if (!loads.wait(30000)) {
            qWarning() << "still not loaded:" << url << "shown:" << browser->url();
            return false;
        }
    }
}

void TestBrowsers::showStartPage()
{
    // Skipping when the start page is already shown avoids a reload whose loadFinished the spy
    // would otherwise have to await.
    if (upper()->url() == m_site.startPageUrl())
        return;
    // The spy exists before the click, so a load that finishes quickly is not missed.
    QSignalSpy loads(upper(), &QWebEngineView::loadFinished);
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    QVERIFY(waitForPage(upper(), loads, m_site.startPageUrl()));
}

void TestBrowsers::clickLink(const QString &id)
{
    // runJavaScript returns before the script runs; callers see the click's effect only through a
    // loadFinished spy they set up beforehand.
    upper()->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id));
}

void TestBrowsers::openInLowerBrowser(const QString &linkId, const QString &path)
{
    showStartPage();
    // Spies on the lower browser, because the links used here carry a new-window target or call
    // window.open and are expected to land there.
    QSignalSpy loads(lower(), &QWebEngineView::loadFinished);
    clickLink(linkId);
    QVERIFY(waitForPage(lower(), loads, m_site.url(path)));
}

// An import state that a reset would clear: the Talweg page taken over in the lower browser.
void TestBrowsers::markImportState()
{
    openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);
    // Opening a page in the lower browser resets the import after the load, so the take-over waits
    // until the route label is cleared.
    QTRY_VERIFY(m_window->displays().LabelWeg().text().isEmpty());
    // BitBtn1 takes the lower page over; the checks after it confirm that route key, summit key,
    // labels, comments and the save button are all set.
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
    QCOMPARE(m_window->workflow().currentREG(), TalwegKey);
    QCOMPARE(m_window->workflow().currentRGGNr(), SummitKey);
    ImportDisplays &displays = m_window->displays();
    QCOMPARE(displays.LabelWeg().text(), QStringLiteral("Talweg"));
    QCOMPARE(displays.LabelREG().text(), TalwegKey);
    QVERIFY(!displays.Memo3().text().isEmpty());
    QVERIFY(displays.isEnabled(Control::SpeedButton2));
    // CheckBox1 is shown by hand so that a reset has a visible box to hide; the messages from this
    // take-over are dropped.
    displays.setVisible(Control::CheckBox1, true);
    m_messages->messages.clear();
}

void TestBrowsers::connectEnablesTakeOverBeforeThePageArrives()
{
    // Relies on running first: no earlier case has pressed SpeedButton1, so BitBtn1 is still
    // disabled.
    QVERIFY(!control("BitBtn1")->isEnabled());
    QSignalSpy loads(upper(), &QWebEngineView::loadFinished);

    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);

    // BitBtn1 is enabled while the spy is still empty, so the click itself enables it, not the
    // finished load.
    QVERIFY(control("BitBtn1")->isEnabled());
    QVERIFY(loads.isEmpty());
    QVERIFY(waitForPage(upper(), loads, m_site.startPageUrl()));
    // The start page loaded into the upper browser only; the lower one has shown nothing yet.
    QVERIFY(lower()->url().isEmpty());
    QVERIFY(m_messages->messages.isEmpty());
}

void TestBrowsers::newWindowLandsInTheLowerBrowserAndResetsTheImport_data()
{
    QTest::addColumn<QString>("linkId");
    QTest::addColumn<QString>("path");
    QTest::newRow("link with a target") << "talweg-new-window" << TestSite::talweg().path;
    // Runs after the first row, so the lower browser already holds a page when this link replaces
    // it.
    QTest::newRow("second link with a target replaces the page") << "nordwand-new-window" << TestSite::nordwand().path;
    QTest::newRow("script that opens a window") << "alter-weg-script" << TestSite::alterWeg().path;
}

void TestBrowsers::newWindowLandsInTheLowerBrowserAndResetsTheImport()
{
    QFETCH(QString, linkId);
    QFETCH(QString, path);
    showStartPage();
    markImportState();
    // Counted after the import state is set up, so any window the link opened besides the lower
    // browser would show up as one more top-level widget.
    const int windowsBefore = int(QApplication::topLevelWidgets().size());

    openInLowerBrowser(linkId, path);
    // The reset follows the finished load, hence the polling wait.
    QTRY_VERIFY(m_window->workflow().currentREG().isEmpty());

    QCOMPARE(upper()->url(), m_site.startPageUrl());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
    ImportDisplays &displays = m_window->displays();
    QVERIFY(m_window->workflow().currentRGGNr().isEmpty());
    QCOMPARE(displays.LabelWeg().text(), QString());
    QCOMPARE(displays.LabelREG().text(), QString());
    QCOMPARE(displays.Memo3().text(), QString());
    QVERIFY(!displays.isEnabled(Control::SpeedButton2));
    QVERIFY(!displays.isVisible(Control::CheckBox1));
    QVERIFY(control("BitBtn1")->isEnabled());
    QVERIFY(m_messages->messages.isEmpty());
}

void TestBrowsers::linkWithoutNewWindowStaysInTheUpperBrowser()
{
    // markImportState leaves the Talweg page in the lower browser. The link here loads the same
    // page into the upper one, and the checks show that the lower browser and the import state are
    // untouched.
    markImportState();

    QSignalSpy loads(upper(), &QWebEngineView::loadFinished);
    clickLink(QStringLiteral("talweg-same-window"));
    QVERIFY(waitForPage(upper(), loads, m_site.url(TestSite::talweg().path)));

    QCOMPARE(lower()->url(), m_site.url(TestSite::talweg().path));
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(m_window->workflow().currentREG(), TalwegKey);
    QCOMPARE(m_window->displays().LabelWeg().text(), QStringLiteral("Talweg"));
    QVERIFY(m_window->displays().isEnabled(Control::SpeedButton2));
}

void TestBrowsers::takeOverReadsTheLowerBrowsersBodyText()
{
    openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);
    // Waiting for the reset first makes the take-over below start from an empty import state.
    QTRY_VERIFY(m_window->workflow().currentREG().isEmpty());
    m_messages->messages.clear();

    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);

    const SitePage page = TestSite::talweg();
    ImportWorkflow &workflow = m_window->workflow();
    // The lines read from the lower browser equal the page's lines after the code-page conversion;
    // index 6 holds the line with the euro sign and index 8 the line with characters outside the
    // code page.
    QCOMPARE(workflow.pageLines(), inCodePage(page.lines()));
    QVERIFY(workflow.pageLines().last().contains(QStringLiteral("Impressum · Datenschutz")));
    QVERIFY(workflow.pageLines().at(6).contains(QStringLiteral("Ösen für 5 €")));
    QVERIFY(workflow.pageLines().at(8).contains(QStringLiteral("Emoji ? und Zeichen ? außerhalb")));

    ImportDisplays &displays = m_window->displays();
    QCOMPARE(displays.LabelWeg().text(), QStringLiteral("Talweg"));
    QCOMPARE(displays.LabelGrad().text(), QStringLiteral("VIIb"));
    QCOMPARE(displays.LabelGipfel().text(), QStringLiteral("Mönch"));
    QCOMPARE(displays.LabelGebiet().text(), QStringLiteral("Rathen"));
    QCOMPARE(workflow.currentREG(), TalwegKey);
    // The stored comments end with the first comment of the page; the second one is new.
    QCOMPARE(displays.Memo3().lines(), inCodePage(QStringList{page.comments.at(1).header} + page.comments.at(1).text));
    // The take-over reports exactly one message, captioned "Information".
    QVERIFY(displays.isEnabled(Control::SpeedButton2));
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().caption, QStringLiteral("Information"));
}

void TestBrowsers::elementTextsReadsEveryElementOfTheTag_data()
{
    const SitePage page = TestSite::talweg();
    const QStringList lines = inCodePage(page.lines());
    // The page wraps each line in a div of its own, so the div row expects the lines as they are.
    QStringList divs = lines;
    // html, head, meta, title, body, one div per line and the link in the line before the last.
    QStringList all{lines.join(u'\n'), QStringLiteral("Talweg - zackenwelt.de"), QString(),
                    QStringLiteral("Talweg - zackenwelt.de"), lines.join(u'\n')};
    for (const QString &line : lines) {
        all << line;
        // The link's text is also the text of its div, so it is added a second time for the anchor
        // element that follows that div in document order.
        if (line == QStringLiteral("Neuen Kommentar zu diesem Weg schreiben"))
            all << line;
    }

    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("body: one item with the line breaks") << "body" << QStringList{lines.join(u'\n')};
    QTest::newRow("div: one item per element") << "div" << divs;
    QTest::newRow("all: every element in document order") << "all" << all;
    // Only the lowercase "all" gathers every element; this row expects the uppercase spelling to
    // find nothing, like any tag the page lacks.
    QTest::newRow("ALL is a tag name") << "ALL" << QStringList();
    QTest::newRow("tag the page lacks") << "table" << QStringList();
    // A tag holding a quote and script text is expected to give an empty list, just as a tag the
    // page lacks does.
    QTest::newRow("quote in the tag") << "div'); alert('x" << QStringList();
}

void TestBrowsers::elementTextsReadsEveryElementOfTheTag()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, texts);
    // An earlier case or row may have left another page; the Talweg page is loaded only when it is
    // not shown already.
    if (lower()->url() != m_site.url(TestSite::talweg().path))
        openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);

    const QStringList read = PageTextReader::elementTexts(*lower(), tag, QStringLiteral("unteren Browser"));
    if (tag == QStringLiteral("all")) {
        // The head's elements render nothing; only their order and count are compared there.
        QCOMPARE(read.size(), texts.size());
        // Index 0 is the html element and index 3 the title; entries 0 to 2 are checked only
        // through the count.
        QCOMPARE(read.mid(4), texts.mid(4));
        QCOMPARE(read.at(3), texts.at(3));
    } else {
        QCOMPARE(read, texts);
    }
}

void TestBrowsers::readingEndsInOrderWhenThePageGoesAway_data()
{
    QTest::addColumn<bool>("destroyView");
    QTest::addColumn<QString>("message");
    QTest::newRow("browser destroyed") << true << "Die Seite im Browser ist nicht mehr vorhanden";
    QTest::newRow("another page starts loading") << false << "Im Browser wurde während des Lesens eine andere Seite geladen";
}

void TestBrowsers::readingEndsInOrderWhenThePageGoesAway()
{
    QFETCH(bool, destroyView);
    QFETCH(QString, message);
    // A standalone view, not one of the window's, so deleting or reloading it cannot disturb the
    // shared window.
    auto *browser = new QWebEngineView;
    QSignalSpy loads(browser, &QWebEngineView::loadFinished);
    browser->load(m_site.url(TestSite::talweg().path));
    QVERIFY(waitForPage(browser, loads, m_site.url(TestSite::talweg().path)));

    // The page's scripts are busy, so the answer cannot come before the page goes away.
    browser->page()->runJavaScript(QStringLiteral("var end = Date.now() + 1500; while (Date.now() < end) {}"));
    // A zero-delay timer runs only once control is back in an event loop, which happens while
    // elementTexts waits for its answer; with the view as context the timer is dropped if the view
    // is gone first.
    QTimer::singleShot(0, browser, [&] {
        if (destroyView) {
            // browser is captured by reference, so nulling it here turns the final delete into a
            // no-op for this row, since deleting a null pointer does nothing.
            delete browser;
            browser = nullptr;
        } else {
            browser->load(m_site.url(TestSite::nordwand().path));
        }
    });
    // elementTexts is expected to throw Failure with the message of the row; any returned result
    // fails the case.
    try {
        PageTextReader::elementTexts(*browser, QStringLiteral("body"), QStringLiteral("Browser"));
        QFAIL("the reading gave a result for a page that went away");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), message);
    }
    delete browser;
}

ZW_UI_TEST_MAIN(TestBrowsers)
#include "tst_browsers.moc"
