/*
 * Qt Test suite for the logbook import program's main window. init builds a small logbook fixture
 * with one summit and two routes, starts a message recorder, and then starts a Program on the
 * logbook. Each test then reads or drives that Program's window through controls found by object
 * name. Layout checks compare geometry with design pixels scaled by DesignScale. The behaviour
 * tests take a page over, choose among candidate routes by mouse or keyboard, toggle the new-route
 * box and drag the splitter, then count the recorded messages to see how often a step ran. The
 * helpers fillCandidates, clickCandidate and dragSplitterHandle synthesise that user input and
 * rely on the state init sets up.
 */
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "import/MemoText.h"
#include "logbook/EngineConfig.h"
#include "ui/DesignScale.h"
#include "ui/LogbookStatusLine.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

namespace {

// Keys under which init stores the summit and its two routes. Tests compare the workflow's summit
// and route keys with these to see which stored entry was matched or chosen.
const QString SummitKey = QStringLiteral("SSBI001");
const QString TalwegKey = QStringLiteral("SSBI001001");
const QString NordwandKey = QStringLiteral("SSBI001002");

} // namespace

// QtTest runs each private slot as a test with init before it and cleanup after it. A slot ending
// in _data supplies rows for the test slot of the same name, which reads them with QFETCH.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsInItsInitialState();
    void startsWithoutRoutesTableAfterReportingIt();

    void panelsHaveTheirDesignSizes();
    void fitsTheScreenWithTheStripWhole();
    void controlsStandAtTheirPlaces_data();
    void controlsStandAtTheirPlaces();
    void batchButtonStandsInFreeSpace();
    void newEntriesMemoCoversTheTextStores();
    void tabKeyWalksTheControlStripInOrder();
    void resizingTheWindowChangesOnlyTheLowerBrowser_data();
    void resizingTheWindowChangesOnlyTheLowerBrowser();
    void logbookLineNamesTheLogbookWithoutWideningTheWindow();

    void splitterShowsALineAndMovesOnRelease_data();
    void splitterShowsALineAndMovesOnRelease();
    void closedUpperBrowserReopensWhenDraggedDown();

    void candidateListKeepsGermanOrderWithoutCase();
    void clickOnCandidateChoosesIt_data();
    void clickOnCandidateChoosesIt();
    void keyboardSelectionChoosesCandidate();
    void draggingOverCandidatesChoosesTheOneReleasedOn();

    void programMadeTickRunsTheNewRouteStepOnce();
    void userClickOnNewRouteBoxRunsItsStepOnce();
    void silentTickRunsNothing();

    void messagesHaveCaptionIconAndOneOkButton_data();
    void messagesHaveCaptionIconAndOneOkButton();
    void takeOverWithoutPageEndsInTheErrorReport();
    void connectWithUnusableStartAddressReportsIt();

    void runStaysOnTheLogbookTheAliasNamedAtStart();

    void memoKeepsHardLinesAsTheWorkflowCountsThem_data();
    void memoKeepsHardLinesAsTheWorkflowCountsThem();

private:
    // The design's pixels (drawn at 96 dots per inch) on the test's screen.
    DesignScale px() const { return DesignScale(*m_window); }
    // Looks a control up by its design object name inside the window. Widget only sets the pointer
    // type that callers get back, so they can call QLabel, QSplitter or QListWidget members
    // directly.
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    void showWindow();
    void fillCandidates();
    void clickCandidate(const QString &name);
    void dragSplitterHandle(int toY, bool release);

    // Owns the database file that every Program in a test opens. It is released last in cleanup,
    // after the program that uses it.
    std::unique_ptr<LogbookFixture> m_logbook;
    // Collects shown messages as caption, icon, text and buttons. Tests clear its list just before
    // the step whose messages they count.
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    // Borrowed from m_program and never owned. It is set to nullptr wherever m_program is reset so
    // that no test keeps a pointer into a destroyed window.
    MainWindow *m_window = nullptr;
};

// The recorder is created before the Program so that messages raised during the program's start-up
// are caught too; startsWithoutRoutesTableAfterReportingIt depends on this. Both routes are stored
// under SummitKey, so a page of that summit offers them as candidates.
void TestMainWindow::init()
{
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Mönch"), SummitKey);
    m_logbook->addRoute(TalwegKey, QStringLiteral("Talweg"), SummitKey);
    m_logbook->addRoute(NordwandKey, QStringLiteral("Nordwand"), SummitKey);
    m_messages = std::make_unique<MessageRecorder>();
    m_program = std::make_unique<Program>(m_logbook->open());
    m_window = &m_program->window();
}

// Teardown runs in the reverse order of init: the program and its window go first, then the
// recorder it may still report to, and then the logbook file the program had open.
void TestMainWindow::cleanup()
{
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
}

