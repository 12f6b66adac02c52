/*
 * Serves the shipped demo pages from a local HTTP server and builds the demo logbook in a
 * temporary folder, registered under the HEFTBASIS alias. It then opens each demo route page in
 * the lower browser by script and takes it over with BitBtn1. Each row compares the shown
 * messages, the match outcome and the route label with what that page is meant to demonstrate. The
 * window is shared by all rows, so the order of the rows matters.
 */
#include "MatchOutcome.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "logbook/EngineConfig.h"
#include "sqlite/LogbookSchema.h"
#include "sqlite/SqliteLogbook.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <memory>

// The demo pages shipped for trying the program locally, taken over on the demo logbook that the
// run command makes: each page shows what it is meant to show.
class TestDemoSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesFitTheDemoLogbook_data();
    void pagesFitTheDemoLogbook();

private:
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
};

void TestDemoSite::initTestCase()
{
    // Every file under the demo folder is served at its path relative to that folder: a file at
    // <folder>/wege/weg/1.html is served as /wege/weg/1.html.
    QDirIterator files(QStringLiteral(ZW_DEMO_SITE_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.setPage(path.mid(QStringLiteral(ZW_DEMO_SITE_DIR).size()), file.readAll());
    }
    QVERIFY(m_server.listen());
    qputenv("ZACKENWELT_START_URL", m_server.url(QStringLiteral("/wege/index.html")).toEncoded());

    QVERIFY(m_dir.isValid());
    // The engine configuration is pointed at a file in the temporary folder before the alias is
    // registered; both variables are removed again in cleanupTestCase.
    qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(m_dir.filePath(QStringLiteral("aliases.ini"))));
    const QString logbook = m_dir.filePath(QStringLiteral("demo.sqlite"));
    LogbookSchema::createDemo(logbook);
    EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), logbook);

    m_messages = std::make_unique<MessageRecorder>();
    m_program = std::make_unique<Program>(std::make_unique<SqliteLogbook>(logbook));
    m_window = &m_program->window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_messages->messages.isEmpty());

    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy loads(upper, &QWebEngineView::loadFinished);
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    // Only the first finished load is awaited; it is not checked for success or address.
    QVERIFY(loads.wait(30000));
}

void TestDemoSite::cleanupTestCase()
{
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    qunsetenv("ZACKENWELT_START_URL");
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
}

// In this order: CheckBox1 stays ticked from the first page that offers candidates.
void TestDemoSite::pagesFitTheDemoLogbook_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("labelWeg");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("known route, one new comment")
        << "/wege/weg/1.html" << "SSBI001001" << "Alter Weg"
        << QStringList{shown("Letzte Steigheft Eintragung von 28.12.2005 23:59\r1 neue Eintragung gefunden")};
    QTest::newRow("route name without umlauts")
        << "/wege/weg/2.html" << "SSBI001003" << "Überhang der Träume"
        << QStringList{shown("Letzte Steigheft Eintragung von 05.01.2006 10:00\r1 neue Eintragung gefunden")};
    QTest::newRow("two-part summit")
        << "/wege/weg/3.html" << "SSBI003001" << "Bärentatze"
        << QStringList{shown("Letzte Steigheft Eintragung von 03.07.2007 09:15\r1 neue Eintragung gefunden")};
    // The first row expected to show the new-route message twice; the rows after it start with
    // CheckBox1 ticked.
    QTest::newRow("route under no stored name") << "/wege/weg/4.html" << "" << "Westkante"
                                                << QStringList{shown("Neuer Weg.\r1 Eintragung gefunden"),
                                                               shown("Neuer Weg.\r1 Eintragung gefunden")};
    QTest::newRow("summit without routes") << "/wege/weg/5.html" << "" << "Nordweg"
                                           << QStringList{shown("Neuer Weg.\r1 Eintragung gefunden")};
    QTest::newRow("summit not in the logbook") << "/wege/weg/6.html" << SummitMissing << "Talweg"
                                               << QStringList{"Gipfel Unbekannter Turm nicht gefunden,"};
}

void TestDemoSite::pagesFitTheDemoLogbook()
{
    QFETCH(QString, path);
    QFETCH(QString, match);
    QFETCH(QString, labelWeg);
    QFETCH(QStringList, messages);

    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    // path.mid(6) drops the leading "/wege/", so "/wege/weg/1.html" becomes "weg/1.html", the href
    // as written on the index page.
    const QString link = QStringLiteral("document.querySelector('a[href=\"%1\"]').click()").arg(path.mid(6));
    control<QWebEngineView>("WebBrowser1")->page()->runJavaScript(link);
    // Waits up to 30 seconds for a finished load while the lower browser shows this row's address.
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && lower->url() == m_server.url(path), 30000);
    // The new page resets the import after loading; taking over before the label is cleared would
    // act on the old state.
    QTRY_VERIFY(control<QLabel>("LabelWeg")->text().isEmpty());

    // Cleared right before the take-over, so texts() then holds only this row's messages.
    m_messages->messages.clear();
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_messages->texts(), messages);
    QCOMPARE(matchOutcome(m_window->workflow()), match);
    QCOMPARE(control<QLabel>("LabelWeg")->text(), labelWeg);
}

ZW_UI_TEST_MAIN(TestDemoSite)
#include "tst_demo_site.moc"
