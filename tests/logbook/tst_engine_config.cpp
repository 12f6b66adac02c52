/*
 * Tests how EngineConfig finds its alias file and reads and writes alias sections, and how
 * openLogbook turns an alias into an open logbook or into a message that names what is missing.
 * Before each test, init points LOGBOOK_ENGINE_CONFIG at aliases.ini inside a fresh temporary
 * directory, and cleanup puts the variable back, so configFilePath resolves into that directory
 * for every test. Tests either write the configuration text directly with writeFile or go through
 * registerAlias. They then check what lookup returns or the text that engineErrorOf catches.
 * LogbookFixture objects register their own file under the same alias, which the last two tests
 * rely on.
 */
#include "LogbookFixture.h"
#include "EngineErrors.h"

#include "logbook/EngineConfig.h"
#include "sqlite/LogbookSchema.h"
#include "stores/OpenLogbook.h"

#include <QtTest>

namespace {

// The alias every test works with; the lookups below show that section names are matched without
// regard to case, so "[heftBasis]" also answers to it.
const QString Heftbasis = QStringLiteral("HEFTBASIS");

// Replaces any earlier content. QVERIFY inside a void helper only returns from the helper, so a
// failed open records the failure while the calling test runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEngineConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configFileFromEnvironmentOrUserDirectory();
    void lookupReadsTheFileAfresh();
    void lookupIgnoresCommentsAndCase();
    void registerReplacesOnlyItsSection();
    void registerRefusesNamesThatBreakTheFile();
    void serverAliasReadsItsSettings();
    void serverAliasRefusesAPassword_data();
    void serverAliasRefusesAPassword();

    void openFailsNamingWhatIsMissing_data();
    void openFailsNamingWhatIsMissing();
    void openNeverCreatesAFile();
    void pathWithUriCharactersOpensThatFile();
    void switchedConfigurationOpensTheNewFile();
    void openLogbookKeepsItsFile();

private:
    // Made anew in each init and destroyed in cleanup, which removes every file a test wrote
    // there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept together with m_hadConfig so that cleanup can tell an unset variable from one set to an
    // empty value and restore exactly that state.
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

void TestEngineConfig::init()
{
    m_hadConfig = qEnvironmentVariableIsSet("LOGBOOK_ENGINE_CONFIG");
    m_oldConfig = qgetenv("LOGBOOK_ENGINE_CONFIG");
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test starts with no configuration file, only a path for one; the directory exists but
    // aliases.ini does not.
    qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(m_dir->filePath(QStringLiteral("aliases.ini"))));
}

void TestEngineConfig::cleanup()
{
    // Restores the variable before the directory goes away, so no later code resolves a path into
    // a removed directory.
    if (m_hadConfig)
        qputenv("LOGBOOK_ENGINE_CONFIG", m_oldConfig);
    else
        qunsetenv("LOGBOOK_ENGINE_CONFIG");
    m_dir.reset();
}

void TestEngineConfig::configFileFromEnvironmentOrUserDirectory()
{
    // The environment variable wins over any user directory.
    QCOMPARE(EngineConfig::configFilePath(), m_dir->filePath(QStringLiteral("aliases.ini")));

    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    // Without the variable, the path falls back to logbook-engine/aliases.ini under
    // XDG_CONFIG_HOME. The old value is put back before comparing, because a failing QCOMPARE
    // returns at once.
    qunsetenv("LOGBOOK_ENGINE_CONFIG");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    const QString fromUserDirectory = EngineConfig::configFilePath();
    qputenv("XDG_CONFIG_HOME", oldHome);
    QCOMPARE(fromUserDirectory, m_dir->filePath(QStringLiteral("logbook-engine/aliases.ini")));
}