// Geometry, focus and child-at checks need a shown and exposed window, because layouts and
// splitter sizes settle only after the window is shown.
void TestMainWindow::showWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::startsInItsInitialState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Steigheft - zackenwelt.de Datenbank-Klient"));
    // The design's client area, and below it the line that names the logbook; no taller than the screen.
    const int available = m_window->screen()->availableGeometry().height();
    QCOMPARE(m_window->size(), QSize(px()(776), std::min(px()(628) + control("LogbookLine")->height(), available)));
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Zackenwelt Import"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("0.9.1.0"));

    auto *connect = control<QToolButton>("SpeedButton1");
    QCOMPARE(connect->text(), QStringLiteral("&zackenwelt.de"));
    QVERIFY(connect->isEnabled());
    QVERIFY(!connect->icon().isNull());
    // The disabled pixmap is checked as well, so that the button still shows an icon when it is
    // disabled.
    QVERIFY(!connect->icon().pixmap(16, QIcon::Disabled).isNull());
    // The tool buttons stay out of the tab chain, which is why tabKeyWalksTheControlStripInOrder
    // lists neither of them.
    QCOMPARE(connect->focusPolicy(), Qt::NoFocus);
    QCOMPARE(control<QToolButton>("SpeedButton2")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(control<QToolButton>("SpeedButton2")->text(), QStringLiteral("&Speichern"));
    QVERIFY(!control("SpeedButton2")->isEnabled());
    QCOMPARE(control<QPushButton>("BitBtn1")->text(), QStringLiteral("&Daten Übernehmen"));
    QVERIFY(!control("BitBtn1")->isEnabled());

    // Each route detail label starts out holding a single space, not empty text.
    for (const char *label : {"LabelGebiet", "LabelGipfel", "LabelWeg", "LabelGrad", "LabelREG"})
        QCOMPARE(control<QLabel>(label)->text(), QStringLiteral(" "));
    QCOMPARE(control<QLabel>("Label111")->text(), QStringLiteral("Neue &Einträge"));
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("Einem der bereits gespeicherten Wege zu&ordnen"));
    QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("Als neuen Weg speichern."));
    QCOMPARE(control<QCheckBox>("CheckBox1")->text(), QStringLiteral("&Neuer Weg"));
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());
    // The candidate list, its two headings and the new-route box stay hidden until a taken-over
    // page needs them.
    for (const char *hidden : {"CheckListBoxWege", "Label1", "Label2", "CheckBox1"})
        QVERIFY2(control(hidden)->isHidden(), hidden);
    QCOMPARE(control<QListWidget>("CheckListBoxWege")->count(), 0);

    MainWindowDisplays &displays = m_window->displays();
    QCOMPARE(displays.newComments().text(), QString());
    // The two stored-text memos start with their design names as text, while the new-entries memo
    // starts empty.
    QCOMPARE(displays.storedComments().lines(), QStringList{QStringLiteral("Memo1")});
    QCOMPARE(displays.pageComments().lines(), QStringList{QStringLiteral("Memo2")});

    const ImportWorkflow &workflow = m_program->workflow();
    QVERIFY(workflow.routeKey().isEmpty());
    QVERIFY(workflow.summitKey().isEmpty());
    QVERIFY(workflow.pageLines().isEmpty());
    // The area name table is filled during the creation step. Probing one entry here contrasts
    // with the empty table that startsWithoutRoutesTableAfterReportingIt expects when that step is
    // cut short.
    QCOMPARE(workflow.areaNameTable()[12].first, QStringLiteral("Hinterhermsdorfer Gebiet"));
    QCOMPARE(workflow.areaNameTable()[12].second, QStringLiteral("Hinterhermsdorf"));

    QVERIFY(control<QWebEngineView>("WebBrowser1")->url().isEmpty());
    QVERIFY(control<QWebEngineView>("WebBrowser2")->url().isEmpty());
}

void TestMainWindow::startsWithoutRoutesTableAfterReportingIt()
{
    // The running program is destroyed and the old messages are cleared, so that only the new
    // Program's start-up on the altered database is observed.
    m_program.reset();
    m_window = nullptr;
    m_messages->messages.clear();
    m_logbook->exec(QStringLiteral("DROP TABLE wege"));

    m_program = std::make_unique<Program>(m_logbook->open());
    m_window = &m_program->window();

    // Exactly one report is expected: the failure is reported once and then start-up goes on
    // building the window.
    QCOMPARE(m_messages->messages.size(), 1);
    const MessageRecorder::Message report = m_messages->messages.first();
    QCOMPARE(report.caption, QStringLiteral("Zackenwelt Import"));
    QCOMPARE(report.icon, QMessageBox::Critical);
    QVERIFY(!report.text.isEmpty());
    // The rest of the creation step did not run, the window is built all the same.
    QCOMPARE(m_window->displays().newComments().lines(), QStringList{QStringLiteral("Memo3")});
    QVERIFY(m_window->workflow().areaNameTable()[0].first.isEmpty());
    QVERIFY(m_window->workflow().pageLines().isEmpty());
}

