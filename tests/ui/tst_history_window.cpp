/*
 * Drives the main window end to end: it saves appended comments or a new route into a seeded
 * logbook, opens the history window, and checks the window's list columns, entry text, filters,
 * undo questions and result boxes against the logbook's contents. A message-box hook installed
 * once for the whole case records every box and clicks Ja wherever it is offered, so undo
 * questions get their answer and the outcomes can be read from m_messages. init rebuilds the
 * logbook, deletes the history file and starts a new program. The save helpers need that started
 * window, and historyControl needs openHistory to have run first.
 */
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"

#include "history/History.h"
#include "ui/GradeDialog.h"
#include "ui/HistoryWindow.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

namespace {

// Keys of the seeded logbook: the Mönch summit and its Talweg route, the Wehlturm summit, and
// NewKey, which the Nordwand save is expected to take as the next key after the seeded route 004.
const QString MoenchKey = QStringLiteral("SSBI001");
const QString TalwegKey = QStringLiteral("SSBI001001");
const QString WehlturmKey = QStringLiteral("SSWE007");
const QString NewKey = QStringLiteral("SSWE007005");
// Talweg's stored comment as seeded, with CRLF line endings; undoing an append must restore
// exactly this text.
const QString StoredTalweg = QStringLiteral("03.05.2021 18:22 Jürgen Groß\r\nSchöne Kletterei.\r\n");

} // namespace

// Saves taken back through the real window, the real browsers and a real logbook (the SQLite file,
// or with ZW_TEST_LOGBOOK=postgresql a server logbook): "Verlauf …" opens the history, whose
// "Rückgängig …" asks, undoes and tells what came of each entry.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void undoesAnAppendedComment();
    void undoesANewRoute();
    void undoRefusedAfterAnotherProgramChangedTheRoute_data();
    void undoRefusedAfterAnotherProgramChangedTheRoute();
    void undoesSeveralSavesAtOnce();
    void findsSavesUndoneWhoseMarkWasLost();
    void filtersBySummitOrRouteAndShowsEveryLogbookOnRequest();
    void namesTheRouteTheSaveWrote_data();
    void namesTheRouteTheSaveWrote();
    void anUndoneEntryIsNotUndoneAgain();
    void aHistoryThatCannotBeWrittenIsToldOnce_data();
    void aHistoryThatCannotBeWrittenIsToldOnce();
    void showsAnEntryWholeInItsPane_data();
    void showsAnEntryWholeInItsPane();

private:
    // A fresh window over the logbook, with its history in `historyFile`.
    void startProgram(const QString &historyFile);
    // Both lookups go by object name. historyControl dereferences the program's history window, so
    // it requires openHistory to have created that window.
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    template<typename Widget = QWidget>
    Widget *historyControl(const char *name) const
    {
        return findControl<Widget>(*m_program->historyWindow(), name);
    }
    void openInLowerBrowser(const QString &linkId, const QString &path);
    void saveTalweg();
    void saveNordwandAsNewRoute();
    void openHistory();
    void selectRows(const QList<int> &rows);
    // Selects the rows and presses "Rückgängig …", answering the question with "Ja".
    void undoRows(const QList<int> &rows);

    // Local web site serving the start page and the route pages the browsers load; it is started
    // once for the whole case.
    TestSite m_site;
    // Folder for the history files, shared by all tests. init deletes verlauf.sqlite from it, so
    // each test begins with an empty history.
    QTemporaryDir m_dir;
    std::unique_ptr<LogbookFixture> m_logbook;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
    // Every message box shown, as recorded by the hook. Tests clear the list before an action and
    // then check the count, icon, text and buttons of what appeared.
    QList<MessageRecorder::Message> m_messages;
};

