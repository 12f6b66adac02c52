// The whole import with the keyboard alone, through the real window, the real browsers and a real
// logbook: connect, open a link, take over, pick a candidate, declare a new route, save, and
// answer the grade dialog, each by a key press.
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "sqlite/LogbookSchema.h"
#include "ui/GradeDialog.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace {

const QString WehlturmKey = QStringLiteral("SSWE007");

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void importsWithKeysOnly();
    void tabFollowsReadingOrder();

private:
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    // A key with Alt, as a mnemonic is pressed, to the window that has the focus.
    void pressMnemonic(QWidget &window, Qt::Key key);
    // The named control the keyboard focus is in: a browser for its page, else the widget itself.
    QString focusedControl() const;

    TestSite m_site;
    std::unique_ptr<LogbookFixture> m_logbook;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
};

void TestKeyboard::initTestCase()
{
    QVERIFY(m_site.start());
    qputenv("ZACKENWELT_START_URL", m_site.startPageUrl().toEncoded());
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), WehlturmKey, QStringLiteral("SSWE"));
    m_logbook->addRoute(WehlturmKey + "001", QStringLiteral("Westkante"), WehlturmKey);
    m_logbook->addRoute(WehlturmKey + "004", QStringLiteral("Südriss"), WehlturmKey,
                        QStringLiteral("01.01.2019 10:00 Alt\r\nalt\r\n"));
    m_messages = std::make_unique<MessageRecorder>();
    m_program = std::make_unique<Program>(m_logbook->open());
    m_program->buildGradeDialog();
    m_window = &m_program->window();
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestKeyboard::cleanupTestCase()
{
    GradeDialog::setTestAnswer({});
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
    qunsetenv("ZACKENWELT_START_URL");
}

void TestKeyboard::pressMnemonic(QWidget &window, Qt::Key key)
{
    QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, key, Qt::AltModifier);
}

void TestKeyboard::importsWithKeysOnly()
{
    // Connect: Alt+Z, the website's name on the focus-less button.
    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy upperLoads(upper, &QWebEngineView::loadFinished);
    pressMnemonic(*m_window, Qt::Key_Z);
    QVERIFY(upperLoads.wait(30000));
    QCOMPARE(upper->url(), m_site.startPageUrl());
    QVERIFY(control("BitBtn1")->isEnabled());

    // Open a link: the link has the page's focus, Return follows it into the lower browser.
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy lowerLoads(lower, &QWebEngineView::loadFinished);
    upper->setFocus();
    bool linkFocused = false;
    upper->page()->runJavaScript(QStringLiteral("document.getElementById('nordwand-new-window').focus(); "
                                                "document.activeElement.id"),
                                 [&](const QVariant &id) { linkFocused = id.toString() == QLatin1String("nordwand-new-window"); });
    QTRY_VERIFY(linkFocused);
    QTest::keyClick(upper->focusProxy(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!lowerLoads.isEmpty() && lower->url() == m_site.url(TestSite::nordwand().path), 30000);

    // Take over: Alt+D. No stored route is called "Nordwand": candidates, and "Neuer Weg" ticked.
    QApplication::setActiveWindow(m_window);
    m_messages->messages.clear();
    pressMnemonic(*m_window, Qt::Key_D);
    const QString newRoute = shown(QStringLiteral("Neuer Weg.\r1 Eintragung gefunden"));
    QTRY_COMPARE(m_messages->texts(), (QStringList{newRoute, newRoute}));
    auto *newRouteBox = control<QCheckBox>("CheckBox1");
    QVERIFY(newRouteBox->isChecked());

    // Pick a candidate: Alt+O reaches the list through its heading, the arrow key picks.
    m_messages->messages.clear();
    pressMnemonic(*m_window, Qt::Key_O);
    auto *candidates = control<QListWidget>("CheckListBoxWege");
    QCOMPARE(QApplication::focusWidget(), candidates);
    // The focus put the first route ("Südriss") current; the arrow key picks the next one.
    QTest::keyClick(candidates, Qt::Key_Down);
    QCOMPARE(m_program->workflow().routeKey(), WehlturmKey + "001");
    QVERIFY(!newRouteBox->isChecked());
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Kein importierter Datenbankeintrag im Steigheft.\r1 neue Eintragung gefunden")});

    // A new route after all: Alt+N ticks the box.
    // A button's mnemonic clicks it animated: the click comes a moment later.
    pressMnemonic(*m_window, Qt::Key_N);
    QTRY_VERIFY(newRouteBox->isChecked());
    QVERIFY(m_program->workflow().routeKey().isEmpty());

    // Save: Alt+S on the focus-less button; the grade dialog is answered by keys too.
    int showings = 0;
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        ++showings;
        QApplication::setActiveWindow(&dialog);
        pressMnemonic(dialog, Qt::Key_G);
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        QCOMPARE(QApplication::focusWidget(), grade);
        QTest::keyClick(grade, Qt::Key_Down);
        pressMnemonic(dialog, Qt::Key_S);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        // Return takes the default button, OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    m_messages->messages.clear();
    pressMnemonic(*m_window, Qt::Key_S);
    QTRY_COMPARE(showings, 1);
    QVERIFY(m_messages->messages.isEmpty());
    const QVariantMap row = m_logbook->route(WehlturmKey + "005");
    QCOMPARE(row.value("Weg").toString(), QStringLiteral("Nordwand"));
    QCOMPARE(row.value("GRD").toString(), LogbookSchema::saxonGrades().first());
    QCOMPARE(row.value("GRDSprung").toString(), QStringLiteral("2"));
    QCOMPARE(row.value("Tipp").toString(), QStringLiteral("24.08.2020 20:15 Bergfreund\r\nFeucht nach Regen.\r\n"));
}

QString TestKeyboard::focusedControl() const
{
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QWebEngineView *>(widget) || !widget->objectName().isEmpty())
            return widget->objectName();
    }
    return QString();
}

