/*
 * Drives the program's first start without the alias through runProgram, answering the first
 * message box and the set-up dialog through test hooks, then checks the recorded boxes, the main
 * window, the alias file and the files left on disk. init points the engine configuration and
 * XDG_DATA_HOME into a fresh temporary directory for each test row, and cleanup clears the hooks
 * before restoring the environment and deleting that directory. Each test installs answerFirstBox
 * and answerDialog, creates a ShownWindow, and only then calls runProgram. The hook lambdas
 * capture locals by reference and fill them during the run, and the checks read them afterwards.
 */
#include "FileBytes.h"
#include "LogbookFixture.h"
#include "PostgresFixture.h"
#include "ToolRun.h"
#include "UiTestSupport.h"

#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxFixture.h"
#include "ui/LogbookSetupDialog.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <QToolButton>

#include <sys/stat.h>

namespace {


// Sets an environment variable for the life of the object, and puts the old value back.
class EnvironmentGuard
{
public:
    // The member initializers run before the body, so m_had and m_old hold the state from before
    // qputenv. m_name keeps the pointer, not a copy, so the name must outlive the guard; every
    // caller here passes a string literal.
    EnvironmentGuard(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentGuard()
    {
        // An unset variable and one set to empty are kept apart: a variable that was absent is
        // removed again rather than left empty.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copies are forbidden, since each copy would restore the variable again on destruction.
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// What the main window showed when it came up; it is closed at once, which ends the run.
class ShownWindow : public QObject
{
public:
    // The filter is installed on the application object, so it sees the Show event of whatever
    // MainWindow runProgram creates.
    ShownWindow() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownWindow() override { QCoreApplication::instance()->removeEventFilter(this); }

    int shown = 0;
    QString logbookText;
    QString logbookToolTip;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        // Returns false in every case, so the Show event still reaches the window.
        if (event->type() != QEvent::Show || !window)
            return false;
        ++shown;
        // A zero-delay timer reads the label and closes the window from the event loop, after the
        // show has finished rather than inside it. With window as the context object, the call is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, window, [this, window] {
            auto *location = findControl<QLabel>(*window, "LogbookLocation");
            logbookText = location->text();
            logbookToolTip = location->toolTip();
            window->close();
        });
        return false;
    }
};

// The password the test server's own password file holds for the test user.
QString testServerPassword(const QString &passFile)
{
    // Each pgpass line is host:port:database:user:password. A line that does not split into
    // exactly five fields, such as the empty one after the last newline, is skipped. A password
    // holding an escaped colon splits into more fields and is not matched either.
    for (const QByteArray &line : contentsOf(passFile).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() == 5 && fields[3] == qgetenv("ZW_TEST_PG_USER"))
            return QString::fromUtf8(fields[4]);
    }
    // An empty result means no line matched; the server test fails at its QVERIFY on this.
    return QString();
}

template<typename Widget>
Widget *inDialog(LogbookSetupDialog &dialog, const char *name)
{
    return findControl<Widget>(dialog, name);
}

// A radio button takes a click on its circle or its text only, not on the rest of its width.
void chooseWay(LogbookSetupDialog &dialog, const char *name)
{
    auto *way = inDialog<QRadioButton>(dialog, name);
    // Clicks at x=6, on the circle. For a 30-pixel-high button the click lands at (6, 15).
    QTest::mouseClick(way, Qt::LeftButton, {}, QPoint(6, way->height() / 2));
}

