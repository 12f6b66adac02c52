#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "paradox/ParadoxLogbook.h"
#include "paradox/SaveJournal.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int KilledExit = 77;

// The table header's update time differs between two runs of the same save.
QMap<QString, QByteArray> comparable(QMap<QString, QByteArray> files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().endsWith(QLatin1String(".DB"), Qt::CaseInsensitive))
            it.value().replace(TableHeader::UpdateTime, 4, QByteArray(4, '\0'));
    return files;
}

int runHelper(const QStringList &arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), arguments);
    if (!helper.waitForFinished(60000))
        return -1;
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -2;
}

QStringList saveArguments(const QString &operation, const QString &folder)
{
    const QString reg = ParadoxFixture::routeKey(4, 5);
    if (operation == QLatin1String("append"))
        return {operation, folder, ParadoxFixture::routeKey(4, 6), QString(6000, u'z')};
    return {operation, folder, reg};
}

} // namespace

class TestParadoxJournal : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesBeforeOrAfter_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("rolledForward");
        for (const char *operation : {"append", "insert"}) {
            QTest::addRow("%s, journal half written", operation) << operation << "journal-half-written" << false;
            QTest::addRow("%s, journal synced", operation) << operation << "journal-synced" << false;
            QTest::addRow("%s, first file changed", operation) << operation << "file-changed:1" << false;
            QTest::addRow("%s, second file changed", operation) << operation << "file-changed:2" << false;
            QTest::addRow("%s, all files synced", operation) << operation << "files-synced" << false;
            QTest::addRow("%s, journal removed", operation) << operation << "journal-removed" << true;
        }
        QTest::newRow("insert, third file changed") << "insert" << "file-changed:3" << false;
    }

    void killedSaveLeavesBeforeOrAfter()
    {
        QFETCH(QString, operation);
        QFETCH(QString, step);
        QFETCH(bool, rolledForward);
        TableWriter::Options options;
        options.blockKilobytes = 1; // full blocks: the insert splits one
        QTemporaryDir killed;
        QTemporaryDir finished;
        for (const QTemporaryDir *dir : {&killed, &finished})
            ParadoxContents::write(dir->path(), ParadoxFixture::logbook(6, 10, QString(900, u'a')), options);
        const auto before = comparable(ParadoxFixture::snapshot(killed.path()));
        QCOMPARE(runHelper(saveArguments(operation, finished.path())), 0);
        const auto after = comparable(ParadoxFixture::snapshot(finished.path()));
        QVERIFY(before != after);

        QCOMPARE(runHelper(saveArguments(operation, killed.path()) << step), KilledExit);
        openParadoxLogbook(killed.path()); // opening rolls an interrupted save back
        QVERIFY(!QFileInfo::exists(SaveJournal::journalPath(killed.path())));
        const auto state = comparable(ParadoxFixture::snapshot(killed.path()));
        QVERIFY2(state == (rolledForward ? after : before), rolledForward ? "not the state after the save" : "not the state before the save");
        ParadoxChecks::verifyKeyedTable(QDir(killed.path()).filePath(QStringLiteral("wege.DB")));
    }

    void lockOfAnotherProgramRefusesTheSave_data()
    {
        QTest::addColumn<QString>("lockedFile");
        QTest::newRow("table") << "wege.DB";
        QTest::newRow("primary index") << "wege.PX";
        QTest::newRow("memo file") << "wege.MB";
        QTest::newRow("engine lock file of the folder") << "PDOXUSRS.LCK";
    }

    void lockOfAnotherProgramRefusesTheSave()
    {
        QFETCH(QString, lockedFile);
        QTemporaryDir dir;
        ParadoxContents::write(dir.path(), ParadoxFixture::logbook(3, 3, QStringLiteral("alt")));
        const QString lockedPath = dir.filePath(lockedFile);
        if (!QFileInfo::exists(lockedPath))
            QVERIFY(QFile(lockedPath).open(QIODevice::WriteOnly));
        const auto before = ParadoxFixture::snapshot(dir.path());
        const QString reg = ParadoxFixture::routeKey(2, 2);

        QProcess other;
        other.start(QStringLiteral(ZW_PARADOX_SAVE_HELPER), {QStringLiteral("hold-lock"), lockedPath});
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));

        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
        QString failure;
        try {
            logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); });
        } catch (const EngineError &error) {
            failure = error.message();
        }
        QVERIFY2(failure.contains(QStringLiteral("anderen Programm")), qPrintable(failure));
        QCOMPARE(ParadoxFixture::snapshot(dir.path()), before);
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("alt"))); // reading goes on

        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); }));
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("altneu")));
    }
};

QTEST_GUILESS_MAIN(TestParadoxJournal)
#include "tst_paradox_journal.moc"
