/*
 * Runs the import from start to end through the real main window, both browsers and a real
 * logbook. The logbook holds one summit with a known route and a second summit whose name the page
 * writes another way, with two routes. In Paradox mode the SQLite rows are copied into Paradox
 * tables with an extra hand-typed row and a secondary index, and storedRoute reads those tables
 * back instead of the fixture. Each case opens a route page in the lower browser, clicks BitBtn1
 * to take it over and checks messages, labels and the stored rows after saving. The cases share
 * one window and one logbook and build on one another in declaration order.
 */
#include "LogbookFixture.h"
#include "TestSite.h"
#include "UiTestSupport.h"
#include "../paradox/ParadoxChecks.h"

#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/TableWriter.h"
#include "ui/GradeDialog.h"
#include "ui/LogbookSetupDialog.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

namespace {

// A route key is its summit key plus three digits, as in WehlturmKey + "001".
const QString MoenchKey = QStringLiteral("SSBI001");
const QString TalwegKey = QStringLiteral("SSBI001001");
const QString WehlturmKey = QStringLiteral("SSWE007");
// The Talweg route's stored comments, with CRLF line ends as the logbook keeps them; the page
// holds one comment more than these.
const QString StoredTalweg = QStringLiteral("03.05.2021 18:22 Jürgen Groß\r\n"
                                            "Schöne Kletterei, der Riß ist etwas brüchig.\r\n"
                                            "Überhang gut gesichert, Ösen für 5 €.\r\n");

} // namespace

// The whole import through the real window, the real browsers and a real logbook, against the
// site served on 127.0.0.1. The logbook is an SQLite file; with ZW_TEST_LOGBOOK_STORE=paradox the
// same rows are converted into Paradox tables first and the import runs on those.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void storesTheNewCommentsOfAKnownRoute();
    void storesAPageThatMatchesNoRouteAsANewRoute();
    // Last: it leaves the run on another logbook.
    void aSwitchMidRunTakesOverAndSavesOnTheNewLogbookOnly();