// Each panel is compared with its design rectangle. Upper browser, bar and lower browser stack as
// 273 + 3 + 140 = 416, where the control strip begins.
void TestMainWindow::panelsHaveTheirDesignSizes()
{
    showWindow();
    // On a screen lower than the design height the window is shrunk, so the fixed design
    // rectangles cannot hold.
    if (m_window->height() < px()(628) + control("LogbookLine")->height())
        QSKIP("The screen is lower than the window as drawn: fitsTheScreenWithTheStripWhole checks it");
    const DesignScale px = this->px();
    QCOMPARE(control("Panel2")->geometry(), px(QRect(0, 0, 776, 273)));
    QSplitterHandle *bar = control<QSplitter>("Splitter1")->handle(1);
    // The handle's drawn area is translated from handle coordinates into splitter coordinates, so
    // that it can be compared with the design's 3-pixel bar.
    QCOMPARE(bar->contentsRect().translated(bar->pos()), px(QRect(0, 273, 776, 3)));
    QCOMPARE(control("Panel3")->geometry(), px(QRect(0, 276, 776, 140)));
    QCOMPARE(control("Panel4")->geometry(), px(QRect(0, 416, 776, 212)));
    QCOMPARE(control("LogbookLine")->geometry().topLeft(), QPoint(0, px(628)));
    QCOMPARE(control("LogbookLine")->width(), px(776));
    // Each browser fills its panel 1 pixel in from each side.
    QCOMPARE(control("WebBrowser1")->geometry(), px(QRect(0, 0, 776, 273)).adjusted(1, 1, -1, -1));
    // WebBrowser2 sits in Panel3, so its rectangle is in panel coordinates. At 96 dpi the panel
    // rectangle moved up by 276 becomes (0, 0, 776, 140), and after the 1-pixel inset it is (1, 1,
    // 774, 138).
    QCOMPARE(control("WebBrowser2")->geometry(), px(QRect(0, 276, 776, 140)).translated(0, -px(276)).adjusted(1, 1, -1, -1));
}

void TestMainWindow::fitsTheScreenWithTheStripWhole()
{
    showWindow();
    const DesignScale px = this->px();
    const int line = control("LogbookLine")->height();
    // The window may exceed the available height only when even the design height does not fit.
    QVERIFY(m_window->height() <= std::max(m_window->screen()->availableGeometry().height(), px(628) + line));
    // The strip and the logbook line keep their size at the window's foot; the browsers share the rest.
    const int strip = px(QRect(0, 416, 776, 212)).height();
    QCOMPARE(control("Panel4")->geometry(), QRect(0, m_window->height() - line - strip, px(776), strip));
    QCOMPARE(control("LogbookLine")->geometry().bottom(), m_window->height() - 1);
    // Even when space is short, the lower browser pane keeps at least the handle's width.
    QVERIFY(control("Panel3")->height() >= control<QSplitter>("Splitter1")->handleWidth());
    // Controls inside the strip keep their design places relative to Panel4 whatever the window
    // height.
    QCOMPARE(control("BitBtn1")->geometry(), px(QRect(6, 32, 133, 25)));
    QCOMPARE(control("SpeedButton2")->geometry(), px(QRect(584, 184, 173, 22)));
}

void TestMainWindow::controlsStandAtTheirPlaces_data()
{
    // An empty size: the label sizes itself to its text. A wrapping label may grow beyond its size
    // where the font is wider than the layout's, but shows its whole text.
    QTest::addColumn<QString>("name");
    // Places and sizes are in design pixels, and controlsStandAtTheirPlaces scales them with
    // DesignScale.
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wraps");

    // A default QSize is invalid, so rows that use it have only their position compared.
    const QSize autoSize;
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QPoint(6, 4) << QSize(133, 25) << false;
    QTest::newRow("BitBtn1") << "BitBtn1" << QPoint(6, 32) << QSize(133, 25) << false;
    QTest::newRow("LabelGebiet") << "LabelGebiet" << QPoint(8, 88) << autoSize << false;
    QTest::newRow("LabelGipfel") << "LabelGipfel" << QPoint(8, 104) << autoSize << false;
    QTest::newRow("LabelWeg") << "LabelWeg" << QPoint(8, 120) << autoSize << false;
    QTest::newRow("LabelGrad") << "LabelGrad" << QPoint(8, 136) << autoSize << false;
    QTest::newRow("LabelREG") << "LabelREG" << QPoint(12, 160) << autoSize << false;
    QTest::newRow("Label111") << "Label111" << QPoint(224, 4) << autoSize << false;
    QTest::newRow("Memo3") << "Memo3" << QPoint(224, 20) << QSize(329, 185) << false;
    QTest::newRow("Memo2") << "Memo2" << QPoint(224, 100) << QSize(329, 17) << false;
    QTest::newRow("Memo1") << "Memo1" << QPoint(224, 128) << QSize(329, 77) << false;
    QTest::newRow("Panel5") << "Panel5" << QPoint(568, 12) << QSize(5, 193) << false;
    // Only the two heading labels wrap. Their rows are checked for a minimum size and fully
    // visible text instead of an exact size.
    QTest::newRow("Label1") << "Label1" << QPoint(584, 8) << QSize(154, 26) << true;
    QTest::newRow("CheckListBoxWege") << "CheckListBoxWege" << QPoint(584, 36) << QSize(169, 97) << false;
    QTest::newRow("Label2") << "Label2" << QPoint(584, 144) << QSize(125, 13) << true;
    QTest::newRow("CheckBox1") << "CheckBox1" << QPoint(588, 160) << QSize(97, 17) << false;
    QTest::newRow("SpeedButton2") << "SpeedButton2" << QPoint(584, 184) << QSize(173, 22) << false;
    QTest::newRow("BitBtnAlleWege") << "BitBtnAlleWege" << QPoint(6, 60) << QSize(133, 25) << false;
}

// Besides its text and state, the batch button must not overlap any other direct child of Panel4.
void TestMainWindow::batchButtonStandsInFreeSpace()
{
    showWindow();
    QWidget *batch = control("BitBtnAlleWege");
    QCOMPARE(qobject_cast<QPushButton *>(batch)->text(), QStringLiteral("&Alle Wege dieser Seite"));
    QVERIFY(batch->isEnabled());
    // The route labels grow to the right only: their first line is below the button.
    for (QObject *child : control("Panel4")->children()) {
        // Panel4's children can include objects that are not widgets; qobject_cast gives null for
        // them, and they are skipped along with the button itself.
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == batch)
            continue;
        QVERIFY2(!widget->geometry().intersects(batch->geometry()), qPrintable(widget->objectName()));
    }
}