// The test's answer to the dialog; a dialog the answer left open (a failed check) is closed, so
// that the run goes on and the failure is reported.
void answerDialog(std::function<void(LogbookSetupDialog &dialog)> answer)
{
    // The answer is captured by value, so the std::function outlives this call. If a QCOMPARE or
    // QVERIFY inside it returns early and the dialog is still visible, reject closes it so that
    // runProgram can finish.
    LogbookSetupDialog::setTestAnswer([answer](LogbookSetupDialog &dialog) {
        answer(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
}

void chooseExisting(LogbookSetupDialog &dialog, const QString &path, LogbookSetupDialog::PathKind kind)
{
    // The chooser returns the path only for the kind asked for; the other kind gets an empty
    // string.
    LogbookSetupDialog::setTestPathChooser([path, kind](LogbookSetupDialog::PathKind asked) {
        return asked == kind ? path : QString();
    });
    // The file or the folder button is picked to match the kind.
    QTest::mouseClick(inDialog<QToolButton>(dialog, kind == LogbookSetupDialog::PathKind::File ? "ChooseFile" : "ChooseFolder"),
                      Qt::LeftButton);
    // Reset straight after the click, so later clicks in the same dialog do not reuse this path.
    LogbookSetupDialog::setTestPathChooser({});
}

void fillServer(LogbookSetupDialog &dialog, const EngineConfig::Alias &server, const QString &password)
{
    chooseWay(dialog, "WayServer");
    inDialog<QLineEdit>(dialog, "ServerHost")->setText(server.host);
    inDialog<QLineEdit>(dialog, "ServerPort")->setText(server.port);
    inDialog<QLineEdit>(dialog, "ServerDatabase")->setText(server.dbname);
    inDialog<QLineEdit>(dialog, "ServerUser")->setText(server.user);
    inDialog<QLineEdit>(dialog, "ServerPassword")->setText(password);
}

void pressSetUp(LogbookSetupDialog &dialog)
{
    QTest::mouseClick(inDialog<QPushButton>(dialog, "SetUpButton"), Qt::LeftButton);
}

} // namespace

// The first start without the alias, through the real box and the real set-up dialog, up to the
// window on the logbook set up there, or to the end of the run after "Abbrechen".
class TestSetupDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartSetsUpTheLogbookAndOpensTheWindow_data();
    void firstStartSetsUpTheLogbookAndOpensTheWindow();
    void aWrongChoiceIsShownInTheDialogAndNothingIsWritten_data();
    void aWrongChoiceIsShownInTheDialogAndNothingIsWritten();
    void cancelEndsTheRunAsWithoutTheDialog_data();
    void cancelEndsTheRunAsWithoutTheDialog();
    void aServerLogbookKeepsItsPasswordInThePasswordFileOnly();

private:
    // Every path a test uses lies inside the per-test temporary directory.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString configPath() const { return path(QStringLiteral("config/aliases.ini")); }
    QString sqliteLogbook(const QString &name) const;
    // The first box is answered with its button of that text; every box is recorded.
    void answerFirstBox(const QString &button);
    // The alias file the logbook tool writes for the same location.
    QByteArray aliasAsTheToolWritesIt(const QString &location) const;

    // cleanup resets these explicitly: data and config first, which restores the environment, then
    // the directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EnvironmentGuard> m_config;
    std::unique_ptr<EnvironmentGuard> m_data;
    QStringList m_captions;
    QString m_firstBoxText;
    QString m_lastBoxText;
    // Overwritten by every box, so after a run it describes the last one.
    QMessageBox::Icon m_lastBoxIcon = QMessageBox::NoIcon;
    QStringList m_firstBoxButtons;
};

void TestSetupDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The config directory is not created here. The failure tests rely on it still being absent
    // after the run.
    m_config = std::make_unique<EnvironmentGuard>("LOGBOOK_ENGINE_CONFIG", configPath());
    m_data = std::make_unique<EnvironmentGuard>("XDG_DATA_HOME", path(QStringLiteral("data")));
    m_captions.clear();
    m_firstBoxText.clear();
    m_firstBoxButtons.clear();
}

void TestSetupDialog::cleanup()
{
    // All three hooks are static, so they are cleared before the next test row can be affected.
    MessageBoxes::setTestHook({});
    LogbookSetupDialog::setTestAnswer({});
    LogbookSetupDialog::setTestPathChooser({});
    m_data.reset();
    m_config.reset();
    m_dir.reset();
}