private:
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_window, name);
    }
    void openInLowerBrowser(const QString &linkId, const QString &path);
    void takeOver();
    void clickCandidate(const QString &name);
    // A route's row as the logbook stores it now, read past the program; empty when there is none.
    QVariantMap storedRoute(const QString &reg) const;
    QString storedTipp(const QString &reg) const { return storedRoute(reg).value(QStringLiteral("Tipp")).toString(); }

    TestSite m_site;
    std::unique_ptr<LogbookFixture> m_logbook;
    QString m_paradoxFolder; // empty: the import runs on the SQLite file
    std::pair<QString, QString> m_secondaryIndex; // the X and Y file of the index on REG_RGGNr
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<Program> m_program;
    MainWindow *m_window = nullptr;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(m_site.start());
    qputenv("ZACKENWELT_START_URL", m_site.startPageUrl().toEncoded());

    m_logbook = std::make_unique<LogbookFixture>();
    m_logbook->addSummit(QStringLiteral("Mönch"), MoenchKey);
    m_logbook->addRoute(TalwegKey, QStringLiteral("Talweg"), MoenchKey, StoredTalweg);
    // The page writes this summit "Großer Wehlturm, Kleiner Wehlturm"; the logbook the other way.
    m_logbook->addSummit(QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), WehlturmKey, QStringLiteral("SSWE"));
    m_logbook->addRoute(WehlturmKey + "001", QStringLiteral("Westkante"), WehlturmKey);
    m_logbook->addRoute(WehlturmKey + "004", QStringLiteral("Südriss"), WehlturmKey,
                        QStringLiteral("01.01.2019 10:00 Alt\r\nalt\r\n"));

    // Filled by one of the two branches below and then handed to the program.
    std::unique_ptr<Logbook> logbook;
    if (qEnvironmentVariable("ZW_TEST_LOGBOOK_STORE") == QLatin1String("paradox")) {
        m_paradoxFolder = m_logbook->dir() + QStringLiteral("/paradox");
        QVERIFY(QDir().mkpath(m_paradoxFolder));
        // A key typed by hand in lower case lies next to the new route's key, and an index on the
        // summit key stands beside wege, as in logbooks that the logbook program kept for years.
        LogbookContents contents = SqliteTables::read(m_logbook->path());
        // A row with every field null except the key, the route name and the summit key, all in
        // lower case.
        QVariantList typed(contents.wege.fields.size());
        for (int i = 0; i < contents.wege.fields.size(); ++i) {
            const QString &name = contents.wege.fields.at(i).name;
            if (name == QLatin1String("REG"))
                typed[i] = QStringLiteral("sswe007009");
            else if (name == QLatin1String("Weg"))
                typed[i] = QStringLiteral("Alter Weg, von Hand eingetragen");
            else if (name == QLatin1String("REG_RGGNr"))
                typed[i] = QStringLiteral("sswe007");
        }
        contents.wege.rows.append(typed);
        // Writes every table read from the SQLite file, including the typed row, into the Paradox
        // folder.
        ParadoxContents::write(m_paradoxFolder, contents);
        TableWriter::SecondaryOptions index;
        index.fields = QStringList{QStringLiteral("REG_RGGNr")};
        // The returned pair names the two files of the new index, kept for verifySecondaryIndex
        // after each save.
        m_secondaryIndex = TableWriter::writeSecondaryIndex(m_paradoxFolder, QStringLiteral("wege"), index);
        logbook = openParadoxLogbook(m_paradoxFolder);
    } else {
        logbook = m_logbook->open();
    }

    m_messages = std::make_unique<MessageRecorder>();
    // The logbook moves into the program; from here on storedRoute reads the stored rows without
    // going through the program.
    m_program = std::make_unique<Program>(std::move(logbook));
    m_window = &m_program->window();
    m_program->buildGradeDialog();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_messages->messages.isEmpty());

    auto *upper = control<QWebEngineView>("WebBrowser1");
    QSignalSpy loads(upper, &QWebEngineView::loadFinished);
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);
    QVERIFY(loads.wait(30000));
    QCOMPARE(upper->url(), m_site.startPageUrl());
}

void TestEndToEnd::cleanupTestCase()
{
    // Clears the grade dialog's test answer in case a failed check returned from a case before its
    // own reset.
    GradeDialog::setTestAnswer({});
    m_program.reset();
    m_window = nullptr;
    m_messages.reset();
    m_logbook.reset();
    qunsetenv("ZACKENWELT_START_URL");
}

void TestEndToEnd::openInLowerBrowser(const QString &linkId, const QString &path)
{
    auto *lower = control<QWebEngineView>("WebBrowser2");
    QSignalSpy loads(lower, &QWebEngineView::loadFinished);
    control<QWebEngineView>("WebBrowser1")
        ->page()
        ->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(linkId));
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && lower->url() == m_site.url(path), 30000);
    // The last finished load must also have succeeded, not merely ended at the address.
    QVERIFY(loads.last().at(0).toBool());
}

void TestEndToEnd::takeOver()
{
    m_messages->messages.clear();
    // Messages are cleared first, so texts() afterwards holds only what this take-over showed.
    QTest::mouseClick(control("BitBtn1"), Qt::LeftButton);
}

void TestEndToEnd::clickCandidate(const QString &name)
{
    auto *list = control<QListWidget>("CheckListBoxWege");
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    const QRect place = list->visualItemRect(items.first());
    // Expects exactly one item with that exact name, then clicks it through the viewport five
    // pixels left of the row's right edge at mid-height, as a mouse would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(place.right() - 5, place.center().y()));
}

