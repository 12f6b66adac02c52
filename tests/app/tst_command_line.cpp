/*
 * Starts the built import program and logbook tool as child processes and checks their answers to
 * the version and help options and to bad arguments. The checks look at the exit code, standard
 * output and standard error. Program paths and the expected version come from compile definitions.
 * run() strips the display variables and forces the xcb platform. A program that needed the window
 * system before it answers would therefore fail or print warnings, and this test would catch that.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Runs both built programs with their options. The programs get a window system they cannot
// reach (xcb without a display), so a program that made its application object before reading
// the command line would abort instead of answering.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void refusesUnknownArguments_data();
    void refusesUnknownArguments();

private:
    // Exit code -1 covers a program that failed to start, hung past the timeout or crashed.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static Run run(const QString &program, const QStringList &arguments);
};

TestCommandLine::Run TestCommandLine::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing both display variables while forcing xcb leaves the platform plugin nothing to
    // connect to.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that never starts or runs past 60 seconds is killed, and the default Run with exit
    // code -1 is returned, so the check on the exit code fails with -1.
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        process.kill();
        return {};
    }
    Run result;
    // A crash counts as -1 even though QProcess still reports some exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expectedStart");

    const QString import = QStringLiteral(ZW_IMPORT_PROGRAM);
    const QString tool = QStringLiteral(ZW_LOGBOOK_TOOL);
    // Literal concatenation with the version macro at compile time: the expected start covers the
    // name, a blank, the version and the line break, so the version must be the whole first line.
    const QString version = QStringLiteral(" " ZW_VERSION "\n");
    QTest::newRow("program --version") << import << "--version" << "zackenwelt-import" + version;
    QTest::newRow("program -V") << import << "-V" << "zackenwelt-import" + version;
    // Help output is checked only by its opening words; the test slot adds a check that help
    // mentions --version.
    QTest::newRow("program --help") << import << "--help" << "Aufruf: zackenwelt-import";
    QTest::newRow("program -h") << import << "-h" << "Aufruf: zackenwelt-import";
    QTest::newRow("tool --version") << tool << "--version" << "zackenwelt-logbook" + version;
    // The tool's usage starts with "Aufruf:" alone on its line, followed by an indented create
    // command line.
    QTest::newRow("tool --help") << tool << "--help" << "Aufruf:\n  zackenwelt-logbook create";
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expectedStart);

    const Run result = run(program, {option});
    QVERIFY2(result.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
    QVERIFY2(result.out.startsWith(expectedStart), qPrintable(result.out));
    // Stderr must stay empty, so even a Qt warning about the unreachable display fails the row.
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    if (option.startsWith(QLatin1String("-h")) || option == QLatin1String("--help"))
        QVERIFY(result.out.contains(QLatin1String("--version")));
}

void TestCommandLine::refusesUnknownArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    QTest::newRow("unknown option") << QStringList{"--verbose"} << "--verbose";
    QTest::newRow("a file, as a desktop might pass") << QStringList{"/tmp/seite.html"} << "/tmp/seite.html";
    // --version alone answers, so this row needs every argument checked before any option is acted
    // on.
    QTest::newRow("unknown option after a known one") << QStringList{"--version", "--bogus"} << "--bogus";
    // Two valid options are refused as well, with a message of their own rather than naming an
    // argument.
    QTest::newRow("two known options") << QStringList{"--help", "--version"} << "Nur eine Option";
}

void TestCommandLine::refusesUnknownArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    const Run result = run(QStringLiteral(ZW_IMPORT_PROGRAM), arguments);
    // Exit code 2 for a usage error, nothing on stdout, and stderr names the offending argument
    // and repeats the usage line.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
    QVERIFY2(result.err.contains(named), qPrintable(result.err));
    QVERIFY2(result.err.contains(QLatin1String("Aufruf: zackenwelt-import")), qPrintable(result.err));
}

// A guiless main: the test process itself needs no display, only the programs it starts do.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
