/*
 * Checks the first-start hint that firstStartHint builds. Lines indented by four spaces are taken
 * as shell commands, everything else as prose. One case compares the text and the commands for
 * fixed paths. The data-driven case places the demo logbook under folders with blanks, quotes,
 * shell characters or umlauts. It runs the demo commands through /bin/sh with the built tool first
 * on PATH and LOGBOOK_ENGINE_CONFIG pointing into a temporary directory, then asks the tool
 * whether the alias now exists.
 */
#include "app/FirstStartHint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The hint is only worth its words if its commands work when copied into a terminal: each case
// runs them through the shell with the built tool and checks that the alias then names a logbook.
class TestFirstStartHint : public QObject
{
    Q_OBJECT

private slots:
    void namesTheMissingAliasAndItsFile();
    void demoCommandsRegisterALogbook_data();
    void demoCommandsRegisterALogbook();

private:
    static QStringList commandLines(const QString &hint);
    static int runShell(const QString &command, const QString &configPath, QString *errors = nullptr);
};

// Any line beginning with four spaces is a command, with its indentation trimmed away; the hint's
// layout must keep to this for the checks below to find its commands.
QStringList TestFirstStartHint::commandLines(const QString &hint)
{
    QStringList commands;
    for (const QString &line : hint.split(u'\n')) {
        if (line.startsWith(QLatin1String("    ")))
            commands << line.trimmed();
    }
    return commands;
}

int TestFirstStartHint::runShell(const QString &command, const QString &configPath, QString *errors)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOGBOOK_ENGINE_CONFIG"), configPath);
    // The built tool's folder goes first on PATH so the bare program name in the hint runs that
    // build, not one installed elsewhere.
    const QString toolFolder = QFileInfo(QStringLiteral(ZW_LOGBOOK_TOOL)).absolutePath();
    environment.insert(QStringLiteral("PATH"), toolFolder + u':' + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // On a timeout, -1 is returned and errors is left untouched.
    if (!shell.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromLocal8Bit(shell.readAllStandardError());
    // A crashed shell counts as -1, like a timeout.
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

void TestFirstStartHint::namesTheMissingAliasAndItsFile()
{
    // The paths are only text here; nothing is run in this case.
    const QString hint = firstStartHint(QStringLiteral("HEFTBASIS"), QStringLiteral("/home/ich/.config/logbook-engine/aliases.ini"),
                                        QStringLiteral("/home/ich/.local/share/zackenwelt-import/demo-logbook.sqlite"));
    QVERIFY(hint.contains(QLatin1String("Alias HEFTBASIS fehlt in der Konfiguration /home/ich/.config/logbook-engine/aliases.ini")));
    QVERIFY(hint.contains(QLatin1String("LOGBOOK_ENGINE_CONFIG")));
    // Exactly four commands in this order: the register pattern with a placeholder path, then
    // mkdir, demo and register for the demo file.
    QCOMPARE(commandLines(hint),
             QStringList({"zackenwelt-logbook register HEFTBASIS /pfad/zum/logbuch.sqlite",
                          "mkdir -p /home/ich/.local/share/zackenwelt-import",
                          "zackenwelt-logbook demo /home/ich/.local/share/zackenwelt-import/demo-logbook.sqlite",
                          "zackenwelt-logbook register HEFTBASIS /home/ich/.local/share/zackenwelt-import/demo-logbook.sqlite"}));
}

void TestFirstStartHint::demoCommandsRegisterALogbook_data()
{
    QTest::addColumn<QString>("dataFolder");

    QTest::newRow("plain data folder") << "share";
    QTest::newRow("folder with blanks") << "Eigene Dateien/share";
    // An apostrophe ends a single-quoted shell word, so the hint must quote paths in some other
    // way for this row to pass.
    QTest::newRow("folder with an apostrophe") << "Peter's Daten";
    // If the hint left this path unquoted, $(touch x) would create a file named x in the working
    // directory, which the test checks for afterwards.
    QTest::newRow("folder with shell characters") << "a$(touch x);b `c` \"d\" *";
    // Non-ASCII folder names must survive the shell; the shell's stderr is decoded with the local
    // 8-bit encoding.
    QTest::newRow("folder with umlauts") << "Gipfelbücher";
}

void TestFirstStartHint::demoCommandsRegisterALogbook()
{
    QFETCH(QString, dataFolder);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The config's folder is not made by the test, so the hint's register command must cope with
    // it missing.
    const QString configPath = home.filePath(QStringLiteral("config/aliases.ini"));
    // The data folder does not exist yet; the hint's mkdir -p has to make it before demo can write
    // the file.
    const QString demoPath = home.filePath(dataFolder + QStringLiteral("/zackenwelt-import/demo-logbook.sqlite"));
    const QStringList commands = commandLines(firstStartHint(QStringLiteral("HEFTBASIS"), configPath, demoPath));
    QCOMPARE(commands.size(), 4);

    // The first command is the pattern for an existing logbook; the other three make the demo.
    for (const QString &command : commands.mid(1)) {
        QString errors;
        // cd into the temporary home first, so a stray touch x would land where the check below
        // looks.
        QVERIFY2(runShell(QStringLiteral("cd %1 && %2").arg(home.path(), command), configPath, &errors) == 0,
                 qPrintable(command + u'\n' + errors));
    }
    QVERIFY(QFile::exists(demoPath));
    QVERIFY2(!QFile::exists(home.filePath(QStringLiteral("x"))), "a path was run as a command");
    // The alias is checked by the tool itself, reading the same config file the hint's commands
    // wrote.
    QCOMPARE(runShell(QStringLiteral("zackenwelt-logbook has-alias HEFTBASIS"), configPath), 0);
}

QTEST_GUILESS_MAIN(TestFirstStartHint)
#include "tst_first_start_hint.moc"
