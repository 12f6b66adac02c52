/*
 * Tests how PgPassFile edits and writes libpq's password file, and how LogbookSetup::check judges
 * a chosen SQLite file, Paradox folder or server database. init gives every test function, and
 * every data row, a fresh temporary directory and records PGPASSFILE; cleanup deletes the
 * directory and puts the variable back, so tests that set it leak nothing. sqliteLogbook builds an
 * empty schema and then runs statements on it. paradoxLogbook builds such a file first and writes
 * its tables out as a Paradox folder. Refusal and acceptance tests compare hash snapshots of every
 * file before and after check to show that it writes nothing.
 */
#include "FileBytes.h"
#include "LogbookFixture.h"
#include "PostgresFixture.h"

#include "stores/LogbookSetup.h"
#include "stores/LogbookStores.h"
#include "postgres/PgPassFile.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {


// Every file below the folder with its bytes, so that a check can be shown to have changed nothing.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Keys are full paths and values are SHA-1 hashes of the contents. Hidden files and subfolders
    // are included, but only files count, so a newly made empty folder would not change the map.
    QMap<QString, QByteArray> files;
    QDirIterator each(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        const QString file = each.next();
        files.insert(file, QCryptographicHash::hash(contentsOf(file), QCryptographicHash::Sha1));
    }
    return files;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits. A failed stat gives 0,
// so a missing file never equals 0600.
mode_t modeOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

// Setting up a logbook: libpq's password file, the read-only check of a choice before its alias is
// written, and the alias in the form the logbook tool writes.
class TestLogbookSetup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordLineReplacesOnlyTheSameServerAndUser_data();
    void passwordLineReplacesOnlyTheSameServerAndUser();
    void passwordFieldsAreEscapedAsLibpqReadsThem();
    void passwordFileIsWrittenForItsOwnerOnly();

    void checkRefusesWhatIsNoLogbook_data();
    void checkRefusesWhatIsNoLogbook();
    void checkAcceptsLogbooksAndChangesNothing();
    void checkLogsInToTheServer();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString sqliteLogbook(const QString &name, const QStringList &statements = {}) const;
    QString paradoxLogbook(const QString &name, const QStringList &statements = {}) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldPassFile;
    bool m_hadPassFile = false;
};

// Both whether the variable was set and its value are kept, because restoring an empty value and
// restoring an unset variable differ.
void TestLogbookSetup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_hadPassFile = qEnvironmentVariableIsSet("PGPASSFILE");
    m_oldPassFile = qgetenv("PGPASSFILE");
}

void TestLogbookSetup::cleanup()
{
    // The directory goes first, so a password file written under it is deleted before the variable
    // stops pointing at it.
    m_dir.reset();
    if (m_hadPassFile)
        qputenv("PGPASSFILE", m_oldPassFile);
    else
        qunsetenv("PGPASSFILE");
}

// The statements run in order on the freshly created file, one at a time, through the fixture's
// helper.
QString TestLogbookSetup::sqliteLogbook(const QString &name, const QStringList &statements) const
{
    const QString file = path(name);
    LogbookSchema::createEmpty(file);
    for (const QString &statement : statements)
        LogbookFixture::execOn(file, statement);
    return file;
}

// The intermediate SQLite file, name plus ".sqlite", stays beside the folder in the same temporary
// directory. It is therefore part of every snapshot of m_dir.
QString TestLogbookSetup::paradoxLogbook(const QString &name, const QStringList &statements) const
{
    const QString folder = path(name);
    QDir().mkpath(folder);
    ParadoxContents::write(folder, SqliteTables::read(sqliteLogbook(name + QStringLiteral(".sqlite"), statements)));
    return folder;
}

// Each row gives an existing file text and the expected result of storing a password for one host,
// port and user. That entry is always written with "*" as the database and put first. Lines for
// the same host, port and user are dropped whatever their database field, and every other line
// keeps its place.
void TestLogbookSetup::passwordLineReplacesOnlyTheSameServerAndUser_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    const QString ours = QStringLiteral("db.example.org:5432:*:anna:neu\n");
    QTest::newRow("empty file") << QString() << ours;
    QTest::newRow("the same server and user, any database, replaced")
        << QStringLiteral("db.example.org:5432:logbuch:anna:alt\ndb.example.org:5432:*:anna:alt2\n") << ours;
    QTest::newRow("other users, ports, hosts and wildcard lines kept, comments too")
        << QStringLiteral("# meine Server\ndb.example.org:5432:*:bernd:b\ndb.example.org:5433:*:anna:p\n"
                          "other.org:5432:*:anna:o\n*:*:*:anna:w\n")
        << ours + QStringLiteral("# meine Server\ndb.example.org:5432:*:bernd:b\ndb.example.org:5433:*:anna:p\n"
                                 "other.org:5432:*:anna:o\n*:*:*:anna:w\n");
    // A last line without a newline gets one appended. A line with too few fields is kept as it
    // is.
    QTest::newRow("a line without end and a short line kept")
        << QStringLiteral("kaputt\nhost:1:db:anna:x") << ours + QStringLiteral("kaputt\nhost:1:db:anna:x\n");
    // The replaced line disappears together with its CR. The kept line retains its CR LF.
    QTest::newRow("CR LF line of our server replaced, others kept")
        << QStringLiteral("db.example.org:5432:*:anna:alt\r\nh:1:*:u:p\r\n") << ours + QStringLiteral("h:1:*:u:p\r\n");
    // "db\.example.org" unescapes to the plain host name, so it counts as the same server and is
    // replaced.
    QTest::newRow("escaped host of our server replaced")
        << QStringLiteral("db\\.example.org:5432:*:anna:alt\n") << ours;
}