void TestEngineConfig::lookupReadsTheFileAfresh()
{
    const QString config = EngineConfig::configFilePath();
    // "eins" and "zwei" have the same length, so the two files differ only in their bytes.
    writeFile(config, "[HEFTBASIS]\ndriver=sqlite\npath=/a/eins.sqlite\n");
    QCOMPARE(EngineConfig::lookup(Heftbasis).path, QStringLiteral("/a/eins.sqlite"));
    // Same size, same second: the second text must be read all the same.
    writeFile(config, "[HEFTBASIS]\ndriver=sqlite\npath=/a/zwei.sqlite\n");
    QCOMPARE(EngineConfig::lookup(Heftbasis).path, QStringLiteral("/a/zwei.sqlite"));
}

void TestEngineConfig::lookupIgnoresCommentsAndCase()
{
    // Lines starting with ';' or '#' are comments and blank lines are ignored. Keys match without
    // case, and values are trimmed at both ends but keep inner spaces and commas. The driver keeps
    // its written case, "SQLite".
    writeFile(EngineConfig::configFilePath(),
              "; Engine-Konfiguration\n"
              "[ANDERES]\npath=/x/anderes.sqlite\ndriver=sqlite\n\n"
              "# Kommentar\n"
              "[heftBasis]\n  Driver = SQLite \nPATH=/mit, Komma/log buch.sqlite\n");
    const EngineConfig::Alias alias = EngineConfig::lookup(Heftbasis);
    QCOMPARE(alias.driver, QStringLiteral("SQLite"));
    QCOMPARE(alias.path, QStringLiteral("/mit, Komma/log buch.sqlite"));
    // A section that comes before the one looked up still reads on its own.
    QCOMPARE(EngineConfig::lookup(QStringLiteral("ANDERES")).path, QStringLiteral("/x/anderes.sqlite"));
}

void TestEngineConfig::registerReplacesOnlyItsSection()
{
    const QString config = EngineConfig::configFilePath();
    // The hand-written comment, the other section and the extra key check that registering
    // rewrites the HEFTBASIS section as a whole: the extra key disappears while the rest of the
    // text stays as it was.
    writeFile(config, "; von Hand\n[ANDERES]\ndriver=sqlite\npath=/x/anderes.sqlite\n[HEFTBASIS]\ndriver=paradox\npath=C:/alt\nextra=1\n");
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), QStringLiteral("/neu/log.sqlite"));
    QCOMPARE(EngineConfig::lookup(Heftbasis).driver, QStringLiteral("sqlite"));
    QCOMPARE(EngineConfig::lookup(Heftbasis).path, QStringLiteral("/neu/log.sqlite"));
    QCOMPARE(EngineConfig::lookup(QStringLiteral("ANDERES")).path, QStringLiteral("/x/anderes.sqlite"));
    const QByteArray text = readFile(config);
    QVERIFY(text.startsWith("; von Hand\n"));
    // Exactly one section header: registering replaces the section and does not append a second
    // one.
    QCOMPARE(text.count("[HEFTBASIS]"), 1);
    QVERIFY(!text.contains("extra"));

    // A configuration in a directory that does not exist yet.
    qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(m_dir->filePath(QStringLiteral("neu/tief/aliases.ini"))));
    // registerAlias creates the missing parent directories "neu/tief" before writing.
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), QStringLiteral("/neu/log.sqlite"));
    QCOMPARE(EngineConfig::lookup(Heftbasis).path, QStringLiteral("/neu/log.sqlite"));
}

void TestEngineConfig::registerRefusesNamesThatBreakTheFile()
{
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), QStringLiteral("/a/log.sqlite"));
    const QByteArray before = readFile(EngineConfig::configFilePath());
    // A name or path holding a bracket or a newline would add a section of its own, and an empty
    // name has no section. Each call must fail with an EngineError, and the file must stay byte
    // for byte as before.
    QVERIFY(!engineErrorOf([] { EngineConfig::registerAlias(QStringLiteral("A]\n[HEFTBASIS"), QStringLiteral("sqlite"), QStringLiteral("/b")); }).isEmpty());
    QVERIFY(!engineErrorOf([] { EngineConfig::registerAlias(QStringLiteral("B"), QStringLiteral("sqlite"), QStringLiteral("/b\n[HEFTBASIS]\npath=/c")); }).isEmpty());
    QVERIFY(!engineErrorOf([] { EngineConfig::registerAlias(QString(), QStringLiteral("sqlite"), QStringLiteral("/b")); }).isEmpty());
    QCOMPARE(readFile(EngineConfig::configFilePath()), before);
}