QString TestSetupDialog::sqliteLogbook(const QString &name) const
{
    const QString file = path(name);
    LogbookSchema::createEmpty(file);
    // Gives the new logbook one row in gipfel.
    LogbookFixture::execOn(file, QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES ('Mönch', 'SSBI001', 'SSBI')"));
    return file;
}

void TestSetupDialog::answerFirstBox(const QString &button)
{
    // Captures this, so it must not outlive the test object; cleanup removes it. Every box's
    // caption, text and icon are recorded, but only the first box is answered.
    MessageBoxes::setTestHook([this, button](QMessageBox &box) {
        m_captions << box.windowTitle();
        m_lastBoxText = boxText(box);
        m_lastBoxIcon = box.icon();
        // Because the caption was just appended, a size of 1 means this is the first box.
        if (m_captions.size() != 1)
            return;
        m_firstBoxText = boxText(box);
        for (QAbstractButton *each : box.buttons()) {
            // Compared without the mnemonic's marker.
            const QString text = QString(each->text()).remove(u'&');
            m_firstBoxButtons << text;
            // The loop keeps running after the click, so m_firstBoxButtons lists every button.
            if (text == button)
                each->click();
        }
    });
}

QByteArray TestSetupDialog::aliasAsTheToolWritesIt(const QString &location) const
{
    const QString toolConfig = path(QStringLiteral("tool/aliases.ini"));
    // A separate configuration keeps the tool from touching the program's alias file; the guard
    // restores the test's value on return.
    EnvironmentGuard config("LOGBOOK_ENGINE_CONFIG", toolConfig);
    const ToolRun run = runTool(QStringLiteral(ZW_LOGBOOK_TOOL), m_dir->path(), {QStringLiteral("register"), QStringLiteral("HEFTBASIS"), location});
    // A failing tool only logs a warning; its bytes then differ, and the caller's QCOMPARE reports
    // the failure.
    if (run.exitCode != 0)
        qWarning("%s", qPrintable(run.err));
    return contentsOf(toolConfig);
}

void TestSetupDialog::firstStartSetsUpTheLogbookAndOpensTheWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("an SQLite file") << "file";
    QTest::newRow("a folder of Paradox tables") << "folder";
    QTest::newRow("a folder of Paradox tables with an interrupted save set aside") << "folder, save set aside";
    QTest::newRow("the demo logbook") << "demo";
}

void TestSetupDialog::firstStartSetsUpTheLogbookAndOpensTheWindow()
{
    QFETCH(QString, way);

    QString location;
    if (way == QLatin1String("file")) {
        location = sqliteLogbook(QStringLiteral("mein logbuch.sqlite"));
    } else if (way.startsWith(QLatin1String("folder"))) {
        location = path(QStringLiteral("Steigheft Daten"));
        QVERIFY(QDir().mkpath(location));
        // The Paradox folder is built from the tables of an SQLite logbook holding the Mönch row.
        ParadoxContents::write(location, SqliteTables::read(sqliteLogbook(QStringLiteral("quelle.sqlite"))));
        if (way.endsWith(QLatin1String("set aside")))
            QVERIFY(ParadoxFixture::writeJournalOverChangedTables(location, {QStringLiteral("SSBI001001"), QStringLiteral("Mönch"), QStringLiteral("Nordwand")}));
    } else {
        // The demo location is not created beforehand. The check at the end finds it under the
        // XDG_DATA_HOME that init set.
        location = path(QStringLiteral("data/zackenwelt-import/demo-logbook.sqlite"));
    }

    answerFirstBox(QStringLiteral("Logbuch einrichten …"));
    int showings = 0;
    answerDialog([&](LogbookSetupDialog &dialog) {
        ++showings;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Logbuch einrichten"));
        if (way == QLatin1String("file"))
            chooseExisting(dialog, location, LogbookSetupDialog::PathKind::File);
        else if (way.startsWith(QLatin1String("folder")))
            chooseExisting(dialog, location, LogbookSetupDialog::PathKind::Folder);
        else
            chooseWay(dialog, "WayDemo");
        pressSetUp(dialog);
        // Any problem text is printed as the failure message.
        QVERIFY2(dialog.problem().isEmpty(), qPrintable(dialog.problem()));
    });

    ShownWindow window;
    const int exitCode = runProgram();

    // One showing means the set-up succeeded on the first try and the dialog was not offered
    // again.
    QCOMPARE(showings, 1);
    QCOMPARE(exitCode, 0);
    QCOMPARE(window.shown, 1);
    // An interrupted save set aside on the way is told once, after the set-up.
    if (way.endsWith(QLatin1String("set aside")))
        QCOMPARE(m_captions, (QStringList{"Zackenwelt Import", "Speichern unterbrochen"}));
    else
        QCOMPARE(m_captions, QStringList{"Zackenwelt Import"});
    QCOMPARE(m_firstBoxButtons, (QStringList{"Logbuch einrichten …", "Abbrechen"}));
    QVERIFY(m_firstBoxText.contains(QLatin1String("Der Alias HEFTBASIS fehlt in der Konfiguration ") + configPath()));
    QCOMPARE(window.logbookToolTip, location);
    QVERIFY2(window.logbookText.startsWith(QLatin1String("Logbuch: ")), qPrintable(window.logbookText));
    QVERIFY(QFileInfo::exists(location));
    // The alias file must match byte for byte what the logbook tool writes for the same location.
    QCOMPARE(contentsOf(configPath()), aliasAsTheToolWritesIt(location));
}