void TestLogbookSetup::passwordLineReplacesOnlyTheSameServerAndUser()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(PgPassFile::withPassword(before, QStringLiteral("db.example.org"), QStringLiteral("5432"),
                                      QStringLiteral("anna"), QStringLiteral("neu")),
             after);
}

void TestLogbookSetup::passwordFieldsAreEscapedAsLibpqReadsThem()
{
    // Colons and backslashes in every written field are escaped with a backslash, so "p:w\d" is
    // stored as "p\:w\\d". The second input line, unescaped, splits into different fields, so it
    // is kept.
    const QString text = PgPassFile::withPassword(QStringLiteral("\\:\\:1:5432:*:a\\:b:old\n::1:5432:*:a\\:b:not-ours\n"), QStringLiteral("::1"),
                                                  QStringLiteral("5432"), QStringLiteral("a:b"), QStringLiteral("p:w\\d"));
    // Unescaped, "::1:..." is a line for another host: libpq reads it the same way.
    QCOMPARE(text, QStringLiteral("\\:\\:1:5432:*:a\\:b:p\\:w\\\\d\n::1:5432:*:a\\:b:not-ours\n"));
    // Written again: the line just written is found as ours and replaced, not kept beside.
    QCOMPARE(PgPassFile::withPassword(text, QStringLiteral("::1"), QStringLiteral("5432"), QStringLiteral("a:b"),
                                      QStringLiteral("x")),
             QStringLiteral("\\:\\:1:5432:*:a\\:b:x\n::1:5432:*:a\\:b:not-ours\n"));
    // A newline in the password is refused, because it would break the line-based file.
    QVERIFY_THROWS_EXCEPTION(EngineError, PgPassFile::withPassword(QString(), QStringLiteral("h"), QStringLiteral("1"),
                                                                   QStringLiteral("u"), QStringLiteral("a\nb")));
}