void TestMainWindow::controlsStandAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    QFETCH(bool, wraps);
    showWindow();
    const DesignScale px = this->px();

    // control takes a C string, so the row's name is converted. Object names here are plain ASCII.
    QWidget *widget = control(name.toLatin1().constData());
    // Every row is a direct child of Panel4, so pos() is in panel coordinates and comparable with
    // the scaled design place.
    QCOMPARE(widget->parentWidget(), control("Panel4"));
    QCOMPARE(widget->pos(), QPoint(px(place.x()), px(place.y())));
    if (wraps) {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label->width() >= px(QRect(place, size)).width() && label->height() >= px(QRect(place, size)).height());
        // If the height the label needs for its current width is no more than its actual height,
        // every wrapped line of its text is visible.
        QVERIFY(label->heightForWidth(label->width()) <= label->height());
        QVERIFY(label->geometry().right() < control("Panel4")->width());
    } else if (size.isValid()) {
        QCOMPARE(widget->size(), px(QRect(place, size)).size());
    }
}

// Memo3 spans y 20 to 205 and x 224 to 553 in design pixels, so the memos at y 100 and 128 lie
// under it. A probe at x 300 must hit Memo3 or one of its inner widgets.
void TestMainWindow::newEntriesMemoCoversTheTextStores()
{
    showWindow();
    QWidget *panel = control("Panel4");
    QWidget *memo3 = control("Memo3");
    for (const char *covered : {"Memo1", "Memo2", "LabelGebiet"}) {
        QWidget *widget = control(covered);
        // LabelGebiet starts at x 8. A 200-character text makes it wide enough to reach x 300, so
        // the probe checks that Memo3 stays above it there.
        if (qstrcmp(covered, "LabelGebiet") == 0)
            m_window->displays().area().setText(QString(200, u'W'));
        const QPoint inside = QPoint(300, widget->geometry().center().y());
        QWidget *seen = panel->childAt(inside);
        // childAt returns the deepest widget, which for a text edit can be its viewport; hence the
        // ancestor check.
        QVERIFY2(seen == memo3 || memo3->isAncestorOf(seen), covered);
    }
}