QVariantMap TestEndToEnd::storedRoute(const QString &reg) const
{
    // With the SQLite file the fixture answers; otherwise the Paradox tables are read anew on each
    // call, so saved changes show up.
    if (m_paradoxFolder.isEmpty())
        return m_logbook->route(reg);
    const LogbookTable wege = ParadoxContents::read(m_paradoxFolder).wege;
    for (const QVariantList &row : wege.rows) {
        // The key is matched against each row's first column.
        if (row.value(0).toString() != reg)
            continue;
        QVariantMap fields;
        for (int i = 0; i < wege.fields.size(); ++i)
            fields.insert(wege.fields.at(i).name, row.value(i));
        return fields;
    }
    return {};
}

void TestEndToEnd::storesTheNewCommentsOfAKnownRoute()
{
    openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);

    takeOver();
    // The last stored entry is the one dated in the fixture, and one page comment is newer.
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 03.05.2021 18:22\r1 neue Eintragung gefunden")});
    // Memo3 shows only the page's new comment, with plain line feeds.
    QCOMPARE(control<QPlainTextEdit>("Memo3")->toPlainText(),
             QStringLiteral("12.06.2022 09:05 Anna Weiß\nMit Emoji ? und Zeichen ? außerhalb der Codepage.\n"));
    auto *save = control<QToolButton>("SpeedButton2");
    QVERIFY(save->isEnabled());

    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(!save->isEnabled());
    // Saving appends the new comment to the stored Tipp with CRLF line ends and disables the save
    // button.
    QCOMPARE(storedTipp(TalwegKey),
             StoredTalweg
                 + QStringLiteral("12.06.2022 09:05 Anna Weiß\r\n"
                                  "Mit Emoji ? und Zeichen ? außerhalb der Codepage.\r\n"));
    // In Paradox mode the index must still agree with wege.DB after the write.
    if (!m_paradoxFolder.isEmpty())
        ParadoxChecks::verifySecondaryIndex(QDir(m_paradoxFolder).filePath(QStringLiteral("wege.DB")), m_secondaryIndex.first,
                                            m_secondaryIndex.second);

    // Taking the same page over again finds the comment just saved as the last entry and nothing
    // new, so saving stays off.
    takeOver();
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 12.06.2022 09:05\r0 neue Eintragungen gefunden")});
    QVERIFY(!save->isEnabled());
}