void TestHistoryWindow::initTestCase()
{
    // The site must be running before its start URL is put into the environment, ahead of any
    // program being built.
    QVERIFY(m_site.start());
    qputenv("ZACKENWELT_START_URL", m_site.startPageUrl().toEncoded());
    // Reads the title, icon, text and button labels of each box before answering it, because
    // clicking Ja closes the box.
    MessageBoxes::setTestHook([this](QMessageBox &box) {
        QStringList buttons;
        for (QAbstractButton *button : box.buttons())
            buttons << button->text();
        m_messages.append(MessageRecorder::Message{box.windowTitle(), box.icon(), box.text(), buttons});
        // Questions are answered "Ja"; every other box is only read.
        for (QAbstractButton *button : box.buttons())
            if (button->text() == QLatin1String("Ja"))
                button->click();
    });
}

void TestHistoryWindow::init()
{
    // A fresh logbook, history and window for each test.
    m_program.reset();
    // The program is reset first, so the old window is released before the logbook it opened is
    // replaced.
    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Mönch"), MoenchKey);
    m_logbook->addRoute(TalwegKey, QStringLiteral("Talweg"), MoenchKey, StoredTalweg);
    m_logbook->addSummit(QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), WehlturmKey, QStringLiteral("SSWE"));
    // Route 004 is this summit's greatest key, so the Nordwand save takes NewKey.
    m_logbook->addRoute(WehlturmKey + "004", QStringLiteral("Südriss"), WehlturmKey, QStringLiteral("01.01.2019 10:00 Alt\r\nalt\r\n"));
    QFile::remove(m_dir.filePath(QStringLiteral("verlauf.sqlite")));
    startProgram(m_dir.filePath(QStringLiteral("verlauf.sqlite")));
}

void TestHistoryWindow::startProgram(const QString &historyFile)
{
    // The old program is destroyed before the new one is constructed, so two programs never hold
    // the same history file at the same time.
    m_program.reset();
    m_program = std::make_unique<Program>(m_logbook->open(), historyFile);
    m_window = &m_program->window();
    m_program->buildGradeDialog();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // Clicks SpeedButton1 and waits up to 30 seconds for the upper browser to finish loading. The
    // spy is created before the click so that a fast load is not missed.
    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy loads(upper, &QWebEngineView::loadFinished);
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    QVERIFY(loads.wait(30000));
    // Boxes shown during start-up are dropped, so each test counts only the boxes its own actions
    // produce.
    m_messages.clear();
}

void TestHistoryWindow::cleanupTestCase()
{
    // The hooks are cleared first, then the program is released before the logbook it reads, in
    // the same order that init uses.
    GradeDialog::setTestAnswer({});
    MessageBoxes::setTestHook({});
    m_program.reset();
    m_window = nullptr;
    m_logbook.reset();
    qunsetenv("ZACKENWELT_START_URL");
}

void TestHistoryWindow::openInLowerBrowser(const QString &linkId, const QString &path)
{
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    // Clicks the link with the given element id inside the upper page by script. The wait polls
    // until the lower browser has loaded the page at path, because the click passes through the
    // web engine asynchronously.
    control<QWebEngineView>("WebBrowser1")->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(linkId));
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && lower->url() == m_site.url(path), 30000);
    // The load must have succeeded, not merely finished.
    QVERIFY(loads.last().at(0).toBool());
}

void TestHistoryWindow::saveTalweg()
{
    // After BitBtn1 is pressed, SpeedButton2 must be enabled. Pressing it must show no box and
    // leave Talweg's Tipp longer than the seeded text, which is how the append is recognised here.
    openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
    QVERIFY(control("SpeedButton2")->isEnabled());
    m_messages.clear();
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_logbook->tipp(TalwegKey).size() > StoredTalweg.size());
}