// The path points into a sub folder that does not exist yet, and storing must still produce the
// file there. It must have mode 0600 both when created and when rewritten over a file that others
// could read.
void TestLogbookSetup::passwordFileIsWrittenForItsOwnerOnly()
{
    const QString file = path(QStringLiteral("sub/pgpass"));
    qputenv("PGPASSFILE", QFile::encodeName(file));
    QCOMPARE(PgPassFile::path(), file);

    PgPassFile::storePassword(QStringLiteral("h"), QStringLiteral("5432"), QStringLiteral("anna"), QStringLiteral("eins"));
    QCOMPARE(contentsOf(file), QByteArray("h:5432:*:anna:eins\n"));
    QCOMPARE(modeOf(file), mode_t(0600));

    // A file others could read is made private when it is written.
    QVERIFY(writeFile(file, "anderer:1:*:bernd:zwei\nh:5432:*:anna:eins\n"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    PgPassFile::storePassword(QStringLiteral("h"), QStringLiteral("5432"), QStringLiteral("anna"), QStringLiteral("drei"));
    QCOMPARE(contentsOf(file), QByteArray("h:5432:*:anna:drei\nanderer:1:*:bernd:zwei\n"));
    QCOMPARE(modeOf(file), mode_t(0600));

    // Without PGPASSFILE, the path falls back to .pgpass in the home directory.
    qunsetenv("PGPASSFILE");
    QCOMPARE(PgPassFile::path(), QDir::homePath() + QStringLiteral("/.pgpass"));
}

// kind picks the driver. setup is a keyword or SQL statements joined by "; ". expected is a phrase
// the German error message must contain.
void TestLogbookSetup::checkRefusesWhatIsNoLogbook_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a text file") << "sqlite" << "text" << "keine SQLite-Datenbank";
    QTest::newRow("a missing file") << "sqlite" << "missing" << "gibt es nicht";
    QTest::newRow("an SQLite file without wege") << "sqlite" << "DROP TABLE wege" << "die Tabelle wege fehlt";
    QTest::newRow("an SQLite file without grade") << "sqlite" << "DROP TABLE grade" << "die Tabelle grade fehlt";
    QTest::newRow("wege without Tipp") << "sqlite" << "ALTER TABLE wege DROP COLUMN Tipp"
                                       << "in der Tabelle wege fehlen die Felder Tipp";
    QTest::newRow("a folder without wege.DB") << "paradox" << "remove wege" << "keine Tabelle wege.DB";
    QTest::newRow("a missing folder") << "paradox" << "missing" << "gibt es nicht";
    QTest::newRow("a damaged wege.DB") << "paradox" << "damage wege" << "unbeschädigten";
    // The index goes first, because SQLite refuses to drop a column that an index uses.
    QTest::newRow("gipfel without REG_RG")
        << "paradox" << "DROP INDEX gipfel_REG_RG; ALTER TABLE gipfel DROP COLUMN REG_RG" << "in der Tabelle gipfel fehlen die Felder REG_RG";
}

void TestLogbookSetup::checkRefusesWhatIsNoLogbook()
{
    QFETCH(QString, kind);
    QFETCH(QString, setup);
    QFETCH(QString, expected);

    // A setup starting with DROP or ALTER is treated as SQL to run on the built logbook. Any other
    // value is one of the keywords handled below.
    const bool statement = setup.startsWith(QLatin1String("DROP")) || setup.startsWith(QLatin1String("ALTER"));
    EngineConfig::Alias choice;
    choice.name = QStringLiteral("HEFTBASIS");
    if (kind == QLatin1String("sqlite")) {
        choice.driver = QStringLiteral("sqlite");
        choice.path = path(QStringLiteral("logbuch.sqlite"));
        // "missing" makes nothing at all, so check meets a path that does not exist.
        if (setup == QLatin1String("text"))
            QVERIFY(writeFile(choice.path, "Gipfelbuch\nMönch: Talweg\n"));
        else if (statement)
            sqliteLogbook(QStringLiteral("logbuch.sqlite"), setup.split(QStringLiteral("; ")));
    } else {
        choice.driver = QStringLiteral("paradox");
        choice.path = path(QStringLiteral("paradox"));
        if (setup != QLatin1String("missing"))
            paradoxLogbook(QStringLiteral("paradox"), statement ? setup.split(QStringLiteral("; ")) : QStringList{});
        if (setup == QLatin1String("remove wege")) {
            // Every wege.* file is removed, not just wege.DB.
            for (const QString &name : QDir(choice.path).entryList({QStringLiteral("wege.*")}, QDir::Files))
                QVERIFY(QFile::remove(QDir(choice.path).filePath(name)));
        } else if (setup == QLatin1String("damage wege")) {
            // wege.DB keeps its name but is overwritten with 40 filler bytes.
            QVERIFY(writeFile(QDir(choice.path).filePath(QStringLiteral("wege.DB")), QByteArray(40, '\x7f')));
        }
    }
    // The snapshot is taken after setup, so it only catches what check itself changes.
    const QMap<QString, QByteArray> before = snapshot(m_dir->path());

    try {
        LogbookSetup::check(choice);
        QFAIL("the check passed");
    } catch (const EngineError &error) {
        QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
        // Every refusal must also ask the user to act, which is marked by "Bitte".
        QVERIFY2(error.message().contains(QLatin1String("Bitte")), qPrintable(error.message()));
    }
    QCOMPARE(snapshot(m_dir->path()), before);
}

// A valid SQLite file and a valid Paradox folder, both built by the helpers, must pass. Neither
// the whole directory nor the Paradox folder may change.
void TestLogbookSetup::checkAcceptsLogbooksAndChangesNothing()
{
    const QString file = sqliteLogbook(QStringLiteral("logbuch.sqlite"));
    const QString folder = paradoxLogbook(QStringLiteral("paradox"));
    const QMap<QString, QByteArray> files = snapshot(m_dir->path());
    const QMap<QString, QByteArray> tables = snapshot(folder);

    LogbookSetup::check(LogbookStores::aliasFor(QStringLiteral("HEFTBASIS"), file));
    LogbookSetup::check(LogbookStores::aliasFor(QStringLiteral("HEFTBASIS"), folder));
    QCOMPARE(snapshot(m_dir->path()), files);
    QCOMPARE(snapshot(folder), tables);
}

// This test needs a server and ZW_REQUIRE_TEST_SERVER guards it. A database with the logbook
// schema passes, and an empty one is refused.
void TestLogbookSetup::checkLogsInToTheServer()
{
    ZW_REQUIRE_TEST_SERVER();
    ScratchDatabase logbook;
    logbook.createEmpty();
    ScratchDatabase empty;

    LogbookSetup::check(logbook.alias());
    QVERIFY_THROWS_EXCEPTION(EngineError, LogbookSetup::check(empty.alias()));
    try {
        // With a wrong password, the message must say the login was refused and tell the user to
        // check the password, without repeating the password itself.
        LogbookSetup::check(logbook.alias(), QStringLiteral("falsches-passwort"));
        QFAIL("a wrong password was taken");
    } catch (const EngineError &error) {
        QVERIFY2(error.message().contains(QLatin1String("abgelehnt")), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(QLatin1String("falsches-passwort")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("Passwort prüfen")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestLogbookSetup)
#include "tst_logbook_setup.moc"