void TestEndToEnd::storesAPageThatMatchesNoRouteAsANewRoute()
{
    openInLowerBrowser(QStringLiteral("nordwand-new-window"), TestSite::nordwand().path);

    // No stored route is called "Nordwand": the summit's routes are offered and "Neuer Weg" is
    // ticked, which compares once more.
    takeOver();
    const QString newRoute = shown(QStringLiteral("Neuer Weg.\r1 Eintragung gefunden"));
    QCOMPARE(m_messages->texts(), (QStringList{newRoute, newRoute}));
    QCOMPARE(control<QLabel>("LabelGipfel")->text(), QStringLiteral("Kleiner Wehlturm Großer Wehlturm"));
    auto *newRouteBox = control<QCheckBox>("CheckBox1");
    QVERIFY(newRouteBox->isVisible());
    QVERIFY(newRouteBox->isChecked());

    m_messages->messages.clear();
    clickCandidate(QStringLiteral("Südriss"));
    // Choosing Südriss compares against its one old entry, which leaves the page's comment new,
    // and unticks CheckBox1.
    QCOMPARE(m_window->workflow().routeKey(), WehlturmKey + "004");
    QVERIFY(!newRouteBox->isChecked());
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 01.01.2019 10:00\r1 neue Eintragung gefunden")});

    m_messages->messages.clear();
    // Ticking CheckBox1 again drops the chosen route key and repeats the new-route comparison.
    QTest::mouseClick(newRouteBox, Qt::LeftButton);
    QVERIFY(newRouteBox->isChecked());
    QVERIFY(m_window->workflow().routeKey().isEmpty());
    QCOMPARE(m_messages->texts(), QStringList{newRoute});

    // The dialog is closed with "Abbrechen" after choosing: the route is stored all the same.
    int showings = 0;
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        ++showings;
        // The new route's key follows the highest stored one: 001 and 004 are stored, so it gets
        // 005; in Paradox mode the typed key sswe007009 lies beside them and the expected key is
        // still 005.
        QCOMPARE(control<QLabel>("LabelREG")->text(), WehlturmKey + "005");
        auto *grade = dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
        grade->setCurrentIndex(grade->findText(QStringLiteral("V")));
        dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRDSprung"))->setEditText(QStringLiteral("2"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    m_messages->messages.clear();
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);
    // Reset right away, so no later dialog runs this lambda with its references to this case's
    // locals.
    GradeDialog::setTestAnswer({});

    QCOMPARE(showings, 1);
    QVERIFY(m_messages->messages.isEmpty());
    const QVariantMap row = storedRoute(WehlturmKey + "005");
    QCOMPARE(row.value("Weg").toString(), QStringLiteral("Nordwand"));
    QCOMPARE(row.value("REG_RGGNr").toString(), WehlturmKey);
    QCOMPARE(row.value("GRD").toString(), QStringLiteral("V"));
    QCOMPARE(row.value("GRDoU").toString(), QString());
    QCOMPARE(row.value("GRDSprung").toString(), QStringLiteral("2"));
    QCOMPARE(row.value("Tipp").toString(), QStringLiteral("24.08.2020 20:15 Bergfreund\r\nFeucht nach Regen.\r\n"));
    QCOMPARE(m_window->workflow().routeKey(), WehlturmKey + "005");
    QVERIFY(!control("SpeedButton2")->isEnabled());
    // After the save the grade dialog holds no grade.
    QVERIFY(!m_program->gradeDialog()->grade());
    // Südriss was only compared, never saved, so its Tipp is unchanged.
    QCOMPARE(storedTipp(WehlturmKey + "004"), QStringLiteral("01.01.2019 10:00 Alt\r\nalt\r\n"));
    if (!m_paradoxFolder.isEmpty()) { // the table and its index read back consistent
        const QString wege = QDir(m_paradoxFolder).filePath(QStringLiteral("wege.DB"));
        ParadoxChecks::verifyKeyedTable(wege);
        ParadoxChecks::verifySecondaryIndex(wege, m_secondaryIndex.first, m_secondaryIndex.second);
        // The hand-typed lower-case row survives the write of the new route.
        QCOMPARE(storedRoute(QStringLiteral("sswe007009")).value("Weg").toString(), QStringLiteral("Alter Weg, von Hand eingetragen"));
    }

    // The same page again: the route is known now and nothing is new.
    takeOver();
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 24.08.2020 20:15\r0 neue Eintragungen gefunden")});
    QCOMPARE(m_window->workflow().routeKey(), WehlturmKey + "005");
    // With the route known now, the new-route box is hidden.
    QVERIFY(!newRouteBox->isVisible());
}