void TestHistoryWindow::saveNordwandAsNewRoute()
{
    openInLowerBrowser(QStringLiteral("nordwand-new-window"), TestSite::nordwand().path);
    // CheckBox1 must be ticked after BitBtn1 on this page. The save then opens the grade dialog,
    // and the answer hook picks V and accepts it with Return.
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
    QVERIFY(control<QCheckBox>("CheckBox1")->isChecked());
    GradeDialog::setTestAnswer([](GradeDialog &dialog) {
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        grade->setCurrentIndex(grade->findText(QStringLiteral("V")));
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    m_messages.clear();
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);
    // The hook is removed right after the save, so it cannot answer a later grade dialog.
    GradeDialog::setTestAnswer({});
    QVERIFY(m_messages.isEmpty());
    // The new route is stored under NewKey with the page's route name.
    QCOMPARE(m_logbook->route(NewKey).value("Weg").toString(), QStringLiteral("Nordwand"));
}

void TestHistoryWindow::openHistory()
{
    // After the click, the history window must exist and be exposed before any of its controls are
    // used.
    QTest::mouseClick(control<QToolButton>("ShowHistory"), Qt::LeftButton);
    QVERIFY(m_program->historyWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_program->historyWindow()));
}

void TestHistoryWindow::selectRows(const QList<int> &rows)
{
    // Clears the selection, then selects each given row as a whole through the selection model; an
    // empty list leaves nothing selected.
    auto *list = historyControl<QTableView>("HistoryList");
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestHistoryWindow::undoRows(const QList<int> &rows)
{
    selectRows(rows);
    // The undo button must be enabled for this selection. The messages are cleared right before
    // the click, so they hold the question first and then the result box.
    auto *undo = historyControl<QPushButton>("HistoryUndo");
    QVERIFY(undo->isEnabled());
    m_messages.clear();
    QTest::mouseClick(undo, Qt::LeftButton);
}

void TestHistoryWindow::undoesAnAppendedComment()
{
    saveTalweg();
    const QString saved = m_logbook->tipp(TalwegKey);
    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    QCOMPARE(list->model()->rowCount(), 1);
    // Columns as read in these tests: 1 the kind of save, 2 the summit, 3 the route, 4 the key, 5
    // the time it was undone (empty while not undone), and 6 the logbook, hidden unless every
    // logbook is shown.
    QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("Kommentare angehängt"));
    QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("Mönch"));
    QCOMPARE(list->model()->index(0, 3).data().toString(), QStringLiteral("Talweg"));
    // The entry's text must quote the appended comment and give the page's address.
    const QString text = historyControl<QPlainTextEdit>("HistoryText")->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("12.06.2022 09:05 Anna Weiß")) && text.contains(m_site.url(TestSite::talweg().path).toString()),
             qPrintable(text));

    undoRows({0});
    // Exactly two boxes appear: the Ja/Nein question saying that the appended lines will be
    // removed, then an information box naming the route with its key.
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[0].buttons, (QStringList{"Ja", "Nein"}));
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("angehängten Zeilen werden aus den Kommentaren entfernt")), qPrintable(m_messages[0].text));
    QCOMPARE(m_messages[1].icon, QMessageBox::Information);
    QVERIFY2(m_messages[1].text.contains(QStringLiteral("Talweg (SSBI001001): rückgängig gemacht")), qPrintable(m_messages[1].text));
    // The Tipp is back to the seeded text exactly, and the row now shows an undo time in column 5.
    QCOMPARE(m_logbook->tipp(TalwegKey), StoredTalweg);
    QVERIFY(!list->model()->index(0, 5).data().toString().isEmpty());
    QVERIFY(!saved.isEmpty());

    // Undone, the page's comment is new again and can be saved once more.
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
    QVERIFY(control("SpeedButton2")->isEnabled());
}

void TestHistoryWindow::undoesANewRoute()
{
    saveNordwandAsNewRoute();
    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("Neuer Weg"));
    QCOMPARE(list->model()->index(0, 4).data().toString(), NewKey);

    // Undoing a new route deletes the route from the logbook, and the question says so beforehand.
    undoRows({0});
    QCOMPARE(m_messages.size(), 2);
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("der Weg wird aus dem Logbuch gelöscht")), qPrintable(m_messages[0].text));
    QVERIFY2(m_messages[1].text.contains(QStringLiteral("rückgängig gemacht")), qPrintable(m_messages[1].text));
    QVERIFY(m_logbook->route(NewKey).isEmpty());
    // The summit's other route is left untouched.
    QCOMPARE(m_logbook->tipp(WehlturmKey + "004"), QStringLiteral("01.01.2019 10:00 Alt\r\nalt\r\n"));
    // The key is free again: the next new route of the summit gets it.
    QCOMPARE(m_program->logbook().greatestRouteKey(WehlturmKey), std::optional<QString>(WehlturmKey + "004"));
}