void TestMainWindow::tabKeyWalksTheControlStripInOrder()
{
    // Reading order: the strip's columns from left to right; the memos under Memo3 are left out.
    QWidget *panel = control("Panel4");
    QStringList order;
    QWidget *start = control("BitBtn1");
    QWidget *widget = start;
    // The focus chain is circular, so the walk stops when it comes back to BitBtn1. Only direct
    // Panel4 children that accept tab focus are recorded.
    do {
        if (widget->parentWidget() == panel && (widget->focusPolicy() & Qt::TabFocus))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(order, (QStringList{"BitBtn1", "BitBtnAlleWege", "BitBtnMeineWege", "Memo3", "CheckListBoxWege", "CheckBox1"}));
}

void TestMainWindow::resizingTheWindowChangesOnlyTheLowerBrowser_data()
{
    QTest::addColumn<int>("heightChange");
    QTest::newRow("taller") << 150;
    QTest::newRow("lower") << -60;
}

void TestMainWindow::resizingTheWindowChangesOnlyTheLowerBrowser()
{
    QFETCH(int, heightChange);
    showWindow();
    const QRect bitBtnBefore = control("BitBtn1")->geometry();
    const QRect memoBefore = control("Memo3")->geometry();

    // The resize uses unscaled design numbers, so the expected geometry below assumes 96 dpi.
    m_window->resize(776, 628 + control("LogbookLine")->height() + heightChange);
    // A resize is applied asynchronously by the window system, so the test waits until the strip
    // has moved. For example, 150 pixels taller puts Panel4 at y 566 and makes Panel3 290 pixels
    // high; 60 pixels lower gives y 356 and 80 pixels.
    QTRY_COMPARE(control("Panel4")->y(), 416 + heightChange);

    QCOMPARE(control("Panel2")->height(), 273);
    QCOMPARE(control("Panel3")->height(), 140 + heightChange);
    QCOMPARE(control("Panel4")->height(), 212);
    QCOMPARE(control("BitBtn1")->geometry(), bitBtnBefore);
    QCOMPARE(control("Memo3")->geometry(), memoBefore);
}

// Synthetic events are sent straight to the handle without going through the window system.
// Leaving out the release shows the rubber band line without moving the panes.
void TestMainWindow::dragSplitterHandle(int toY, bool release)
{
    auto *splitter = control<QSplitter>("Splitter1");
    QSplitterHandle *handle = splitter->handle(1);
    const QRect bar = handle->contentsRect();
    // The grab point is one pixel below the top of the drawn bar, so the press lands on the handle
    // and not on its margin.
    const QPoint grab(handle->width() / 2, bar.top() + 1);
    const auto send = [&](QEvent::Type type, const QPoint &local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, handle->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    const int barTop = handle->mapTo(splitter, bar.topLeft()).y();
    // The move is expressed in handle coordinates: the offset that brings the bar's top to toY in
    // splitter coordinates. For example, with the bar at 273 and toY at 120, the mouse moves up
    // 153 pixels.
    const QPoint target = grab + QPoint(0, toY - barTop);
    send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    if (release)
        send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
}

void TestMainWindow::splitterShowsALineAndMovesOnRelease_data()
{
    // The splitter's panes share 413 pixels at the design size.
    QTest::addColumn<int>("dragTo");
    QTest::addColumn<int>("upperHeight");
    // Expected heights follow the limits. A drop at 30 or less closes the upper pane to 0. A drop
    // at 400 would leave the lower pane 13 pixels, so the drop stops at 413 − 30 = 383, as does a
    // drop past the bottom.
    QTest::newRow("held without moving") << 273 << 273;
    QTest::newRow("up within the limits") << 120 << 120;
    QTest::newRow("down within the limits") << 350 << 350;
    QTest::newRow("upper pane just above 30 pixels") << 31 << 31;
    QTest::newRow("upper pane at 30 pixels closes") << 30 << 0;
    QTest::newRow("upper pane dragged near the top closes") << 8 << 0;
    QTest::newRow("lower pane keeps 30 pixels") << 400 << 383;
    QTest::newRow("past the bottom") << 900 << 383;
}

void TestMainWindow::splitterShowsALineAndMovesOnRelease()
{
    QFETCH(int, dragTo);
    QFETCH(int, upperHeight);
    showWindow();
    auto *splitter = control<QSplitter>("Splitter1");

    dragSplitterHandle(dragTo, false);
    // While the mouse is held only the line moves.
    QCOMPARE(control("Panel2")->height(), 273);
    auto *line = splitter->findChild<QRubberBand *>();
    QVERIFY(line);
    QVERIFY(line->isVisible());
    // The line is drawn where the bar will land after the limits apply, so it shows the snapped
    // position (0 or 383), not the raw mouse position.
    QVERIFY(line->geometry().contains(QPoint(10, upperHeight + 1)));

    dragSplitterHandle(dragTo, true);
    QCOMPARE(control("Panel2")->height(), upperHeight);
    QCOMPARE(control("Panel3")->height(), 413 - upperHeight);
    // Moving the splitter never shifts or resizes the control strip.
    QCOMPARE(control("Panel4")->geometry(), QRect(0, 416, 776, 212));
}

void TestMainWindow::closedUpperBrowserReopensWhenDraggedDown()
{
    showWindow();
    // A drop at 10 is within 30 pixels of the top, so the upper pane closes to height 0.
    dragSplitterHandle(10, true);
    QCOMPARE(control("Panel2")->height(), 0);

    // Dragging down from the closed position reopens the pane at the drop point: 150 above and 413
    // − 150 = 263 below.
    dragSplitterHandle(150, true);
    QCOMPARE(control("Panel2")->height(), 150);
    QVERIFY(control("WebBrowser1")->isVisible());
    QCOMPARE(control("Panel3")->height(), 263);
}

// Takes over a page of the summit whose route has no stored name: the summit's routes are offered
// and "Neuer Weg" is ticked. "Alter Weg" is added to the list as a name no route has.
void TestMainWindow::fillCandidates()
{
    SitePage page = TestSite::talweg();
    // Renaming the page's route leaves no stored route with a matching name, so the takeover
    // offers candidates and ticks the new-route box.
    page.name = QStringLiteral("Westgrat");
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    lower->setHtml(QString::fromUtf8(page.html()), QUrl(QStringLiteral("http://127.0.0.1/wege/weg/101")));
    // The takeover reads the lower browser, so the load has to finish first, and it has to succeed
    // (its flag must be true).
    QVERIFY(loads.wait(30000));
    QVERIFY(loads.first().at(0).toBool());
    // The button starts disabled, as startsInItsInitialState checks, so it is enabled by hand
    // before the click.
    control("BitBtn1")->setEnabled(true);

    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_program->workflow().summitKey(), SummitKey);
    QVERIFY(m_program->workflow().routeKey().isEmpty());
    QVERIFY(control<QCheckBox>("CheckBox1")->isChecked());
    // The list keeps its names sorted, so the rows become Alter Weg, Nordwand, Talweg. Other tests
    // rely on this: row 0 has no stored route, row 1 is Nordwand and row 2 is Talweg.
    m_window->displays().candidates().addItem(QStringLiteral("Alter Weg"));
    // The takeover's own messages are dropped, so tests count only the messages caused by their
    // own step.
    m_messages->messages.clear();
}

// A click on the candidate's text, as the user chooses a stored route.
void TestMainWindow::clickCandidate(const QString &name)
{
    auto *list = control<QListWidget>("CheckListBoxWege");
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    // The name has to match exactly one row; otherwise the click target would be ambiguous.
    QCOMPARE(items.size(), 1);
    const QRect place = list->visualItemRect(items.first());
    // The click goes 5 pixels in from the row's right end, on its text and away from the tick box
    // at its left.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(place.right() - 5, place.center().y()));
}

void TestMainWindow::candidateListKeepsGermanOrderWithoutCase()
{
    RouteListWidgetDisplay &list = m_window->displays().candidates();
    for (const char *name : {"Zwillingsriss", "Ostkante", "alter Weg", "Öde Wand", "bergfreund", "Ärgerliche Kante",
                             "Afrikaweg", "Alter Weg"})
        list.addItem(QString::fromUtf8(name));

    auto *widget = control<QListWidget>("CheckListBoxWege");
    QStringList shown;
    for (int i = 0; i < widget->count(); ++i) {
        shown << widget->item(i)->text();
        QVERIFY(widget->item(i)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(widget->item(i)->checkState(), Qt::Unchecked);
    }
    // The sort ignores case and sorts Ä and Ö as A and O: Ärgerliche Kante comes after Alter Weg
    // and before bergfreund, and Öde Wand comes before Ostkante. The two names that differ only in
    // case stay in the order they were added.
    QCOMPARE(shown, (QStringList{"Afrikaweg", "alter Weg", "Alter Weg", "Ärgerliche Kante", "bergfreund",
                                 "Öde Wand", "Ostkante", "Zwillingsriss"}));
    QCOMPARE(widget->selectionMode(), QAbstractItemView::SingleSelection);
}

void TestMainWindow::clickOnCandidateChoosesIt_data()
{
    QTest::addColumn<bool>("onTickBox");
    QTest::newRow("on its text") << false;
    QTest::newRow("on its tick box") << true;
}

void TestMainWindow::clickOnCandidateChoosesIt()
{
    QFETCH(bool, onTickBox);
    fillCandidates();
    // The new-route box is ticked first, and row 0 is pre-ticked below, so the test shows that
    // choosing a candidate clears both.
    m_window->workflow().setNewRouteTicked(true);
    m_messages->messages.clear();
    showWindow();

    auto *list = control<QListWidget>("CheckListBoxWege");
    QListWidgetItem *nordwand = list->findItems(QStringLiteral("Nordwand"), Qt::MatchExactly).first();
    list->item(0)->setCheckState(Qt::Checked);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(nordwand);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = nordwand->text();
    // The style is asked where it draws this row's check indicator. The click then lands either on
    // its centre or 30 pixels past it on the text, whichever the row requests.
    const QRect tickBox = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    const QPoint where = onTickBox ? tickBox.center() : QPoint(tickBox.right() + 30, option.rect.center().y());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);

    QVERIFY(nordwand->isSelected());
    QCOMPARE(m_window->workflow().routeKey(), NordwandKey);
    QCOMPARE(m_window->displays().routeKey().text(), NordwandKey);
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());
    // Afterwards only the chosen row carries a tick.
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->item(i)->checkState(), list->item(i) == nordwand ? Qt::Checked : Qt::Unchecked);
    // One comparison, one result message.
    QCOMPARE(m_messages->messages.size(), 1);
}