void TestEngineConfig::serverAliasReadsItsSettings()
{
    writeFile(EngineConfig::configFilePath(),
              "[HEFTBASIS]\ndriver=PostgreSQL\nhost=db.example.org\nport=6543\ndbname=logbuch\nuser=anna\nsslmode=verify-full\n");
    const EngineConfig::Alias alias = EngineConfig::lookup(Heftbasis);
    QVERIFY(EngineConfig::isPostgres(alias));
    QCOMPARE(alias.host, QStringLiteral("db.example.org"));
    QCOMPARE(alias.port, QStringLiteral("6543"));
    QCOMPARE(alias.dbname, QStringLiteral("logbuch"));
    QCOMPARE(alias.user, QStringLiteral("anna"));
    QCOMPARE(alias.sslmode, QStringLiteral("verify-full"));

    // Written back, it reads the same; settings left to libpq stay out.
    EngineConfig::Alias local = alias;
    // Clearing host, port and sslmode before writing back checks that empty settings are left out
    // of the section and read back empty.
    local.host.clear();
    local.port.clear();
    local.sslmode.clear();
    EngineConfig::registerServerAlias(local);
    const EngineConfig::Alias reread = EngineConfig::lookup(Heftbasis);
    QCOMPARE(reread.dbname, QStringLiteral("logbuch"));
    QCOMPARE(reread.user, QStringLiteral("anna"));
    QVERIFY(reread.host.isEmpty() && reread.port.isEmpty() && reread.sslmode.isEmpty());

    // A server alias without dbname fails at lookup itself, not at opening, and the message names
    // the missing key.
    writeFile(EngineConfig::configFilePath(), "[HEFTBASIS]\ndriver=postgresql\nhost=db.example.org\n");
    const QString noDatabase = engineErrorOf([] { EngineConfig::lookup(Heftbasis); });
    QVERIFY2(noDatabase.contains(QStringLiteral("dbname")), qPrintable(noDatabase));
}

void TestEngineConfig::serverAliasRefusesAPassword_data()
{
    QTest::addColumn<QByteArray>("configText");
    // The two rows differ in the key's case and in whether it comes before the driver line, so the
    // check does not depend on either.
    QTest::newRow("password") << QByteArray("[HEFTBASIS]\ndriver=postgresql\ndbname=logbuch\npassword=Geheim123\n");
    QTest::newRow("PASSWORD before the driver") << QByteArray("[HEFTBASIS]\nPASSWORD = Geheim123\ndriver=postgresql\ndbname=logbuch\n");
}

void TestEngineConfig::serverAliasRefusesAPassword()
{
    QFETCH(QByteArray, configText);
    writeFile(EngineConfig::configFilePath(), configText);
    const QString message = engineErrorOf([] { EngineConfig::lookup(Heftbasis); });
    // The message must point to .pgpass and name the password, without ever echoing the value
    // itself.
    QVERIFY2(message.contains(QStringLiteral("Passwort")) && message.contains(QStringLiteral(".pgpass")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("Geheim123")), qPrintable(message));
}