void TestHistoryWindow::undoRefusedAfterAnotherProgramChangedTheRoute_data()
{
    // Each row changes the saved route by SQL, outside the program, after the save: one appends a
    // note to Talweg's Tipp, one changes the grade of the new route, and one appends a note to the
    // new route's Tipp.
    QTest::addColumn<bool>("newRoute");
    QTest::addColumn<QString>("statement");
    QTest::newRow("append, then a note by another program")
        << false << "UPDATE wege SET Tipp = Tipp || 'Notiz von Hand' WHERE REG = 'SSBI001001'";
    QTest::newRow("new route, then its grade changed") << true << "UPDATE wege SET GRD = 'VI' WHERE REG = 'SSWE007005'";
    QTest::newRow("new route, then a note by another program")
        << true << "UPDATE wege SET Tipp = Tipp || 'Notiz von Hand' WHERE REG = 'SSWE007005'";
}
void TestHistoryWindow::undoRefusedAfterAnotherProgramChangedTheRoute()
{
    QFETCH(bool, newRoute);
    QFETCH(QString, statement);
    if (newRoute)
        saveNordwandAsNewRoute();
    else
        saveTalweg();
    const QString key = newRoute ? NewKey : TalwegKey;
    m_logbook->exec(statement);
    // The route is read back after the outside change; the refused undo must leave it equal field
    // for field.
    const QVariantMap changed = m_logbook->route(key);

    openHistory();
    undoRows({0});
    QCOMPARE(m_messages.size(), 2);
    // The result is a warning that the route changed meanwhile and that nothing was changed, and
    // the row stays unmarked with an empty column 5.
    QCOMPARE(m_messages[1].icon, QMessageBox::Warning);
    QVERIFY2(m_messages[1].text.contains(QStringLiteral("inzwischen geändert")) && m_messages[1].text.contains(QStringLiteral("nichts geändert")),
             qPrintable(m_messages[1].text));
    QCOMPARE(m_logbook->route(key), changed);
    QCOMPARE(historyControl<QTableView>("HistoryList")->model()->index(0, 5).data().toString(), QString());
}

void TestHistoryWindow::undoesSeveralSavesAtOnce()
{
    saveNordwandAsNewRoute();
    saveTalweg();
    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    QCOMPARE(list->model()->rowCount(), 2);
    // The newest save is listed first, so Talweg, which was saved second, is row 0.
    QCOMPARE(list->model()->index(0, 3).data().toString(), QStringLiteral("Talweg"));
    // A single question covers both saves, and a single result box reports both as undone.
    undoRows({0, 1});
    QCOMPARE(m_messages.size(), 2);
    QVERIFY2(m_messages[0].text.startsWith(QStringLiteral("2 Speicherungen rückgängig machen?")), qPrintable(m_messages[0].text));
    QCOMPARE(m_messages[1].icon, QMessageBox::Information);
    QCOMPARE(m_messages[1].text.count(QStringLiteral("rückgängig gemacht")), 2);
    QCOMPARE(m_logbook->tipp(TalwegKey), StoredTalweg);
    QVERIFY(m_logbook->route(NewKey).isEmpty());
    // Undo marks entries instead of removing them, so the history still holds both.
    QCOMPARE(m_program->history().entries().size(), 2);

    // A picture of the window for a look by eye (the README's), when asked for.
    const QString picture = qEnvironmentVariable("ZW_HISTORY_SCREENSHOT");
    if (!picture.isEmpty()) {
        m_program->historyWindow()->grab().save(picture);
        // The second picture, of the logbook line, takes the same name with -line before .png; for
        // example, shot.png gives shot-line.png.
        control("LogbookLine")->grab().save(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("-line.png")));
    }
}