void TestMainWindow::keyboardSelectionChoosesCandidate()
{
    fillCandidates();
    showWindow();
    auto *list = control<QListWidget>("CheckListBoxWege");
    list->setFocus();
    list->setCurrentRow(0); // "Alter Weg", no stored route of that name
    m_messages->messages.clear();

    // Moving the current row from row 0 to row 1 chooses Nordwand just as a click would, ticks it
    // and runs one comparison.
    QTest::keyClick(list, Qt::Key_Down);

    QCOMPARE(list->currentItem()->text(), QStringLiteral("Nordwand"));
    QCOMPARE(m_window->workflow().routeKey(), NordwandKey);
    QCOMPARE(list->currentItem()->checkState(), Qt::Checked);
    QCOMPARE(m_messages->messages.size(), 1);
}

void TestMainWindow::draggingOverCandidatesChoosesTheOneReleasedOn()
{
    fillCandidates();
    showWindow();
    auto *list = control<QListWidget>("CheckListBoxWege");
    QWidget *viewport = list->viewport();
    const QPoint from = list->visualItemRect(list->item(2)).center(); // "Talweg"
    const QPoint to = list->visualItemRect(list->item(1)).center();   // "Nordwand"
    const auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };

    // The press starts on Talweg and the release happens on Nordwand. Only Nordwand is chosen, and
    // the single message shows that a single comparison ran.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    QVERIFY(list->item(1)->isSelected());
    QCOMPARE(m_window->workflow().routeKey(), NordwandKey);
    QCOMPARE(m_messages->messages.size(), 1);
}

void TestMainWindow::programMadeTickRunsTheNewRouteStepOnce()
{
    fillCandidates();
    showWindow();
    RouteListWidgetDisplay &list = m_window->displays().candidates();
    clickCandidate(QStringLiteral("Talweg"));
    QCOMPARE(m_window->workflow().routeKey(), TalwegKey);
    QVERIFY(list.isTicked(2));
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());
    m_messages->messages.clear();

    // Ticking the box from code also runs the new-route step: the candidate tick and the chosen
    // route key are cleared and one comparison is reported.
    m_window->workflow().setNewRouteTicked(true);

    QVERIFY(control<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!list.isTicked(2));
    QVERIFY(m_window->workflow().routeKey().isEmpty());
    QCOMPARE(m_messages->messages.size(), 1); // one comparison

    // Setting the same value again changes nothing, so the step does not run a second time and no
    // message is added.
    m_window->workflow().setNewRouteTicked(true);
    QCOMPARE(m_messages->messages.size(), 1);
}