void TestEngineConfig::openFailsNamingWhatIsMissing_data()
{
    QTest::addColumn<QString>("configText"); // %1: the temporary directory; empty: no configuration file
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expectedParts");

    // A valid sqlite alias pointing at the log.sqlite that each run creates in the temporary
    // directory.
    const QString logbook = QStringLiteral("[HEFTBASIS]\ndriver=sqlite\npath=%1/log.sqlite\n");
    // An empty configText means no configuration file is written at all, so the first row has no
    // aliases.ini.
    QTest::newRow("no configuration file") << "" << "wege" << QStringList{"HEFTBASIS", "aliases.ini", "nicht definiert"};
    QTest::newRow("alias not defined") << "[ANDERES]\ndriver=sqlite\npath=%1/log.sqlite\n" << "wege"
                                       << QStringList{"Alias HEFTBASIS ist nicht definiert", "aliases.ini"};
    QTest::newRow("no driver") << "[HEFTBASIS]\npath=%1/log.sqlite\n" << "wege" << QStringList{"HEFTBASIS", "Treiber"};
    QTest::newRow("other driver") << "[HEFTBASIS]\ndriver=dbase\npath=%1/log.sqlite\n" << "wege"
                                  << QStringList{"HEFTBASIS", "dbase"};
    QTest::newRow("no path") << "[HEFTBASIS]\ndriver=sqlite\n" << "wege" << QStringList{"HEFTBASIS", "Pfad"};
    QTest::newRow("relative path") << "[HEFTBASIS]\ndriver=sqlite\npath=log.sqlite\n" << "wege"
                                   << QStringList{"HEFTBASIS", "log.sqlite"};
    QTest::newRow("file does not exist") << "[HEFTBASIS]\ndriver=sqlite\npath=%1/fehlt.sqlite\n" << "wege"
                                         << QStringList{"Logbuch-Datei", "fehlt.sqlite", "existiert nicht"};
    // The path names the temporary directory itself, which exists but is not a file.
    QTest::newRow("path is a directory") << "[HEFTBASIS]\ndriver=sqlite\npath=%1\n" << "wege"
                                         << QStringList{"Logbuch-Datei", "existiert nicht"};
    // The marker "ohne wege" makes the test function drop the wege table before opening.
    QTest::newRow("table missing") << logbook << "ohne wege" << QStringList{"wege", "log.sqlite"};
    // text.sqlite holds plain text, so the failure comes from SQLite reading a file that is not a
    // database.
    QTest::newRow("not a logbook") << "[HEFTBASIS]\ndriver=sqlite\npath=%1/text.sqlite\n" << "wege"
                                   << QStringList{"not a database"};
}

void TestEngineConfig::openFailsNamingWhatIsMissing()
{
    QFETCH(QString, configText);
    QFETCH(QString, table);
    QFETCH(QStringList, expectedParts);

    // Every row gets both files, whether or not its alias points at them.
    LogbookSchema::createEmpty(m_dir->filePath(QStringLiteral("log.sqlite")));
    writeFile(m_dir->filePath(QStringLiteral("text.sqlite")), QByteArray("Dies ist kein Logbuch, sondern nur Text.\n").repeated(40));
    if (!configText.isEmpty())
        writeFile(EngineConfig::configFilePath(), QString(configText).replace(QStringLiteral("%1"), m_dir->path()).toUtf8());

    if (table == QLatin1String("ohne wege")) {
        LogbookFixture::execOn(m_dir->filePath(QStringLiteral("log.sqlite")), QStringLiteral("DROP TABLE wege"));
    }

    // Opening the logbook and reading from the routes, as the program's start does.
    const QString message = engineErrorOf([&] { openLogbook(Heftbasis)->storedComments(QString()); });
    for (const QString &part : expectedParts)
        QVERIFY2(message.contains(part), qPrintable(message));
}

void TestEngineConfig::openNeverCreatesAFile()
{
    const QString missing = m_dir->filePath(QStringLiteral("fehlt.sqlite"));
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), missing);
    // Opening a path with no file behind it must fail, and the check that follows shows the file
    // was not created in the process.
    QVERIFY(!engineErrorOf([&] { openLogbook(Heftbasis); }).isEmpty());
    QVERIFY(!QFileInfo::exists(missing));

    // Nor does it add a table to a file that lacks one.
    const QString logbook = m_dir->filePath(QStringLiteral("log.sqlite"));
    LogbookSchema::createEmpty(logbook);
    // The file keeps gipfel and wege; asking for grades must fail, and afterwards the file holds
    // those two tables only, so no grade table was created.
    LogbookFixture::execOn(logbook, QStringLiteral("DROP TABLE grade"));
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), logbook);
    QVERIFY(!engineErrorOf([&] { openLogbook(Heftbasis)->grades(); }).isEmpty());
    QCOMPARE(LogbookFixture::tablesOf(logbook), (QStringList{"gipfel", "wege"}));
}