void TestKeyboard::tabFollowsReadingOrder()
{
    // After the import above both browsers hold a page and the route's candidates are shown.
    auto *upper = control<QWebEngineView>("WebBrowser1");
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QVERIFY(!upper->url().isEmpty() && !lower->url().isEmpty());
    QApplication::setActiveWindow(m_window);
    QStringList expected{"BitBtn1", "BitBtnAlleWege", "BitBtnMeineWege", "Memo3"};
    for (const char *name : {"CheckListBoxWege", "CheckBox1"})
        if (control(name)->isVisible())
            expected << QString::fromLatin1(name);
    expected << "ShowHistory" << "SwitchLogbook" << "WebBrowser1";

    control("BitBtn1")->setFocus(Qt::TabFocusReason);
    QStringList walked{focusedControl()};
    while (walked.size() < expected.size() + 1 && walked.last() != QLatin1String("WebBrowser1")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << focusedControl();
    }
    QCOMPARE(walked.join(u' '), expected.join(u' '));

    // The browsers' pages come first in the chain, the upper one before the lower one, also now
    // that each has made the widget that takes its focus.
    QStringList pages;
    for (QWidget *widget = control("SwitchLogbook")->nextInFocusChain(); widget != control("BitBtn1");
         widget = widget->nextInFocusChain()) {
        if (widget == upper->focusProxy() || widget == lower->focusProxy())
            pages << widget->parentWidget()->objectName();
    }
    QCOMPARE(pages, (QStringList{"WebBrowser1", "WebBrowser2"}));

    // Backwards from the strip's first button: the lower browser's page.
    control("BitBtn1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedControl(), QStringLiteral("WebBrowser2"));
    // The memos under Memo3 are never reached.
    for (const char *covered : {"Memo1", "Memo2"})
        QVERIFY(!(control(covered)->focusPolicy() & Qt::TabFocus));
}

ZW_UI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