void TestMainWindow::userClickOnNewRouteBoxRunsItsStepOnce()
{
    fillCandidates();
    showWindow();
    RouteListWidgetDisplay &list = m_window->displays().candidates();
    clickCandidate(QStringLiteral("Talweg"));
    QCOMPARE(m_window->workflow().routeKey(), TalwegKey);
    QVERIFY(list.isTicked(2));
    auto *box = control<QCheckBox>("CheckBox1");
    QVERIFY(!box->isChecked());
    m_messages->messages.clear();

    // x = 5 lands on the box's indicator, at the left edge of the control.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));

    QVERIFY(box->isChecked());
    QVERIFY(!list.isTicked(2));
    QVERIFY(m_window->workflow().routeKey().isEmpty());
    QCOMPARE(m_messages->messages.size(), 1);

    // Unticking runs the step, which then does nothing: no comparison, the ticks stay.
    list.setTicked(1, true);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QVERIFY(!box->isChecked());
    QVERIFY(list.isTicked(1));
    QVERIFY(m_window->workflow().routeKey().isEmpty());
    QCOMPARE(m_window->workflow().summitKey(), SummitKey);
    QCOMPARE(m_messages->messages.size(), 1);
}

void TestMainWindow::silentTickRunsNothing()
{
    // No page is taken over here. Names are added and the candidate controls are shown directly,
    // so that any message could only come from the silent setter.
    RouteListWidgetDisplay &list = m_window->displays().candidates();
    for (const char *name : {"Talweg", "Nordwand", "Alter Weg"})
        list.addItem(QString::fromUtf8(name));
    for (Control candidateControl : {Control::Candidates, Control::CandidatesHeading, Control::NewRouteHeading, Control::NewRouteBox})
        m_window->displays().setVisible(candidateControl, true);
    list.setTicked(0, true);

    // The silent setter changes the box without running the new-route step, so the candidate keeps
    // its tick and nothing is reported.
    m_window->displays().setNewRouteTickedSilently(true);

    QVERIFY(m_window->displays().isNewRouteTicked());
    QVERIFY(m_window->displays().candidates().isTicked(0));
    QVERIFY(m_messages->messages.isEmpty());
}

void TestMainWindow::messagesHaveCaptionIconAndOneOkButton_data()
{
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("error") << MessageKind::Error << "Fehler" << QMessageBox::Critical;
    QTest::newRow("information") << MessageKind::Information << "Information" << QMessageBox::Information;
    QTest::newRow("default error report") << MessageKind::ErrorReport << "Zackenwelt Import" << QMessageBox::Critical;
}

void TestMainWindow::messagesHaveCaptionIconAndOneOkButton()
{
    QFETCH(MessageKind, kind);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::Icon, icon);

    // The text joins its lines with a lone CR. The recorded message must show it with LF, as the
    // expected text below has.
    m_window->displays().showMessage(kind, QStringLiteral("Neue Einträge: 2\rGespeicherte Einträge: 5"));

    QCOMPARE(m_messages->messages.size(), 1);
    const MessageRecorder::Message message = m_messages->messages.first();
    QCOMPARE(message.caption, caption);
    QCOMPARE(message.icon, icon);
    QCOMPARE(message.text, QStringLiteral("Neue Einträge: 2\nGespeicherte Einträge: 5"));
    // Every kind of message offers exactly one button, labelled OK.
    QCOMPARE(message.buttons, QStringList{QStringLiteral("OK")});
}

void TestMainWindow::takeOverWithoutPageEndsInTheErrorReport()
{
    // With no page loaded, a click on the enabled takeover button must end in one error report and
    // must not fill the page lines.
    control("BitBtn1")->setEnabled(true);
    showWindow();

    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().caption, QStringLiteral("Zackenwelt Import"));
    QCOMPARE(m_messages->messages.first().text, QStringLiteral("Im unteren Browser ist keine Seite geöffnet."));
    QVERIFY(m_window->workflow().pageLines().isEmpty());
}

void TestMainWindow::connectWithUnusableStartAddressReportsIt()
{
    // The start address comes from this environment variable, which is removed straight after the
    // click so that later tests see it unset.
    qputenv("ZACKENWELT_START_URL", "wege ohne Server");
    showWindow();

    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    qunsetenv("ZACKENWELT_START_URL");

    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().caption, QStringLiteral("Zackenwelt Import"));
    QVERIFY(m_messages->messages.first().text.contains(QLatin1String("wege ohne Server")));
    // After the failed connect the takeover stays disabled and the upper browser has loaded
    // nothing.
    QVERIFY(!control("BitBtn1")->isEnabled());
    QVERIFY(control<QWebEngineView>("WebBrowser1")->url().isEmpty());
}