void TestEndToEnd::aSwitchMidRunTakesOverAndSavesOnTheNewLogbookOnly()
{
    // The other logbook: the same summit and route, an older stored comment, one grade more.
    QTemporaryDir otherDir;
    // The temporary folder lives until the case ends, so the other logbook file stays in place
    // until then.
    const QString other = otherDir.filePath(QStringLiteral("anderes logbuch.sqlite"));
    LogbookSchema::createEmpty(other);
    const QString storedThere = QStringLiteral("01.01.2020 08:00 Neu\r\nim anderen Logbuch\r\n");
    LogbookFixture::execOn(other, QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES ('Mönch', 'SSBI001', 'SSBI')"));
    LogbookFixture::execOn(other, QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, Tipp) VALUES ('SSBI001001', 'Talweg', "
                                                 "'SSBI001', '%1')").arg(storedThere));
    // An extra grade, used below to see that the grade dialog's list is loaded from the new
    // logbook.
    LogbookFixture::execOn(other, QStringLiteral("INSERT INTO grade (GRD) VALUES ('XIIIa')"));

    // A comparison on the current logbook, then the switch.
    openInLowerBrowser(QStringLiteral("talweg-new-window"), TestSite::talweg().path);
    takeOver();
    QCOMPARE(m_window->workflow().routeKey(), TalwegKey);
    // The old logbook's Talweg row, kept to show at the end that nothing was written to it after
    // the switch.
    const QVariantMap before = storedRoute(TalwegKey);

    int showings = 0;
    const QString openBefore = m_program->logbook().location();
    // The path chooser hands back the other file without asking, and the answer lambda drives the
    // dialog as a user would: ChooseFile, then SetUpButton.
    LogbookSetupDialog::setTestPathChooser([&](LogbookSetupDialog::PathKind) { return other; });
    LogbookSetupDialog::setTestAnswer([&](LogbookSetupDialog &dialog) {
        ++showings;
        // Worded as a switch, naming the logbook open now.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Logbuch wechseln"));
        QCOMPARE(findControl<QPushButton>(dialog, "SetUpButton")->text(), QStringLiteral("&Logbuch wechseln"));
        QCOMPARE(findControl<QLabel>(dialog, "CurrentLogbook")->text(), QStringLiteral("Jetzt geöffnet: ") + openBefore);
        QTest::mouseClick(findControl<QToolButton>(dialog, "ChooseFile"), Qt::LeftButton);
        QTest::mouseClick(findControl<QPushButton>(dialog, "SetUpButton"), Qt::LeftButton);
        QVERIFY2(dialog.problem().isEmpty(), qPrintable(dialog.problem()));
    });
    m_messages->messages.clear();
    QTest::mouseClick(control<QToolButton>("SwitchLogbook"), Qt::LeftButton);
    // Both hooks are reset right after the switch, so later dialogs are not answered by lambdas
    // that refer to this case's locals.
    LogbookSetupDialog::setTestAnswer({});
    LogbookSetupDialog::setTestPathChooser({});

    QCOMPARE(showings, 1);
    QVERIFY(m_messages->messages.isEmpty());
    // Nothing compared on the old logbook can be saved into the new one.
    QVERIFY(m_window->workflow().routeKey().isEmpty());
    QVERIFY(!control("SpeedButton2")->isEnabled());
    QCOMPARE(control<QLabel>("LabelWeg")->text(), QString());
    QCOMPARE(control<QLabel>("LogbookLocation")->toolTip(), other);
    // The HEFTBASIS alias now names the other file as well.
    QCOMPARE(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path, other);
    auto *grades = m_program->gradeDialog()->findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"));
    QVERIFY(grades->findText(QStringLiteral("XIIIa")) >= 0);

    takeOver();
    // The other logbook's stored comment is older than both page comments, so both count as new.
    QCOMPARE(m_messages->texts(),
             QStringList{shown("Letzte Steigheft Eintragung von 01.01.2020 08:00\r2 neue Eintragungen gefunden")});
    QTest::mouseClick(control("SpeedButton2"), Qt::LeftButton);

    // Reads the other file through a separately named connection; the database and query objects
    // live only inside this lambda, so they are gone before removeDatabase drops the connection,
    // as Qt expects.
    const QString savedTipp = [&] {
        QString tipp;
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("switch-check"));
        database.setDatabaseName(other);
        if (database.open()) {
            QSqlQuery query(database);
            query.exec(QStringLiteral("SELECT Tipp FROM wege WHERE REG = 'SSBI001001'"));
            if (query.next())
                tipp = query.value(0).toString();
        }
        return tipp;
    }();
    QSqlDatabase::removeDatabase(QStringLiteral("switch-check"));
    QVERIFY2(savedTipp.startsWith(storedThere) && savedTipp.contains(QStringLiteral("12.06.2022 09:05 Anna Weiß")),
             qPrintable(savedTipp));
    // The first logbook's Talweg row is as it was before the switch.
    QCOMPARE(storedRoute(TalwegKey), before);
}

ZW_UI_TEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