void TestEngineConfig::pathWithUriCharactersOpensThatFile()
{
    // The file is opened as an SQLite URI: characters with a meaning there must stay literal.
    const QString directory = m_dir->filePath(QStringLiteral("Logbuch #1 ?mode=ro %41 ä"));
    QVERIFY(QDir().mkpath(directory));
    const QString logbook = directory + QStringLiteral("/log.sqlite");
    // The demo logbook holds routes of summit SSBI001, which the checks inside the block rely on.
    LogbookSchema::createDemo(logbook);
    EngineConfig::registerAlias(Heftbasis, QStringLiteral("sqlite"), logbook);

    {
        std::unique_ptr<Logbook> opened = openLogbook(Heftbasis);
        QVERIFY(!opened->routesOfSummit(QStringLiteral("SSBI001")).isEmpty());
        QVERIFY(opened->appendComments(QStringLiteral("SSBI001002"), [](const QString &) { return QStringLiteral("x"); }));
        QCOMPARE(opened->storedComments(QStringLiteral("SSBI001002")), std::optional<QString>(QStringLiteral("x")));
    }
    // No other file was made beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Logbuch #1 ?mode=ro %41 ä", "aliases.ini"}));
    // Nothing was left beside log.sqlite once the logbook closed.
    QCOMPARE(QDir(directory).entryList(QDir::Files), QStringList{"log.sqlite"});
}

void TestEngineConfig::switchedConfigurationOpensTheNewFile()
{
    QStringList keys;
    // Each pass builds a fixture that registers its own file under HEFTBASIS, then opens by alias.
    // "SSST001001" can only come back if the second open reads the new configuration. key.left(7)
    // gives the summit key, e.g. "SSBI001001" to "SSBI001".
    for (const QString &key : {QStringLiteral("SSBI001001"), QStringLiteral("SSST001001")}) {
        LogbookFixture logbook;
        logbook.addRoute(key, QStringLiteral("Alter Weg"), key.left(7));
        keys.append(openLogbook(Heftbasis)->greatestRouteKey(key.left(7)).value_or(QString()));
    }
    QCOMPARE(keys, (QStringList{"SSBI001001", "SSST001001"}));
    // Every connection went with its logbook.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

// One run works on the logbook it opened: pointing the alias elsewhere meanwhile changes nothing
// for it, reading or writing.
void TestEngineConfig::openLogbookKeepsItsFile()
{
    LogbookFixture first;
    first.addSummit(QStringLiteral("Gans"), QStringLiteral("SSBI001"));
    first.addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    // Opened while the alias still points at the first fixture's file.
    std::unique_ptr<Logbook> opened = openLogbook(Heftbasis);

    LogbookFixture second; // registers another file under HEFTBASIS
    const QByteArray secondBefore = readFile(second.path());
    // Reads and writes after the switch, all through the logbook opened before it.
    QCOMPARE(opened->findSummit(QStringLiteral("Gans")), std::optional<QString>(QStringLiteral("SSBI001")));
    QCOMPARE(opened->greatestRouteKey(QStringLiteral("SSBI001")), std::optional<QString>(QStringLiteral("SSBI001001")));
    QVERIFY(opened->appendComments(QStringLiteral("SSBI001001"), [](const QString &) { return QStringLiteral("erste Datei"); }));
    NewRouteRecord route;
    route.reg = QStringLiteral("SSBI001002");
    route.name = QStringLiteral("Neu");
    route.summitKey = QStringLiteral("SSBI001");
    route.grade = QStringLiteral("III");
    opened->storeNewRoute(route);

    // The first file received the comment and the new route; the second fixture's file is byte for
    // byte unchanged.
    QCOMPARE(first.tipp(QStringLiteral("SSBI001001")), QStringLiteral("erste Datei"));
    QCOMPARE(first.routeKeys(), (QStringList{"SSBI001001", "SSBI001002"}));
    QCOMPARE(readFile(second.path()), secondBefore);
}

QTEST_GUILESS_MAIN(TestEngineConfig)
#include "tst_engine_config.moc"