void TestMainWindow::runStaysOnTheLogbookTheAliasNamedAtStart()
{
    // The second file holds the same routes but not the summit, so a read from it would not find
    // the summit, and a write to it would change its bytes.
    m_program.reset();
    m_window = nullptr;
    // The copy is taken while the summit table is empty, and then the summit is added back to the
    // fixture's file only. A read from the copy would therefore not find the summit.
    m_logbook->exec(QStringLiteral("DELETE FROM gipfel"));
    QTemporaryDir elsewhere;
    const QString secondFile = elsewhere.filePath(QStringLiteral("second.sqlite"));
    QVERIFY(QFile::copy(m_logbook->path(), secondFile));
    m_logbook->addSummit(QStringLiteral("Mönch"), SummitKey);
    const QString stored = QStringLiteral("03.05.2021 18:22 Jürgen Groß\r\nSchöne Kletterei, der Riß ist etwas brüchig.\r\n");
    // Talweg gets a stored tip with CR LF line ends, so the takeover has an earlier entry to
    // compare the page against.
    m_logbook->exec(QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?"), {stored, TalwegKey});

    // The program opens the logbook through the alias. The alias is pointed at the copy only
    // afterwards, so the program must keep using the file it opened at start.
    m_program = std::make_unique<Program>(openLogbook(QStringLiteral("HEFTBASIS")));
    m_window = &m_program->window();
    m_program->buildGradeDialog();
    EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), secondFile);
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path, secondFile);
    QFile second(secondFile);
    QVERIFY(second.open(QIODevice::ReadOnly));
    // The copy's bytes are kept so that the end of the test can show that saving did not write to
    // it.
    const QByteArray secondBefore = second.readAll();
    second.close();
    showWindow();
    QVERIFY(m_messages->messages.isEmpty());

    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    lower->setHtml(QString::fromUtf8(TestSite::talweg().html()), QUrl(QStringLiteral("http://127.0.0.1/wege/weg/101")));
    QVERIFY(loads.wait(30000));
    control("BitBtn1")->setEnabled(true);
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);

    // Finding Talweg's key shows that the read went to the fixture's file, the only one that still
    // holds the summit.
    QCOMPARE(m_program->workflow().routeKey(), TalwegKey);
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 03.05.2021 18:22\r1 neue Eintragung gefunden")});
    // Saving appends the page's new entry to the stored tip in CR LF lines.
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);

    QCOMPARE(m_logbook->tipp(TalwegKey),
             stored
                 + QStringLiteral("12.06.2022 09:05 Anna Weiß\r\n"
                                  "Mit Emoji ? und Zeichen ? außerhalb der Codepage.\r\n"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    // The copy is byte for byte unchanged, so the write went only to the file opened at start.
    QCOMPARE(second.readAll(), secondBefore);
}

void TestMainWindow::memoKeepsHardLinesAsTheWorkflowCountsThem_data()
{
    // A memo keeps CR LF breaks as they are; lone CR or LF become CR LF, ending the same lines.
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<bool>("sameText");

    const QStringList twoLines{QStringLiteral("12.05.2023 18:30 Jürgen"), QStringLiteral("Schöner Riß")};
    QTest::newRow("empty memo") << QString() << twoLines << true;
    QTest::newRow("text ending in a line break") << QStringLiteral("A\r\n") << twoLines << true;
    QTest::newRow("text without a final line break") << QStringLiteral("Memo1") << twoLines << true;
    // Lone CR and LF breaks are rewritten, so the text differs from the expected one while its
    // lines match.
    QTest::newRow("lone CR and LF breaks") << QStringLiteral("A\rB\nC") << twoLines << false;
    QTest::newRow("empty lines") << QStringLiteral("A\r\n\r\n") << QStringList{QString(), QStringLiteral("B"), QString()}
                                 << true;
    QTest::newRow("no-break space and tab") << QString() << QStringList{QStringLiteral("a\u00a0b\tc")} << true;
    // A 400-character line wraps on screen but still counts as a single line.
    QTest::newRow("line wider than the memo") << QString() << QStringList{QString(400, u'x'), QStringLiteral("y")}
                                              << true;
    QTest::newRow("nothing appended") << QStringLiteral("A\r\n") << QStringList() << true;
}

void TestMainWindow::memoKeepsHardLinesAsTheWorkflowCountsThem()
{
    QFETCH(QString, startText);
    QFETCH(QStringList, appended);
    QFETCH(bool, sameText);
    MemoWidgetDisplay &memo = m_window->displays().pageComments();

    memo.setText(startText);
    memo.appendLines(appended);

    // MemoText gives the expected result of appending, and the memo widget must agree with it in
    // lines and line count. Its raw text is compared only in rows that keep their breaks.
    const QString expected = MemoText::withAppendedLines(startText, appended);
    QCOMPARE(memo.lines(), MemoText::lines(expected));
    QCOMPARE(memo.lineCount(), int(MemoText::lines(expected).size()));
    if (sameText)
        QCOMPARE(memo.text(), expected);
}

void TestMainWindow::logbookLineNamesTheLogbookWithoutWideningTheWindow()
{
    showWindow();
    auto *location = control<QLabel>("LogbookLocation");
    // The label shows the fixture's database path after its prefix, and the tooltip holds the bare
    // path.
    QCOMPARE(location->text(), QStringLiteral("Logbuch: ") + m_logbook->path());
    QCOMPARE(location->toolTip(), m_logbook->path());
    QCOMPARE(control<QToolButton>("SwitchLogbook")->text(), QStringLiteral("Logbuch &wechseln …"));

    // A location longer than the line is shortened in its middle; the tooltip keeps it whole.
    const QString deep = QStringLiteral("/home/anna/") + QStringLiteral("Unterordner/").repeated(40) + QStringLiteral("logbuch.sqlite");
    m_window->logbookLine().showLocation(deep);
    QCOMPARE(location->toolTip(), deep);
    QVERIFY(location->text().startsWith(QLatin1String("Logbuch: /home/anna/")));
    QVERIFY(location->text().endsWith(QLatin1String("logbuch.sqlite")));
    // U+2026 is the ellipsis that stands in for the elided middle of the path.
    QVERIFY(location->text().contains(QChar(0x2026)));
    // Showing a long location leaves the window width and the strip's geometry unchanged.
    QCOMPARE(m_window->width(), 776);
    QCOMPARE(control("Panel4")->geometry(), QRect(0, 416, 776, 212));
}

ZW_UI_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