// Undone in the logbook, but their marks in the history lost (a full disk, a program killed
// between the two commits): the window's opening finds them undone and says so.
void TestHistoryWindow::findsSavesUndoneWhoseMarkWasLost()
{
    saveNordwandAsNewRoute();
    saveTalweg();
    // Both saves are reversed directly in the logbook, bypassing the history, so neither entry
    // carries an undo mark.
    m_logbook->exec(QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?"), {StoredTalweg, TalwegKey});
    m_logbook->exec(QStringLiteral("DELETE FROM wege WHERE REG = ?"), {NewKey});
    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    QCOMPARE(list->model()->rowCount(), 2);
    // Opening the window marks both rows with an undo time and the notice counts 2. The marks are
    // also stored in the history itself, not only shown on screen.
    for (int row = 0; row < 2; ++row)
        QVERIFY(!list->model()->index(row, 5).data().toString().isEmpty());
    const QString notice = historyControl<QLabel>("HistoryNotice")->text();
    QVERIFY2(notice.startsWith(QStringLiteral("2 Speicherungen waren im Logbuch bereits rückgängig gemacht")), qPrintable(notice));
    for (const HistoryEntry &entry : m_program->history().entries())
        QVERIFY(entry.undoneAt);
    // Detecting the earlier undo changes nothing in the logbook.
    QCOMPARE(m_logbook->tipp(TalwegKey), StoredTalweg);
    // Both are undone now: nothing is left to undo.
    QVERIFY(!historyControl<QPushButton>("HistoryUndo")->isEnabled());
    const QString picture = qEnvironmentVariable("ZW_HISTORY_SCREENSHOT");
    if (!picture.isEmpty())
        m_program->historyWindow()->grab().save(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("-found.png")));
}

void TestHistoryWindow::filtersBySummitOrRouteAndShowsEveryLogbookOnRequest()
{
    saveNordwandAsNewRoute();
    saveTalweg();
    {
        // A save into another logbook, entered by an earlier run.
        SavedRoute other;
        other.kind = SavedRoute::Kind::CommentsAppended;
        other.savedAt = QDateTime::currentDateTimeUtc();
        // A different logbook path makes this entry foreign to the current logbook, while the key
        // and names match Talweg, so only the logbook tells the two apart.
        other.logbook = QStringLiteral("/anderswo/logbuch.sqlite");
        other.reg = TalwegKey;
        other.summitName = QStringLiteral("Mönch");
        other.routeName = QStringLiteral("Talweg");
        other.appended = QStringLiteral("x");
        // record reports trouble by throwing Failure; catching it fails the test with the message
        // instead of leaving the exception uncaught.
        try {
            m_program->history().record(other);
        } catch (const Failure &failure) {
            QFAIL(qPrintable(failure.message()));
        }
    }
    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    // By default only the two saves of this logbook are listed, and column 6 is hidden.
    QCOMPARE(list->model()->rowCount(), 2);
    QVERIFY(list->isColumnHidden(6));

    // Typing lowercase "wehl" keeps only Nordwand, the route under the Wehlturm summit, so the
    // search ignores case; Talweg, under Mönch, drops out.
    QTest::keyClicks(historyControl<QLineEdit>("HistorySearch"), QStringLiteral("wehl"));
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 3).data().toString(), QStringLiteral("Nordwand"));
    historyControl<QLineEdit>("HistorySearch")->clear();

    // Ticking the box lists all three saves and shows column 6. The foreign entry was recorded
    // last and is therefore row 0.
    QTest::mouseClick(historyControl<QCheckBox>("HistoryAllLogbooks"), Qt::LeftButton);
    QCOMPARE(list->model()->rowCount(), 3);
    QVERIFY(!list->isColumnHidden(6));
    QCOMPARE(list->model()->index(0, 6).data().toString(), QStringLiteral("/anderswo/logbuch.sqlite"));

    // A save of the other logbook is not undone in this one.
    undoRows({0});
    QVERIFY2(m_messages[1].text.contains(QStringLiteral("in einem anderen Logbuch")), qPrintable(m_messages[1].text));
    // Talweg keeps its appended comment, because the refused undo changed nothing in this logbook.
    QVERIFY(m_logbook->tipp(TalwegKey).size() > StoredTalweg.size());

}

