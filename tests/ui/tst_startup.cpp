#include "LogbookFixture.h"
#include "UiTestSupport.h"
#include "paradox/ParadoxFixture.h"

#include "logbook/EngineConfig.h"
#include "paradox/SaveJournal.h"
#include "ui/MainWindow.h"

#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Counts every time a main window is about to be shown, whichever code shows it.
class WindowShowWatch : public QObject
{
public:
    WindowShowWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowShowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow *>(watched))
            ++shown;
        return false;
    }
};

} // namespace

// The program's start-up in this process, as main() runs it, with the message boxes recorded.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void failingStartEndsBeforeTheWindowIsShown_data();
    void failingStartEndsBeforeTheWindowIsShown();
    void journalSetAsideAtStartIsToldOverTheWindow();
};

void TestStartup::cleanup()
{
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
}

void TestStartup::failingStartEndsBeforeTheWindowIsShown_data()
{
    QTest::addColumn<bool>("aliasDefined");
    QTest::addColumn<QStringList>("expectedBoxes");
    QTest::addColumn<QMessageBox::Icon>("lastIcon");
    // Without the alias the set-up is offered and not taken: the run ends with a note, not an error.
    QTest::newRow("no alias HEFTBASIS") << false << QStringList{"Zackenwelt Import", "Zackenwelt Import"}
                                        << QMessageBox::Information;
    // The grade table is read while the window is built, which ends the program.
    QTest::newRow("logbook without grade table") << true << QStringList{"Anwendungsfehler"} << QMessageBox::Critical;
}

void TestStartup::failingStartEndsBeforeTheWindowIsShown()
{
    QFETCH(bool, aliasDefined);
    QFETCH(QStringList, expectedBoxes);
    QFETCH(QMessageBox::Icon, lastIcon);

    QTemporaryDir otherConfig;
    std::unique_ptr<LogbookFixture> logbook;
    if (aliasDefined) {
        logbook = std::make_unique<LogbookFixture>();
        logbook->exec(QStringLiteral("DROP TABLE grade"));
    } else {
        const QString configPath = otherConfig.filePath(QStringLiteral("aliases.ini"));
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[ANDERE]\ndriver=sqlite\npath=/nowhere/logbook.sqlite\n");
        config.close();
        qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(configPath));
    }

    MessageRecorder messages;
    WindowShowWatch watch;
    const int exitCode = runProgram();

    QCOMPARE(exitCode, 1);
    QCOMPARE(watch.shown, 0);
    QStringList captions;
    for (const MessageRecorder::Message &message : messages.messages)
        captions << message.caption;
    QCOMPARE(captions, expectedBoxes);
    if (!aliasDefined) {
        // Started from the menu, the message is all the user sees: it says what to do.
        const QString first = messages.messages.first().text;
        for (const char *part : {"HEFTBASIS", "zackenwelt-logbook register HEFTBASIS", "zackenwelt-logbook demo"})
            QVERIFY2(first.contains(QLatin1String(part)), qPrintable(first));
    }
    const MessageRecorder::Message last = messages.messages.last();
    QCOMPARE(last.icon, lastIcon);
    QVERIFY(!last.text.isEmpty());
}

// A save into Paradox tables was interrupted, and the tables were changed since: the start sets
// its journal aside, opens the window on the logbook and tells it in one box, naming the route;
// closing the window ends the run as usual.
void TestStartup::journalSetAsideAtStartIsToldOverTheWindow()
{
    LogbookFixture config; // the engine configuration
    QTemporaryDir tables;
    ParadoxContents::write(tables.path(), ParadoxFixture::logbook(3, 3));
    EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("paradox"), tables.path());
    QVERIFY(ParadoxFixture::writeJournalOverChangedTables(
        tables.path(), {ParadoxFixture::routeKey(2, 4), QStringLiteral("Gipfel 2"), QStringLiteral("Weg 2 am Gipfel 2")}));

    MessageRecorder messages;
    WindowShowWatch watch;
    bool windowOpenAtBox = false;
    MessageBoxes::setTestHook([&](QMessageBox &box) {
        windowOpenAtBox = box.parentWidget() && box.parentWidget()->isVisible();
        messages.messages.append({box.windowTitle(), box.icon(), box.text(), {}});
        QTimer::singleShot(0, box.parentWidget(), &QWidget::close);
    });
    const int exitCode = runProgram();

    QCOMPARE(exitCode, 0);
    QCOMPARE(watch.shown, 1);
    QCOMPARE(messages.messages.size(), 1);
    const MessageRecorder::Message box = messages.messages.first();
    QVERIFY(windowOpenAtBox);
    QCOMPARE(box.icon, QMessageBox::Warning);
    const QStringList aside = QDir(tables.path()).entryList({QStringLiteral("zackenwelt-import.journal.unterbrochen-*")});
    QCOMPARE(aside.size(), 1);
    for (const QString &part : {QStringLiteral("„Weg 2 am Gipfel 2“"), QStringLiteral("„Gipfel 2“"), ParadoxFixture::routeKey(2, 4),
                                QStringLiteral("noch einmal übernehmen"), aside.first(), QStringLiteral("gelöscht")})
        QVERIFY2(box.text.contains(part), qPrintable(box.text));
    QVERIFY2(!box.text.contains(QStringLiteral("Byte")), qPrintable(box.text));
    QVERIFY(!QFileInfo::exists(SaveJournal::journalPath(tables.path())));
}

ZW_UI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
