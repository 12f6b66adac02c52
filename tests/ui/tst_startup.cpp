#include "LogbookFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the built program. Its message boxes print "caption: text" to stderr and return at once.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void failingStartEndsBeforeTheWindowIsShown_data();
    void failingStartEndsBeforeTheWindowIsShown();

private:
    static QStringList boxCaptions(const QString &stderrText);
};

QStringList TestStartup::boxCaptions(const QString &stderrText)
{
    QStringList captions;
    for (const QString &line : stderrText.split(u'\n')) {
        for (const QString &caption : {QStringLiteral("Zackenwelt Import"), QStringLiteral("Anwendungsfehler")}) {
            if (line.startsWith(caption + QLatin1String(": ")))
                captions << caption;
        }
    }
    return captions;
}

void TestStartup::failingStartEndsBeforeTheWindowIsShown_data()
{
    QTest::addColumn<bool>("aliasDefined");
    QTest::addColumn<QStringList>("expectedBoxes");
    // Without the alias the routes table fails first (reported, the window is still built), then
    // the grade table, which ends the program.
    QTest::newRow("no alias HEFTBASIS") << false << QStringList{"Zackenwelt Import", "Anwendungsfehler"};
    QTest::newRow("logbook without grade table") << true << QStringList{"Anwendungsfehler"};
}

void TestStartup::failingStartEndsBeforeTheWindowIsShown()
{
    QFETCH(bool, aliasDefined);
    QFETCH(QStringList, expectedBoxes);

    QTemporaryDir otherConfig;
    std::unique_ptr<LogbookFixture> logbook;
    QString configPath = otherConfig.filePath(QStringLiteral("aliases.ini"));
    if (aliasDefined) {
        logbook = std::make_unique<LogbookFixture>();
        logbook->exec(QStringLiteral("DROP TABLE grade"));
        configPath = logbook->configPath();
    } else {
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[ANDERE]\ndriver=sqlite\npath=/nowhere/logbook.sqlite\n");
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOGBOOK_ENGINE_CONFIG"), configPath);
    environment.insert(QStringLiteral("ZACKENWELT_TEST_AUTO_ANSWER"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZW_IMPORT_PROGRAM), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // A program that showed its window would run on until closed.
    const bool ended = program.waitForFinished(120000);
    if (!ended)
        program.kill();
    QVERIFY2(ended, "the program went on running: its window was shown");

    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(boxCaptions(errors), expectedBoxes);
    if (!aliasDefined)
        QVERIFY2(errors.contains(QLatin1String("HEFTBASIS")), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