// The history names the route a save wrote to, as the logbook names it, with its key: in the list,
// in the entry's text, in the question before the undo and in what came of it. The summit is named
// as the window showed it, the page by its address.
void TestHistoryWindow::namesTheRouteTheSaveWrote_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("candidate"); // empty: matched without a choice
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("reg");
    // The rows are: Nordwand with the Südriss candidate picked by hand; a page named Suedriss that
    // is matched to Südriss with no choice; and TALWEG matched to Talweg despite the different
    // case. The route column always expects the logbook's spelling.
    QTest::newRow("candidate chosen") << TestSite::nordwand().path << "Südriss" << "Südriss" << WehlturmKey + "004";
    QTest::newRow("umlauts spelled out") << "/wege/weg/202" << "" << "Südriss" << WehlturmKey + "004";
    QTest::newRow("name in other case") << "/wege/weg/203" << "" << "Talweg" << TalwegKey;
}
void TestHistoryWindow::namesTheRouteTheSaveWrote()
{
    QFETCH(QString, path);
    QFETCH(QString, candidate);
    QFETCH(QString, route);
    QFETCH(QString, reg);
    const QString storedBefore = m_logbook->tipp(reg);
    const QString wehlturm = QStringLiteral("Großer Wehlturm, Kleiner Wehlturm, Wehlener Gebiet");
    // Both added pages carry one comment, so each save has something to append.
    const QList<RouteComment> comments{RouteComment{QStringLiteral("24.08.2023 20:15 Bergfreund"), {QStringLiteral("Feucht nach Regen.")}}};
    m_site.addRoutePage(SitePage{"/wege/weg/202", "Suedriss", "V", wehlturm, comments});
    m_site.addRoutePage(SitePage{"/wege/weg/203", "TALWEG", "VIIb", "Mönch, Rathener Gebiet", comments});

    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    lower->load(m_site.url(path));
    QVERIFY(loads.wait(30000));
    QVERIFY(loads.last().at(0).toBool());
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
    if (!candidate.isEmpty()) {
        auto *list = control<QListWidget>("CheckListBoxWege");
        const QList<QListWidgetItem *> items = list->findItems(candidate, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        const QRect place = list->visualItemRect(items.first());
        // The click lands 5 pixels inside the right edge of the candidate's row, and CheckBox1
        // must then be unticked.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(place.right() - 5, place.center().y()));
        QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());
    }
    // The window must show the expected key before the save. The summit label is taken exactly as
    // shown, so it can be compared with the history afterwards.
    QCOMPARE(control<QLabel>("LabelREG")->text(), reg);
    const QString summit = control<QLabel>("LabelGipfel")->text();
    m_messages.clear();
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);
    // On failure, the text of the first box is printed.
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.isEmpty() ? QString() : m_messages.first().text));
    QVERIFY(m_logbook->tipp(reg).size() > storedBefore.size());

    openHistory();
    auto *list = historyControl<QTableView>("HistoryList");
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 2).data().toString(), summit);
    QCOMPARE(list->model()->index(0, 3).data().toString(), route);
    QCOMPARE(list->model()->index(0, 4).data().toString(), reg);
    const QString text = historyControl<QPlainTextEdit>("HistoryText")->toPlainText();
    // Each expected line must appear as a whole line of the text, not merely as a substring.
    for (const QString &line : {"Gipfel: " + summit, "Weg: " + route, "Wegschlüssel: " + reg, "Seite: " + m_site.url(path).toString()})
        QVERIFY2(text.split(u'\n').contains(line), qPrintable(line + " in\n" + text));

    undoRows({0});
    QCOMPARE(m_messages.size(), 2);
    // The summit, the route and the key are joined this way in both the question and the result
    // box.
    const QString named = QStringLiteral("%1 – %2 (%3)").arg(summit, route, reg);
    QVERIFY2(m_messages[0].text.contains(named), qPrintable(m_messages[0].text));
    QVERIFY2(m_messages[1].text.contains(named + QStringLiteral(": rückgängig gemacht")), qPrintable(m_messages[1].text));
    QCOMPARE(m_logbook->tipp(reg), storedBefore);
}