void TestSetupDialog::aWrongChoiceIsShownInTheDialogAndNothingIsWritten_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a file that is no logbook") << "text file" << "keine SQLite-Datenbank";
    QTest::newRow("a folder without wege.DB") << "empty folder" << "keine Tabelle wege.DB";
    QTest::newRow("no file chosen yet") << "nothing" << "Bitte zuerst";
    QTest::newRow("a server without a database name") << "server" << "Bitte Server, Port, Datenbank und Benutzer angeben";
}

void TestSetupDialog::aWrongChoiceIsShownInTheDialogAndNothingIsWritten()
{
    QFETCH(QString, way);
    QFETCH(QString, expected);

    // Has the .sqlite suffix but text contents.
    const QString textFile = path(QStringLiteral("notizen.sqlite"));
    QVERIFY(writeFile(textFile, "Mönch, Talweg, III\n"));
    const QString folder = path(QStringLiteral("leer"));
    QVERIFY(QDir().mkpath(folder));
    // The folder holds a gipfel.db but no wege.DB.
    QVERIFY(writeFile(folder + QStringLiteral("/gipfel.db"), "kein Paradox"));

    answerFirstBox(QStringLiteral("Logbuch einrichten …"));
    QString problem;
    bool stillOpen = false;
    answerDialog([&](LogbookSetupDialog &dialog) {
        if (way == QLatin1String("text file"))
            chooseExisting(dialog, textFile, LogbookSetupDialog::PathKind::File);
        else if (way == QLatin1String("empty folder"))
            chooseExisting(dialog, folder, LogbookSetupDialog::PathKind::Folder);
        else if (way == QLatin1String("server"))
        {
            // dbname stays empty, which triggers the expected message.
            EngineConfig::Alias server;
            server.host = QStringLiteral("db.example.org");
            server.port = QStringLiteral("5432");
            server.user = QStringLiteral("anna");
            fillServer(dialog, server, QStringLiteral("geheim"));
        }
        pressSetUp(dialog);
        problem = dialog.problem();
        // Read before Cancel is pressed: a rejected choice must leave the dialog open.
        stillOpen = dialog.isVisible();
        QTest::mouseClick(inDialog<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });

    ShownWindow window;
    const int exitCode = runProgram();

    QVERIFY2(problem.contains(expected), qPrintable(problem));
    QVERIFY(stillOpen);
    QCOMPARE(exitCode, 1);
    QCOMPARE(window.shown, 0);
    // The second box is the note that follows the cancel, the same as when the dialog is declined.
    QCOMPARE(m_captions, (QStringList{"Zackenwelt Import", "Zackenwelt Import"}));
    QVERIFY(!QFileInfo::exists(configPath()));
    // A failed choice must not create the data directory either.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("data"))));
    QCOMPARE(contentsOf(textFile), QByteArray("Mönch, Talweg, III\n"));
}

void TestSetupDialog::cancelEndsTheRunAsWithoutTheDialog_data()
{
    QTest::addColumn<bool>("openDialog");
    QTest::newRow("Abbrechen in the box") << false;
    QTest::newRow("Abbrechen in the dialog") << true;
}

void TestSetupDialog::cancelEndsTheRunAsWithoutTheDialog()
{
    QFETCH(bool, openDialog);

    // The row decides whether the box is declined directly or the dialog is opened and left with
    // Escape.
    answerFirstBox(openDialog ? QStringLiteral("Logbuch einrichten …") : QStringLiteral("Abbrechen"));
    int showings = 0;
    answerDialog([&](LogbookSetupDialog &dialog) {
        ++showings;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    ShownWindow window;
    QCOMPARE(runProgram(), 1);
    QCOMPARE(showings, openDialog ? 1 : 0);
    QCOMPARE(window.shown, 0);
    // Declined on purpose: no error box, and the user learns that the next start asks again.
    QCOMPARE(m_captions, (QStringList{"Zackenwelt Import", "Zackenwelt Import"}));
    QCOMPARE(m_lastBoxIcon, QMessageBox::Information);
    QVERIFY2(m_lastBoxText.contains(QStringLiteral("Beim nächsten Start bietet das Programm die Einrichtung wieder an.")),
             qPrintable(m_lastBoxText));
    QVERIFY(!QFileInfo::exists(configPath()));
}

void TestSetupDialog::aServerLogbookKeepsItsPasswordInThePasswordFileOnly()
{
    ZW_REQUIRE_TEST_SERVER();
    ScratchDatabase logbook;
    logbook.createEmpty();
    // The real password is read while PGPASSFILE still points at the test server's file, before
    // the guard below redirects it.
    const QString password = testServerPassword(qEnvironmentVariable("PGPASSFILE"));
    QVERIFY(!password.isEmpty());
    const EngineConfig::Alias server = logbook.alias();

    // From here on libpq reads the user's own password file, with an old password for the server.
    const QString passFile = path(QStringLiteral("home/.pgpass"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
    // The escaped colon in this foreign line must survive unchanged.
    const QByteArray otherLine = "anderer.example.org:5432:*:bernd:sein\\:geheimnis\n";
    // A stale password for the same host, port and user.
    const QByteArray before = otherLine + QStringLiteral("%1:%2:*:%3:veraltet\n").arg(server.host, server.port, server.user).toUtf8();
    QVERIFY(writeFile(passFile, before));
    // The guard lasts until the function returns, so both runProgram and the later tool run see
    // the new file.
    EnvironmentGuard passFileGuard("PGPASSFILE", passFile);

    answerFirstBox(QStringLiteral("Logbuch einrichten …"));
    QString refused;
    QByteArray afterRefusal;
    bool aliasAfterRefusal = true;
    answerDialog([&](LogbookSetupDialog &dialog) {
        // A wrong password is tried first, so the refusal path runs before the success path in the
        // same dialog.
        fillServer(dialog, server, QStringLiteral("falsch"));
        pressSetUp(dialog);
        refused = dialog.problem();
        afterRefusal = contentsOf(passFile);
        aliasAfterRefusal = QFileInfo::exists(configPath());
        // The user corrects the password and tries again.
        inDialog<QLineEdit>(dialog, "ServerPassword")->setText(password);
        pressSetUp(dialog);
        QVERIFY2(dialog.problem().isEmpty(), qPrintable(dialog.problem()));
    });

    ShownWindow window;
    QCOMPARE(runProgram(), 0);

    QVERIFY2(refused.contains(QLatin1String("abgelehnt")) && refused.contains(QLatin1String("Passwort")), qPrintable(refused));
    // The refusal message must not echo the typed password.
    QVERIFY(!refused.contains(QLatin1String("falsch")));
    QCOMPARE(afterRefusal, before);
    QVERIFY(!aliasAfterRefusal);

    QCOMPARE(window.shown, 1);
    QVERIFY2(window.logbookToolTip.contains(server.dbname), qPrintable(window.logbookToolTip));
    const QByteArray after = contentsOf(passFile);
    // The stale line is replaced by the new password and moved to the top, and the foreign line
    // follows unchanged.
    QCOMPARE(after, QStringLiteral("%1:%2:*:%3:%4\n").arg(server.host, server.port, server.user, password).toUtf8() + otherLine);
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(passFile).constData(), &status) == 0);
    // Masking with 07777 compares only the permission bits, special bits included.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));

    const QByteArray alias = contentsOf(configPath());
    QVERIFY(!alias.contains(password.toUtf8()));
    QVERIFY(!alias.contains("password"));
    // The expected alias is the tool's output for a URL of user, host, port and database, with no
    // password in it.
    QCOMPARE(alias, aliasAsTheToolWritesIt(QStringLiteral("postgresql://%1@%2:%3/%4").arg(server.user, server.host, server.port, server.dbname)));
}

ZW_UI_TEST_MAIN(TestSetupDialog)
#include "tst_setup_dialog.moc"