// An entry undone already says so, and when, in its row and its text; it alone cannot be undone
// again, and beside others it is left out of the question, which names it apart.
void TestHistoryWindow::anUndoneEntryIsNotUndoneAgain()
{
    saveTalweg();
    openHistory();
    undoRows({0});
    QCOMPARE(m_logbook->tipp(TalwegKey), StoredTalweg);
    auto *list = historyControl<QTableView>("HistoryList");
    auto *undo = historyControl<QPushButton>("HistoryUndo");
    auto *text = historyControl<QPlainTextEdit>("HistoryText");
    selectRows({0});
    // Column 5 holds the undo time as shown, and the entry text must contain a line carrying the
    // same value.
    const QString undoneAt = list->model()->index(0, 5).data().toString();
    QVERIFY(!undoneAt.isEmpty());
    QVERIFY2(text->toPlainText().split(u'\n').contains(QStringLiteral("Rückgängig gemacht am ") + undoneAt), qPrintable(text->toPlainText()));
    // With only the undone row selected, there is nothing left to undo.
    QVERIFY(!undo->isEnabled());

    // Saved again: the new entry can be undone, the old one is left out.
    saveTalweg();
    // The open list picks up the new save without being reopened: the new save is row 0 and the
    // undone one is row 1.
    QCOMPARE(list->model()->rowCount(), 2);
    selectRows({1});
    QVERIFY(!undo->isEnabled());
    // The question counts only the one save that can still be undone and lists the other one
    // separately; the result is a single line naming Talweg.
    undoRows({0, 1});
    QCOMPARE(m_messages.size(), 2);
    QVERIFY2(m_messages[0].text.startsWith(QStringLiteral("1 Speicherung rückgängig machen?")), qPrintable(m_messages[0].text));
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("\nAusgelassen, weil schon rückgängig gemacht:\n")), qPrintable(m_messages[0].text));
    QCOMPARE(m_messages[1].icon, QMessageBox::Information);
    QCOMPARE(m_messages[1].text.count(u'\n'), 0);
    QVERIFY2(m_messages[1].text.endsWith(QStringLiteral("Talweg (SSBI001001): rückgängig gemacht")), qPrintable(m_messages[1].text));
    QCOMPARE(m_logbook->tipp(TalwegKey), StoredTalweg);
    selectRows({0, 1});
    QVERIFY(!undo->isEnabled());
}

// A history that cannot be written never stops a save, nor asks the user about it with every save:
// the logbook line says once that the history is not kept, and why.
void TestHistoryWindow::aHistoryThatCannotBeWrittenIsToldOnce_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("toldAtStart");
    QTest::addColumn<QString>("said");
    // how 0 makes the file read-only. how 1 puts a directory where the SQLite journal file goes
    // after the program has started, so the failure shows at the first save rather than at start.
    // how 2 puts a plain file where the folder should be.
    QTest::newRow("history file read-only") << 0 << true << "ist schreibgeschützt";
    QTest::newRow("its folder refuses the journal after the start") << 1 << false << "kann nicht geschrieben werden";
    QTest::newRow("a file where its folder should be") << 2 << true << "kann nicht angelegt werden";
}
void TestHistoryWindow::aHistoryThatCannotBeWrittenIsToldOnce()
{
    QFETCH(int, how);
    QFETCH(bool, toldAtStart);
    QFETCH(QString, said);
    const QString folder = m_dir.filePath(QStringLiteral("gesperrt"));
    const QString file = folder + QStringLiteral("/verlauf.sqlite");
    // Runs on every exit, pass or fail. It drops the program, gives the file back its write
    // permission so it can be deleted, and removes the folder, or the plain file of row 2.
    const auto tidy = qScopeGuard([&] {
        m_program.reset();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    });
    if (how == 2) {
        QFile blocking(folder);
        QVERIFY(blocking.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(folder));
        { History made(file); QVERIFY(made.isWritable()); }
        if (how == 0)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    startProgram(file);
    auto *note = control<QToolButton>("HistoryNotKept");
    // Rows 0 and 2 are reported as soon as the program starts; row 1 only once a write fails.
    QCOMPARE(note->isVisible(), toldAtStart);
    if (how == 1)
        QVERIFY(QDir().mkdir(file + QStringLiteral("-journal")));

    // Each save stands and shows no box.
    saveTalweg();
    // The save goes through with no box, and the note appears; its tooltip names both the cause
    // and the file.
    QVERIFY(note->isVisible());
    const QString told = note->toolTip();
    QVERIFY2(told.contains(said) && told.contains(file), qPrintable(told));
    saveNordwandAsNewRoute();
    // The second save leaves the tooltip exactly as it was, so the user is told only once.
    QCOMPARE(note->toolTip(), told);
    QVERIFY(control<QLabel>("LogbookLocation")->text().startsWith(QStringLiteral("Logbuch: ")));

    // Asked, it says why.
    m_messages.clear();
    QTest::mouseClick(note, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    // Clicking the note shows one box with that same text.
    QCOMPARE(m_messages[0].text, told);
    if (how != 2) {
        // For rows 0 and 1, once any journal directory has been removed, the file opened read-only
        // holds no entries.
        QDir(file + QStringLiteral("-journal")).removeRecursively();
        QCOMPARE(History(file, History::Access::ReadOnly).entries().size(), 0);
    }
}

// The entry's text shows whole without scrolling: an append of a few lines and a new route, in the
// normal font and in one half as large again.
void TestHistoryWindow::showsAnEntryWholeInItsPane_data()
{
    QTest::addColumn<bool>("newRoute");
    QTest::addColumn<double>("fontScale");
    QTest::newRow("append") << false << 1.0;
    QTest::newRow("new route") << true << 1.0;
    QTest::newRow("append, font @1.5") << false << 1.5;
    QTest::newRow("new route, font @1.5") << true << 1.5;
}
void TestHistoryWindow::showsAnEntryWholeInItsPane()
{
    QFETCH(bool, newRoute);
    QFETCH(double, fontScale);
    if (newRoute)
        saveNordwandAsNewRoute();
    else
        saveTalweg();
    const QFont font = QApplication::font();
    // The scope guard restores the application font even if a check fails, so the next row starts
    // at the normal size.
    const auto restore = qScopeGuard([font] { QApplication::setFont(font); });
    QFont larger = font;
    // Scales the point size by the row's factor, 1.0 or 1.5.
    larger.setPointSizeF(font.pointSizeF() * fontScale);
    QApplication::setFont(larger);

    openHistory();
    auto *text = historyControl<QPlainTextEdit>("HistoryText");
    QVERIFY(text->toPlainText().startsWith(newRoute ? QStringLiteral("Neuer Weg am ") : QStringLiteral("Kommentare angehängt am ")));
    // Pending events are processed so that the pane lays out the text in the new font before it is
    // measured.
    QCoreApplication::processEvents();
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    // The end of the document must lie inside the viewport, and the scroll bar must have no range.
    QVERIFY2(text->cursorRect(end).bottom() < text->viewport()->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(text->cursorRect(end).bottom()).arg(text->viewport()->height())));
    QCOMPARE(text->verticalScrollBar()->maximum(), 0);
    // A picture of each for a look by eye, when asked for: <name>-<row>.png.
    const QString picture = qEnvironmentVariable("ZW_HISTORY_ENTRY_SCREENSHOT");
    if (!picture.isEmpty()) {
        // Each run of characters other than lowercase letters and digits in the data tag becomes a
        // dash, so "append, font @1.5" gives "append-font-1-5", and shot.png is saved as
        // shot-append-font-1-5.png.
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), QStringLiteral("-"));
        m_program->historyWindow()->grab().save(QString(picture).replace(QStringLiteral(".png"), u'-' + row + QStringLiteral(".png")));
    }
}

ZW_UI_TEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
