// What logbook/Logbook.h promises, held to every store: each test runs once per store (the global
// data rows sqlite, paradox and postgresql), on a logbook seeded with the same contents through
// the store's own writing of whole tables. The server rows are skipped where no server is
// configured (ZW_TEST_PG_REQUIRED makes that a failure).
//
// Paradox tables hold the text of their code page only, so cases that need other texts run on
// the other stores only.

#include "SampleRoute.h"
#include "EngineErrors.h"
#include "PostgresFixture.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/UndoDecisions.h"
#include "history/UndoSaves.h"
#include "logbook/Logbook.h"
#include "paradox/CodePage.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"
#include "postgres/PostgresLogbook.h"
#include "postgres/PostgresSchema.h"
#include "sqlite/LogbookSchema.h"
#include "sqlite/SqliteConnection.h"
#include "sqlite/SqliteLogbook.h"
#include "sqlite/SqliteTables.h"
#include "stores/LogbookStores.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// Registers StoreKind with Qt's type system so it can be a QTest data column.
Q_DECLARE_METATYPE(StoreKind)

namespace {

// A route row as the seed writes it; a null text stays null (blank) in the store.
struct SeedRoute
{
    QString reg;
    QString name;
    QString summitKey;
    // A default, null QVariant seeds no Tipp value at all, as opposed to an empty text.
    QVariant tipp = QVariant();
};

struct SeedSummit
{
    QString name;
    QString key;
    // Seed summits default to region SSBI; the rows in findSummit give other regions where they
    // are needed.
    QString region = QStringLiteral("SSBI");
};

// Builds from a UTF-16 literal, so umlauts and other non-ASCII characters reach the store exactly.
QString text(const char16_t *characters)
{
    return QString::fromUtf16(characters);
}

// Builds from UCS-4, so characters beyond the basic plane become surrogate pairs in the QString.
QString nonBmp(const char32_t *characters)
{
    return QString::fromUcs4(characters);
}

// The logbook's three tables with the fields and widths of the user's logbook.
LogbookContents contentsOf(const QList<SeedSummit> &summits, const QList<SeedRoute> &routes,
                           const QStringList &grades = LogbookSchema::saxonGrades())
{
    // Each field is listed by name, type letter and width. keyFields = 1 makes the first field,
    // REG, the key of wege.
    LogbookContents contents;
    contents.wege.name = QStringLiteral("wege");
    contents.wege.keyFields = 1;
    contents.wege.fields = {{QStringLiteral("REG"), 'A', 10},     {QStringLiteral("Weg"), 'A', 60},
                            {QStringLiteral("REG_RGGNr"), 'A', 7}, {QStringLiteral("GRD"), 'A', 10},
                            {QStringLiteral("GRDoU"), 'A', 10},    {QStringLiteral("GRDRP"), 'A', 10},
                            {QStringLiteral("GRDSprung"), 'A', 1}, {QStringLiteral("Tipp"), 'M', 40}};
    // Only REG, Weg, REG_RGGNr and Tipp are filled; the four grade columns stay null.
    for (const SeedRoute &route : routes)
        contents.wege.rows.append({route.reg, route.name, route.summitKey, QVariant(), QVariant(), QVariant(), QVariant(), route.tipp});
    contents.gipfel.name = QStringLiteral("gipfel");
    contents.gipfel.fields = {{QStringLiteral("Gipfel"), 'A', 60}, {QStringLiteral("REG_RGGNr"), 'A', 7},
                              {QStringLiteral("REG_RG"), 'A', 10}};
    for (const SeedSummit &summit : summits)
        contents.gipfel.rows.append({summit.name, summit.key, summit.region});
    contents.grade.name = QStringLiteral("grade");
    contents.grade.fields = {{QStringLiteral("GRD"), 'A', 10}};
    // A null grade string becomes a null QVariant, so a blank grade row can be seeded.
    for (const QString &grade : grades)
        contents.grade.rows.append({grade.isNull() ? QVariant() : QVariant(grade)});
    return contents;
}

// Removes the field and the value at the same index in every row, so the rows stay in line with
// the fields. An unknown field leaves the contents unchanged; the contents are taken by value and
// the caller's copy is untouched.
LogbookContents withoutField(LogbookContents contents, const QString &field)
{
    for (int i = 0; i < contents.wege.fields.size(); ++i) {
        if (contents.wege.fields[i].name == field) {
            contents.wege.fields.removeAt(i);
            for (QVariantList &row : contents.wege.rows)
                row.removeAt(i);
            break;
        }
    }
    return contents;
}

// One store under the contract: a fresh place for a logbook of that store.
class StoreUnderTest
{
public:
    // Throws when the temporary directory could not be made. Only the Postgres store gets a
    // ScratchDatabase, and the other members never touch m_server.
    explicit StoreUnderTest(StoreKind kind)
        : m_kind(kind)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("StoreUnderTest: no temporary directory");
        if (kind == StoreKind::Postgres)
            m_server = std::make_unique<ScratchDatabase>();
    }

    StoreKind kind() const { return m_kind; }

    // Paradox tables hold the text their code page (1252 here) can write.
    bool holds(const QString &text) const
    {
        bool ok = true;
        if (m_kind == StoreKind::Paradox)
            CodePage::encode(1252, text, &ok);
        return ok;
    }

    // What the store's messages name as the logbook's place.
    QString place() const
    {
        switch (m_kind) {
        case StoreKind::Sqlite:
            return file();
        case StoreKind::Paradox:
            return folder();
        case StoreKind::Postgres:
            return m_server->name();
        }
        return QString();
    }

    // Writes whole tables through the store's own writer, so the tests depend on no other store;
    // the Paradox folder is made first.
    void seed(const LogbookContents &contents)
    {
        switch (m_kind) {
        case StoreKind::Sqlite:
            SqliteTables::write(file(), contents);
            return;
        case StoreKind::Paradox:
            QDir().mkpath(folder());
            ParadoxContents::write(folder(), contents);
            return;
        case StoreKind::Postgres:
            PostgresSchema::create(m_server->alias(), contents);
            return;
        }
    }

    std::unique_ptr<Logbook> open() const
    {
        switch (m_kind) {
        case StoreKind::Sqlite:
            return std::make_unique<SqliteLogbook>(file());
        case StoreKind::Paradox:
            return openParadoxLogbook(folder());
        case StoreKind::Postgres:
            return std::make_unique<PostgresLogbook>(m_server->alias());
        }
        return nullptr;
    }

    // The routes as stored now, read through the store's own reading of whole tables.
    LogbookTable wege() const
    {
        switch (m_kind) {
        case StoreKind::Sqlite:
            return SqliteTables::read(file()).wege;
        case StoreKind::Paradox:
            return ParadoxContents::read(folder()).wege;
        case StoreKind::Postgres:
            return PostgresSchema::read(m_server->alias()).wege;
        }
        return {};
    }

    // The fields of the route with the key, by name; empty when there is none.
    QVariantMap route(const QString &reg) const
    {
        // Picks the first row whose first value equals reg exactly and maps every field name to
        // its value. QVariantList::value gives a null QVariant past a row's end.
        const LogbookTable table = wege();
        for (const QVariantList &row : table.rows) {
            if (row.value(0).toString() != reg)
                continue;
            QVariantMap fields;
            for (int i = 0; i < table.fields.size(); ++i)
                fields.insert(table.fields[i].name, row.value(i));
            return fields;
        }
        return {};
    }

    // A null Tipp, an empty Tipp and a missing route all give "", so this cannot tell them apart;
    // undoPutsAnEmptyTippBackAsItWas reads route() for that.
    QString tipp(const QString &reg) const { return route(reg).value(QStringLiteral("Tipp")).toString(); }

    QStringList routeKeys() const
    {
        QStringList keys;
        for (const QVariantList &row : wege().rows)
            keys.append(row.value(0).toString());
        // Sorted by QString comparison, in UTF-16 code units, so the order does not depend on the
        // store.
        keys.sort();
        return keys;
    }

    // For Paradox, removes every file in the folder whose base name equals the table's name
    // without regard to case, so the table and each file beside it with that name go together.
    void dropTable(const QString &table)
    {
        switch (m_kind) {
        case StoreKind::Sqlite:
            SqliteConnection(file()).exec(QStringLiteral("DROP TABLE %1").arg(table));
            return;
        case StoreKind::Paradox:
            for (const QString &name : QDir(folder()).entryList(QDir::Files))
                if (QFileInfo(name).completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
                    QFile::remove(QDir(folder()).filePath(name));
            return;
        case StoreKind::Postgres:
            m_server->exec(QStringLiteral("DROP TABLE %1").arg(table));
            return;
        }
    }

    // Opens a logbook of this store where there is none; whether anything appeared there since.
    void openWhereNothingIs() const
    {
        // Each branch opens at missingPlace and asks for grades, which must throw. For Postgres
        // the alias keeps the server settings and only dbname changes to a database that does not
        // exist.
        switch (m_kind) {
        case StoreKind::Sqlite:
            SqliteLogbook(missingPlace()).grades();
            return;
        case StoreKind::Paradox:
            openParadoxLogbook(missingPlace())->grades();
            return;
        case StoreKind::Postgres: {
            EngineConfig::Alias alias = m_server->alias();
            alias.dbname = missingPlace();
            PostgresLogbook(alias).grades();
            return;
        }
        }
    }
    bool somethingWhereNothingWas() const
    {
        // For Postgres, looks the name up in pg_database; for the others, checks whether a file or
        // folder now exists at the path.
        if (m_kind == StoreKind::Postgres)
            return !m_server->column(QStringLiteral("SELECT datname FROM pg_database WHERE datname = ?"), {missingPlace()}).isEmpty();
        return QFileInfo::exists(missingPlace());
    }
    QString missingPlace() const
    {
        // The scratch database's name with "_fehlt" appended; the file stores use a path "fehlt"
        // inside the temporary directory.
        if (m_kind == StoreKind::Postgres)
            return m_server->name() + QStringLiteral("_fehlt");
        return m_dir.filePath(QStringLiteral("fehlt"));
    }

    // An empty folder: no Paradox tables, and none made by opening it.
    QString emptyFolder() const
    {
        // Made on demand, so only the Paradox check in openingCreatesNothing has this folder.
        const QString path = m_dir.filePath(QStringLiteral("leer"));
        QDir().mkpath(path);
        return path;
    }

private:
    QString file() const { return m_dir.filePath(QStringLiteral("logbook.sqlite")); }
    QString folder() const { return m_dir.filePath(QStringLiteral("paradox")); }

    StoreKind m_kind;
    // m_server is declared after m_dir, so the scratch database is destroyed first.
    QTemporaryDir m_dir;
    std::unique_ptr<ScratchDatabase> m_server;
};

} // namespace

class TestLogbookContract : public QObject
{
    // The history's entry of an append of `appended` to the route, done on the logbook under test
    // (when `append`), with the comments it found before as the store passed them.
    SavedRoute appendedTo(const QString &reg, const QString &appended, bool append = true)
    {
        // Fills a history entry of kind CommentsAppended. With append set, it also appends through
        // the logbook under test and records in commentsBefore the text the store passed to the
        // callback. The entry is returned whether or not the append found the route.
        SavedRoute saved;
        saved.kind = SavedRoute::Kind::CommentsAppended;
        saved.savedAt = QDateTime::currentDateTimeUtc();
        saved.logbook = m_logbook->location();
        saved.reg = reg;
        saved.summitName = QStringLiteral("Falkenturm");
        saved.routeName = QStringLiteral("Weg");
        saved.appended = appended;
        if (append)
            m_logbook->appendComments(reg, [&](const QString &stored) {
                saved.commentsBefore = stored;
                return appended;
            });
        return saved;
    }

    Q_OBJECT

private slots:
    // Global data: every test function runs once per row, with the row's StoreKind fetched in
    // init.
    void initTestCase_data()
    {
        QTest::addColumn<StoreKind>("store");
        QTest::newRow("sqlite") << StoreKind::Sqlite;
        QTest::newRow("paradox") << StoreKind::Paradox;
        QTest::newRow("postgresql") << StoreKind::Postgres;
    }

    void init()
    {
        QFETCH_GLOBAL(StoreKind, store);
        // Checked before the store is built, so a skipped server row never creates a scratch
        // database.
        if (store == StoreKind::Postgres)
            ZW_REQUIRE_TEST_SERVER();
        m_store = std::make_unique<StoreUnderTest>(store);
    }

    void cleanup()
    {
        // The logbook goes before the store, so it is closed before its file, folder or database
        // is removed.
        m_logbook.reset();
        m_store.reset();
    }

    void findSummitComparesNamesWithoutCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key"); // empty: none
        QTest::addColumn<bool>("everyText");
        QTest::newRow("same spelling") << "Mooskegel" << "SSBI002" << false;
        QTest::newRow("other case") << "MOOSKEGEL" << "SSBI002" << false;
        QTest::newRow("umlauts are case pairs") << text(u"KLEINER BÄR") << "SSBI003" << false;
        // Zackenwächter (SSBI009) is seeded before ZACKENWÄCHTER (SSBI001), so a match on both
        // must return the first one stored, not the smaller key.
        QTest::newRow("first in stored order, not key order") << text(u"zackenwächter") << "SSBI009" << false;
        // 'ß' has no single-character upper-case partner, so "GROSSE" does not match "Große"; the
        // row would also lie outside the SS...-with-SSBI seed anyway only by region SSSR, which
        // does begin with SS.
        QTest::newRow("sharp s is not ss") << "GROSSE EULE" << "" << false;
        // U+212A, the Kelvin sign, folds to 'k', so it matches "Kegelturm".
        QTest::newRow("Kelvin sign folds to k") << text(u"\u212Aegelturm") << "SSBI012" << false;
        // The region "ssXX" begins with lower-case "ss", which does not count.
        QTest::newRow("region must begin with SS, with case") << "Kleine Wacht" << "" << false;
        QTest::newRow("region outside") << "Falkenwacht" << "" << false;
        QTest::newRow("part of a name is no match") << "Moos" << "" << false;
        QTest::newRow("percent is no wildcard") << "Moos%" << "" << false;
        QTest::newRow("underscore is no wildcard") << "Mooskege_" << "" << false;
        QTest::newRow("quote in a name") << "Bergsteiger's Nadel" << "SSBI010" << false;
        QTest::newRow("NUL in the name") << QStringLiteral("Moos\0kegel") << "" << false;
        // U+10428 is the lower-case partner of U+10400, so "\U00010428LPE" matches the seeded
        // "\U00010400lpe"; U+10429 in the next row has a different partner and matches nothing.
        QTest::newRow("case pair outside the basic plane") << nonBmp(U"\U00010428LPE") << "SSBI011" << true;
        QTest::newRow("other character outside the basic plane") << nonBmp(U"\U00010429LPE") << "" << true;
    }
    void findSummitComparesNamesWithoutCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, everyText);
        // Rows marked everyText are skipped where Paradox's code page cannot hold the name.
        if (everyText && !m_store->holds(name))
            QSKIP("The store cannot hold the name");
        QList<SeedSummit> summits = {
            {text(u"Zackenwächter"), "SSBI009"},
            {"Mooskegel", "SSBI002"},
            {text(u"Kleiner Bär"), "SSBI003"},
            {text(u"ZACKENWÄCHTER"), "SSBI001"},
            {text(u"Große Eule"), "SSSR002", "SSSR"},
            {"Falkenwacht", "BOEL001", "BOEL"},
            {"Kleine Wacht", "ssXX001", "ssXX"},
            {"Bergsteiger's Nadel", "SSBI010"},
            {"Kegelturm", "SSBI012"},
        };
        // The name outside the basic plane is seeded only where the store can hold it, so the
        // Paradox rows still run on the other summits.
        if (m_store->holds(nonBmp(U"\U00010400lpe")))
            summits.append({nonBmp(U"\U00010400lpe"), "SSBI011"});
        m_store->seed(contentsOf(summits, {}));
        m_logbook = m_store->open();
        // An empty key column means no match, which value_or turns into an empty string for the
        // comparison.
        QCOMPARE(m_logbook->findSummit(name).value_or(QString()), key);
    }

    void routesOfASummitComeInKeyOrder()
    {
        QList<SeedRoute> routes = {
            {"SSBI001003", "Dritter", "SSBI001"}, {"SSBI001001", "Erster", "SSBI001"}, {"SSBI002001", "Fremder", "SSBI002"},
            {"SSBI001Z01", "Zett", "SSBI001"},    {"SSBI001B01", "Be", "SSBI001"},     {"SSBI001002", "Zweiter", "SSBI001"},
        };
        // Digits (U+0030 to U+0039) sort before upper-case letters, so the numbered keys come
        // first, then B01 and Z01.
        QStringList expected = {"SSBI001001:Erster", "SSBI001002:Zweiter", "SSBI001003:Dritter", "SSBI001B01:Be", "SSBI001Z01:Zett"};
        // A linguistic collation would put a before B and Ä next to A; UTF-16 order would put
        // the character outside the basic plane before the full-width A.
        const QList<SeedRoute> others = {{"SSBI001a01", "klein", "SSBI001"},
                                         {text(u"SSBI001Ä01"), "Umlaut", "SSBI001"},
                                         {text(u"SSBI001\uFF211"), "breit", "SSBI001"},
                                         {nonBmp(U"SSBI001\U0001F6001"), "Lacher", "SSBI001"}};
        // The four keys sort after Z01 in code point order: 'a' U+0061, 'Ä' U+00C4, full-width 'A'
        // U+FF21, then U+1F600. In UTF-16, U+1F600 begins with the surrogate 0xD83D, which is
        // below 0xFF21. Each key is added only where the store holds it.
        for (const SeedRoute &route : others) {
            if (m_store->holds(route.reg)) {
                routes += route;
                expected += route.reg + u':' + route.name;
            }
        }
        m_store->seed(contentsOf({}, routes));
        m_logbook = m_store->open();
        QStringList seen;
        for (const RouteRow &route : m_logbook->routesOfSummit("SSBI001"))
            seen << route.reg + u':' + route.name;
        QCOMPARE(seen, expected);
        // The summit key is matched with case and without wildcards, and an empty key matches
        // nothing.
        QVERIFY(m_logbook->routesOfSummit("ssbi001").isEmpty());
        QVERIFY(m_logbook->routesOfSummit("SSBI00%").isEmpty());
        QVERIFY(m_logbook->routesOfSummit(QString()).isEmpty());
    }

    void routeKeysByExactNameInKeyOrder()
    {
        m_store->seed(contentsOf({}, {{"SSBI001003", "Alter Weg", "SSBI001"},
                                      {"SSBI001002", "alter weg", "SSBI001"},
                                      {"SSBI001001", "Alter Weg", "SSBI001"},
                                      {"SSBI002001", "Alter Weg", "SSBI002"}}));
        m_logbook = m_store->open();
        // An exact name with case, in key order: SSBI001002 "alter weg" is left out, and so is the
        // SSBI002 route of the same name.
        QCOMPARE(m_logbook->routeKeysNamed("SSBI001", "Alter Weg"), (QStringList{"SSBI001001", "SSBI001003"}));
        QCOMPARE(m_logbook->routeKeysNamed("SSBI001", "alter weg"), QStringList{"SSBI001002"});
        QVERIFY(m_logbook->routeKeysNamed("SSBI001", "Alter%").isEmpty());
        QVERIFY(m_logbook->routeKeysNamed("SSBI003", "Alter Weg").isEmpty());
    }

    // Every route key in code point order.
    void everyRouteKeyInKeyOrder()
    {
        m_store->seed(contentsOf({}, {{"SSBI001003", "Alter Weg", "SSBI001"},
                                      {"SSBI001010", "Kante", "SSBI001"},
                                      {"SSBI001002", "alter weg", "SSBI001"},
                                      {"ssbi002001", "Riss", "SSBI002"}}));
        m_logbook = m_store->open();
        // 's' (0x73) sorts after 'S' (0x53), so the lower-case key comes last.
        QCOMPARE(m_logbook->routeKeys(), (QStringList{"SSBI001002", "SSBI001003", "SSBI001010", "ssbi002001"}));
    }

    void greatestRouteKeyIsAPrefixWithCaseWithoutWildcards_data()
    {
        QTest::addColumn<QString>("summitKey");
        QTest::addColumn<QString>("greatest"); // empty: none
        QTest::addColumn<bool>("everyText");
        // Among SSBI001001, SSBI001002 and SSBI001010, the greatest is SSBI001010; SSBI002009 and
        // SSAI001999 have other prefixes.
        QTest::newRow("highest number of the summit") << "SSBI001" << "SSBI001010" << false;
        QTest::newRow("summit without routes") << "SSBI004" << "" << false;
        QTest::newRow("case differs") << "Ssbi001" << "" << false;
        QTest::newRow("percent stored in the key") << "SS%I001" << "SS%I001004" << false;
        QTest::newRow("percent is no wildcard") << "SSBI%" << "" << false;
        // As a LIKE wildcard, '_' would let "SS_I001" match SSBI001 and SSAI001 keys, and
        // "SSBI00_" would match SSBI001; with literal matching they find nothing.
        QTest::newRow("underscore is no wildcard") << "SS_I001" << "" << false;
        QTest::newRow("underscore at the end") << "SSBI00_" << "" << false;
        QTest::newRow("lower case keys are others") << "ssbi001" << "ssbi001900" << true;
        QTest::newRow("umlaut in the key") << text(u"SSBÄ001") << text(u"SSBÄ001007") << true;
        // The prefix "SSBI00" plus U+1F600 is eight UTF-16 units; only the key with that character
        // qualifies, and the one with U+1F601 is left out.
        QTest::newRow("character outside the basic plane")
            << nonBmp(U"SSBI00\U0001F600") << nonBmp(U"SSBI00\U0001F600001") << true;
    }
    void greatestRouteKeyIsAPrefixWithCaseWithoutWildcards()
    {
        QFETCH(QString, summitKey);
        QFETCH(QString, greatest);
        QFETCH(bool, everyText);
        if (everyText && !(m_store->holds(summitKey) && m_store->holds(greatest)))
            QSKIP("The store cannot hold the key");
        QStringList keys = {"SSBI001001", "SSBI001010", "SSBI001002", "SSBI002009", "SS%I001004", "SSAI001999"};
        // These keys are seeded only where the store can hold them, so the plain rows still run on
        // Paradox.
        for (const QString &key : {QStringLiteral("ssbi001900"), text(u"SSBÄ001007"), nonBmp(U"SSBI00\U0001F600001"), nonBmp(U"SSBI00\U0001F601009")})
            if (m_store->holds(key))
                keys += key;
        QList<SeedRoute> routes;
        for (const QString &key : keys)
            routes.append({key, "Weg", key.left(7)});
        m_store->seed(contentsOf({}, routes));
        m_logbook = m_store->open();
        QCOMPARE(m_logbook->greatestRouteKey(summitKey).value_or(QString()), greatest);
    }

    // Comments come whole, however long; a blank Tipp is the empty text; a key is matched with case.
    void storedCommentsWholeOrNone()
    {
        // 700000 'ä' between CRLF line ends; the text must come back unchanged, with nothing cut
        // and no line end altered.
        const QString longText = QStringLiteral("12.05.2004 18:30 Kletterfex\r\n") + QString(700000, u'ä') + "\r\n";
        const QString umlauts = text(u"01.01.2006 10:00 Anna\r\nÜber den Riß\r\n");
        m_store->seed(contentsOf({}, {{"SSBI001001", "Lang", "SSBI001", longText},
                                      {"SSBI001002", "Leer", "SSBI001"},
                                      {"SSBI001003", "Mit", "SSBI001", umlauts}}));
        m_logbook = m_store->open();
        QCOMPARE(m_logbook->storedComments("SSBI001001"), std::optional<QString>(longText));
        // A blank Tipp gives the empty text; only a missing route, or a key that matches only
        // without case, gives nullopt.
        QCOMPARE(m_logbook->storedComments("SSBI001002"), std::optional<QString>(QString()));
        QCOMPARE(m_logbook->storedComments("SSBI001003"), std::optional<QString>(umlauts));
        QCOMPARE(m_logbook->storedComments("ssbi001001"), std::nullopt);
        QCOMPARE(m_logbook->storedComments(QString()), std::nullopt);
    }

    void appendSeesTheStoredTextAndWritesOnlyThatRoute()
    {
        m_store->seed(contentsOf({}, {{"SSBI001001", "Alter Weg", "SSBI001", "alt\r\n"},
                                      {"SSBI001002", text(u"Südwand"), "SSBI001", "andere\r\n"},
                                      {"SSBI001003", "Leer", "SSBI001"}}));
        m_logbook = m_store->open();
        QString seen;
        // The callback gets the stored text and returns only the part to add; the store writes
        // stored plus added.
        QVERIFY(m_logbook->appendComments("SSBI001001", [&](const QString &stored) {
            seen = stored;
            return QStringLiteral("neu 'mit' \"Zeichen\"\r\n");
        }));
        QCOMPARE(seen, QString("alt\r\n"));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt\r\nneu 'mit' \"Zeichen\"\r\n"));
        QCOMPARE(m_store->tipp("SSBI001002"), QString("andere\r\n"));
        // A blank text grows from nothing.
        QVERIFY(m_logbook->appendComments("SSBI001003", [](const QString &) { return QStringLiteral("x"); }));
        QCOMPARE(m_store->tipp("SSBI001003"), QString("x"));
        // Nothing to append leaves the route as it was.
        QVERIFY(m_logbook->appendComments("SSBI001001", [](const QString &) { return QString(); }));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt\r\nneu 'mit' \"Zeichen\"\r\n"));

        bool called = false;
        // An unknown route, and a key that matches only without case, both return false without
        // ever calling the callback.
        QVERIFY(!m_logbook->appendComments("SSBI009001", [&](const QString &) {
            called = true;
            return QStringLiteral("x");
        }));
        QVERIFY(!m_logbook->appendComments("ssbi001001", [&](const QString &) {
            called = true;
            return QStringLiteral("x");
        }));
        QVERIFY(!called);
    }

    void failedAppendWritesNothing()
    {
        m_store->seed(contentsOf({}, {{"SSBI001001", "Alter Weg", "SSBI001", "alt\r\n"}}));
        m_logbook = m_store->open();
        const QString message = engineErrorOf([&] {
            // The exception from the callback comes out of appendComments as the same EngineError,
            // and the Tipp stays as it was.
            m_logbook->appendComments("SSBI001001", [](const QString &) -> QString {
                throw EngineError(QStringLiteral("abgebrochen"));
            });
        });
        QCOMPARE(message, QString("abgebrochen"));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt\r\n"));
        // Nothing was left open or locked: the next change goes through.
        QVERIFY(m_logbook->appendComments("SSBI001001", [](const QString &) { return QStringLiteral("neu"); }));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt\r\nneu"));
    }

    // While `decide` runs, a second writer on a logbook of its own (here another thread) cannot
    // change the route: it waits and then sees the first change, or it is refused and writes
    // nothing. Either way no change is lost.
    void decideRunsUnderTheWriteLock()
    {
        // "alt" has no line end, so the expected results are simple concatenations: "altA", then
        // "altAB".
        m_store->seed(contentsOf({}, {{"SSBI001001", "Alter Weg", "SSBI001", "alt"}}));
        m_logbook = m_store->open();
        std::atomic<bool> secondStarted = false;
        QString firstSaw;
        QString secondSaw;
        QString secondFailure;
        bool secondFound = false;
        std::thread second;
        QVERIFY(m_logbook->appendComments("SSBI001001", [&](const QString &stored) {
            // The second writer starts from inside the first callback, while the first append
            // holds whatever lock the store takes. It opens its own logbook and appends "B", or
            // records the EngineError that refused it.
            second = std::thread([&] {
                try {
                    std::unique_ptr<Logbook> other = m_store->open();
                    secondStarted = true;
                    secondFound = other->appendComments("SSBI001001", [&](const QString &seen) {
                        secondSaw = seen;
                        return QStringLiteral("B");
                    });
                } catch (const EngineError &error) {
                    secondStarted = true;
                    secondFailure = error.message();
                }
            });
            // Waits until the second thread has opened its logbook or failed, then gives it 300 ms
            // to reach the lock.
            while (!secondStarted)
                QThread::msleep(10);
            QThread::msleep(300); // time for the second writer to reach the lock
            firstSaw = stored;
            return QStringLiteral("A");
        }));
        QCOMPARE(firstSaw, QString("alt"));
        // Joined only after the first append has returned, so the second writer can finish whether
        // it was waiting or refused.
        second.join();
        // Both outcomes keep the first change. A waiting writer sees "altA" and appends after it;
        // a refused one saw nothing and the Tipp stays "altA".
        if (secondFailure.isEmpty()) {
            QVERIFY(secondFound);
            QCOMPARE(secondSaw, QString("altA"));
            QCOMPARE(m_store->tipp("SSBI001001"), QString("altAB"));
        } else {
            QVERIFY2(secondSaw.isEmpty(), qPrintable(secondSaw));
            QCOMPARE(m_store->tipp("SSBI001001"), QString("altA"));
        }
    }

    // Putting comments back: the decision sees what is stored now; only "yes, this text" writes.
    void replaceCommentsWritesOnlyWhatTheDecisionGives_data()
    {
        QTest::addColumn<QString>("reg");
        QTest::addColumn<int>("decision"); // 0: the new text, 1: none, 2: fails
        QTest::addColumn<QString>("newText");
        QTest::addColumn<int>("outcome"); // ConditionalChange, -1: a failure
        QTest::addColumn<QString>("tippAfter");
        QTest::newRow("holds: the text from before")
            << "SSBI001001" << 0 << "alt\r\n" << int(ConditionalChange::Done) << "alt\r\n";
        QTest::newRow("holds: back to blank") << "SSBI001001" << 0 << "" << int(ConditionalChange::Done) << "";
        QTest::newRow("changed since") << "SSBI001001" << 1 << "" << int(ConditionalChange::ChangedSince)
                                       << "alt\r\nneu\r\n";
        QTest::newRow("decision fails") << "SSBI001001" << 2 << "" << -1 << "alt\r\nneu\r\n";
        QTest::newRow("route gone") << "SSBI001009" << 0 << "x" << int(ConditionalChange::RouteGone) << "alt\r\nneu\r\n";
        QTest::newRow("key with other case") << "ssbi001001" << 0 << "x" << int(ConditionalChange::RouteGone)
                                             << "alt\r\nneu\r\n";
    }
    void replaceCommentsWritesOnlyWhatTheDecisionGives()
    {
        QFETCH(QString, reg);
        QFETCH(int, decision);
        QFETCH(QString, newText);
        QFETCH(int, outcome);
        QFETCH(QString, tippAfter);
        m_store->seed(contentsOf({}, {{"SSBI001001", "Alter Weg", "SSBI001", "alt\r\nneu\r\n"},
                                      {"SSBI001002", "Nachbar", "SSBI001", "andere\r\n"}}));
        m_logbook = m_store->open();
        QString seen;
        bool called = false;
        // The failure is told by the caught message, not by change, which keeps its starting value
        // when replaceComments throws.
        ConditionalChange change = ConditionalChange::Done;
        const QString failure = engineErrorOf([&] {
            change = m_logbook->replaceComments(reg, [&](const QString &stored) -> std::optional<QString> {
                called = true;
                seen = stored;
                if (decision == 2)
                    throw EngineError(QStringLiteral("abgebrochen"));
                if (decision == 1)
                    return std::nullopt;
                return newText;
            });
        });
        // -1 stands for a failure, so a single comparison covers all four outcomes.
        QCOMPARE(failure.isEmpty() ? int(change) : -1, outcome);
        // The decision runs whenever the route is found, including when it declines or throws; it
        // does not run for a missing route or a key that matches only without case.
        QCOMPARE(called, outcome != int(ConditionalChange::RouteGone));
        if (called)
            QCOMPARE(seen, QString("alt\r\nneu\r\n"));
        QCOMPARE(m_store->tipp("SSBI001001"), tippAfter);
        QCOMPARE(m_store->tipp("SSBI001002"), QString("andere\r\n"));
        // Nothing was left open or locked: the next change goes through.
        QVERIFY(m_logbook->appendComments("SSBI001002", [](const QString &) { return QStringLiteral("+"); }));
        QCOMPARE(m_store->tipp("SSBI001002"), QString("andere\r\n+"));
    }

    // An append to an empty Tipp, undone through the history: no value comes back as no value, the
    // empty text as the empty text, where the store tells them apart; the Paradox tables know only
    // a blank field and keep it blank.
    void undoPutsAnEmptyTippBackAsItWas_data()
    {
        QTest::addColumn<bool>("noValue");
        QTest::newRow("no value") << true;
        QTest::newRow("the empty text") << false;
    }
    void undoPutsAnEmptyTippBackAsItWas()
    {
        QFETCH(bool, noValue);
        // noValue seeds a null Tipp; otherwise an empty string, which the stores other than
        // Paradox keep apart from null.
        m_store->seed(contentsOf({}, {{"SSBI001001", "Leer", "SSBI001", noValue ? QVariant() : QVariant(QStringLiteral(""))}}));
        m_logbook = m_store->open();
        // Paradox keeps only a blank field, so there the Tipp reads as null in both rows.
        const bool blankOnly = m_store->kind() == StoreKind::Paradox;
        const std::optional<QString> stored = m_logbook->storedComments("SSBI001001");
        QVERIFY(stored && stored->isEmpty());
        QCOMPARE(stored->isNull(), noValue || blankOnly);

        QTemporaryDir folder;
        History history(folder.filePath(QStringLiteral("verlauf.sqlite")));
        // appendedTo appends through the logbook under test, and the history records that append.
        history.record(appendedTo("SSBI001001", "01.01.2031 12:00 Neu\r\n"));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("01.01.2031 12:00 Neu\r\n"));
        // Undoes every entry in the history, here the one append.
        const QList<UndoResult> results = undoSaves(*m_logbook, history, history.entries(), QDateTime::currentDateTimeUtc());
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, UndoOutcome::Undone);
        // Reads the raw Tipp value, since tipp() would hide the difference between null and empty.
        const QVariant after = m_store->route("SSBI001001").value(QStringLiteral("Tipp"));
        QCOMPARE(after.isNull(), noValue || blankOnly);
        QCOMPARE(after.toString(), QString());
        QCOMPARE(m_logbook->storedComments("SSBI001001")->isNull(), noValue || blankOnly);
    }

    // The undo's change in the logbook was done, its mark in the history lost (a full disk, a
    // killed program): the route holds what the undo leaves, so the entry is found undone, at the
    // opening of the window and at the undo alike, and nothing is written to the logbook.
    void anUndoWhoseMarkWasLostIsFoundUndone_data()
    {
        QTest::addColumn<int>("what"); // 0: comments before blank, 1: comments before, 2: new route
        QTest::addColumn<bool>("atUndo");
        for (const bool atUndo : {false, true}) {
            const char *when = atUndo ? "at the undo" : "at the opening";
            QTest::addRow("append to a blank Tipp, %s", when) << 0 << atUndo;
            QTest::addRow("append, %s", when) << 1 << atUndo;
            QTest::addRow("new route, %s", when) << 2 << atUndo;
        }
    }
    void anUndoWhoseMarkWasLostIsFoundUndone()
    {
        QFETCH(int, what);
        QFETCH(bool, atUndo);
        // Two routes: SSBI001001 with a blank Tipp for row 0, and SSBI001002 with "alt\r\n" for
        // row 1.
        m_store->seed(contentsOf({}, {{"SSBI001001", "Leer", "SSBI001"}, {"SSBI001002", "Alt", "SSBI001", "alt\r\n"}}));
        m_logbook = m_store->open();
        QTemporaryDir folder;
        History history(folder.filePath(QStringLiteral("verlauf.sqlite")));
        const NewRouteRecord route = sampleNewRoute("SSBI001003");
        // For a new route, the route is stored first and appendedTo, with append false, only fills
        // the entry's fields before it is turned into a NewRoute entry.
        if (what == 2) {
            m_logbook->storeNewRoute(route);
            SavedRoute saved = appendedTo(route.reg, QString(), false);
            saved.kind = SavedRoute::Kind::NewRoute;
            saved.newRoute = route;
            history.record(saved);
        } else {
            history.record(appendedTo(what == 0 ? "SSBI001001" : "SSBI001002", "01.01.2031 12:00 Neu\r\n"));
        }
        const HistoryEntry entry = history.entries().first();
        // The undo's change alone, as a program killed before its mark leaves it.
        if (what == 2)
            QCOMPARE(m_logbook->deleteRoute(route.reg, [](const NewRouteRecord &) { return true; }), ConditionalChange::Done);
        else
            QCOMPARE(m_logbook->replaceComments(entry.reg, [&](const QString &stored) {
                // The same decision the undo would make: the comments from before the append,
                // worked out from the entry and the stored text.
                return UndoDecisions::commentsBeforeAppend(entry, stored);
            }), ConditionalChange::Done);
        const LogbookTable before = m_store->wege();

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // atUndo chooses between undoing the entry and the check that runs when the window opens;
        // both must report FoundUndone.
        QList<UndoResult> found = atUndo ? undoSaves(*m_logbook, history, {entry}, now) : reconcileUndone(*m_logbook, history, now);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].outcome, UndoOutcome::FoundUndone);
        const QString told = HistoryTexts::outcome(found[0]);
        QVERIFY2(told.startsWith("bereits rückgängig gemacht"), qPrintable(told));
        QVERIFY2(!told.contains("inzwischen geändert"), qPrintable(told));
        // The mark is compared at millisecond precision in UTC, as the round trip through
        // milliseconds since the epoch gives it.
        QCOMPARE(history.entries().first().undoneAt, std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch(), Qt::UTC)));
        // The logbook rows are exactly as the simulated undo left them: nothing further was
        // written.
        QCOMPARE(m_store->wege().rows, before.rows);
        // Marked once: the next opening finds nothing more, the next undo has nothing to do.
        QVERIFY(reconcileUndone(*m_logbook, history, now).isEmpty());
        QCOMPARE(undoSaves(*m_logbook, history, history.entries(), now).first().outcome, UndoOutcome::AlreadyUndone);
    }

    // Deleting a route: the decision sees the whole row as stored; afterwards the key is free.
    void deleteRouteRemovesOnlyTheDecidedRow_data()
    {
        QTest::addColumn<QString>("reg");
        QTest::addColumn<int>("decision"); // 0: yes, 1: no, 2: fails
        QTest::addColumn<int>("outcome"); // ConditionalChange, -1: a failure
        QTest::newRow("holds") << "SSBI001003" << 0 << int(ConditionalChange::Done);
        QTest::newRow("changed since") << "SSBI001003" << 1 << int(ConditionalChange::ChangedSince);
        QTest::newRow("decision fails") << "SSBI001003" << 2 << -1;
        QTest::newRow("route gone") << "SSBI001004" << 0 << int(ConditionalChange::RouteGone);
        QTest::newRow("key with other case") << "ssbi001003" << 0 << int(ConditionalChange::RouteGone);
    }
    void deleteRouteRemovesOnlyTheDecidedRow()
    {
        QFETCH(QString, reg);
        QFETCH(int, decision);
        QFETCH(int, outcome);
        m_store->seed(contentsOf({}, {{"SSBI001001", "Erster", "SSBI001", "alt"}, {"SSBI002001", "Fremder", "SSBI002"}}));
        m_logbook = m_store->open();
        // A route with umlauts in its name and a red-point grade, so the decision sees a row with
        // more than the default fields filled.
        NewRouteRecord route = sampleNewRoute("SSBI001003", text(u"Überhang der Träume"));
        route.redPointGrade = QStringLiteral("VIIIa");
        m_logbook->storeNewRoute(route);

        // Set only when the decision ran, which the check on RouteGone relies on.
        std::optional<NewRouteRecord> seen;
        ConditionalChange change = ConditionalChange::Done;
        const QString failure = engineErrorOf([&] {
            change = m_logbook->deleteRoute(reg, [&](const NewRouteRecord &stored) {
                seen = stored;
                if (decision == 2)
                    throw EngineError(QStringLiteral("abgebrochen"));
                return decision == 0;
            });
        });
        QCOMPARE(failure.isEmpty() ? int(change) : -1, outcome);
        QCOMPARE(seen.has_value(), outcome != int(ConditionalChange::RouteGone));
        if (seen) {
            QCOMPARE(seen->reg, route.reg);
            QCOMPARE(seen->name, route.name);
            QCOMPARE(seen->summitKey, route.summitKey);
            QCOMPARE(seen->grade, route.grade);
            // The record leaves the grade without support unset, and the store may give it back as
            // absent or empty.
            QCOMPARE(seen->gradeWithoutSupport.value_or(QString()), QString());
            QCOMPARE(seen->redPointGrade, route.redPointGrade);
            QCOMPARE(seen->jumpGrade, route.jumpGrade);
            QCOMPARE(seen->comments, route.comments);
        }
        const bool deleted = outcome == int(ConditionalChange::Done);
        const QStringList keysAfter = deleted ? QStringList{"SSBI001001", "SSBI002001"}
                                              : QStringList{"SSBI001001", "SSBI001003", "SSBI002001"};
        QCOMPARE(m_store->routeKeys(), keysAfter);
        // After a delete, SSBI001001 is the greatest key of the summit again; SSBI002001 lies
        // under another summit.
        QCOMPARE(m_logbook->greatestRouteKey("SSBI001"), std::optional<QString>(deleted ? "SSBI001001" : "SSBI001003"));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt"));
        if (deleted) {
            // The key is free again, for this logbook and for another one opened afresh.
            m_logbook->storeNewRoute(sampleNewRoute("SSBI001003", "Wieder"));
            QCOMPARE(m_store->route("SSBI001003").value("Weg").toString(), QString("Wieder"));
            QCOMPARE(m_store->open()->storedComments("SSBI001003"), std::optional<QString>(sampleNewRoute("SSBI001003").comments));
        } else {
            QCOMPARE(m_store->route("SSBI001003").value("Weg").toString(), route.name);
        }
    }

    // While the decision of a conditional change runs, a second writer on a logbook of its own
    // cannot change the route: it waits and then sees the change, or it is refused and writes
    // nothing.
    void conditionalChangesRunUnderTheWriteLock_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("comments put back") << false;
        QTest::newRow("route deleted") << true;
    }
    void conditionalChangesRunUnderTheWriteLock()
    {
        QFETCH(bool, deleting);
        // A second route, so that the delete never leaves the table empty (which Paradox tables
        // refuse).
        m_store->seed(contentsOf({}, {{"SSBI001001", "Alter Weg", "SSBI001", "altA"}, {"SSBI001002", "Nordweg", "SSBI001", ""}}));
        m_logbook = m_store->open();
        std::atomic<bool> secondStarted = false;
        QString secondSaw;
        QString secondFailure;
        bool secondFound = false;
        std::thread second;
        // Runs inside the decision, so the second writer starts while the conditional change is
        // under way.
        const auto startSecondWriter = [&] {
            second = std::thread([&] {
                try {
                    std::unique_ptr<Logbook> other = m_store->open();
                    secondStarted = true;
                    secondFound = other->appendComments("SSBI001001", [&](const QString &seen) {
                        secondSaw = seen;
                        return QStringLiteral("B");
                    });
                } catch (const EngineError &error) {
                    secondStarted = true;
                    secondFailure = error.message();
                }
            });
            while (!secondStarted)
                QThread::msleep(10);
            QThread::msleep(300); // time for the second writer to reach the lock
        };
        // Starts as ChangedSince, so only a completed change can make it Done.
        ConditionalChange change = ConditionalChange::ChangedSince;
        const QString failure = engineErrorOf([&] {
            change = deleting ? m_logbook->deleteRoute("SSBI001001",
                                                       [&](const NewRouteRecord &stored) {
                                                           startSecondWriter();
                                                           return stored.comments == QLatin1String("altA");
                                                       })
                              : m_logbook->replaceComments("SSBI001001", [&](const QString &stored) -> std::optional<QString> {
                                    startSecondWriter();
                                    return stored.chopped(1);
                                });
        });
        // The thread exists only if the decision ran, so join only when it is joinable.
        if (second.joinable())
            second.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(change, ConditionalChange::Done);
        // A refused writer changed nothing. When deleting, a waiting writer finds the route gone;
        // when putting comments back, it sees "alt" and leaves "altB".
        if (!secondFailure.isEmpty()) {
            QVERIFY2(secondSaw.isEmpty(), qPrintable(secondSaw));
            QCOMPARE(m_store->routeKeys(), deleting ? QStringList({"SSBI001002"}) : QStringList({"SSBI001001", "SSBI001002"}));
        } else if (deleting) {
            QVERIFY(!secondFound);
            QCOMPARE(m_store->routeKeys(), QStringList({"SSBI001002"}));
        } else {
            QVERIFY(secondFound);
            QCOMPARE(secondSaw, QString("alt"));
            QCOMPARE(m_store->tipp("SSBI001001"), QString("altB"));
        }
        // When the second writer was refused while putting comments back, the Tipp holds the text
        // the decision gave back.
        if (!secondFailure.isEmpty() && !deleting)
            QCOMPARE(m_store->tipp("SSBI001001"), QString("alt"));
    }

    // A new route keeps every field; a grade not chosen stays blank.
    void storesANewRouteWithEveryField()
    {
        m_store->seed(contentsOf({}, {}));
        m_logbook = m_store->open();
        NewRouteRecord route = sampleNewRoute("SSBI001001", text(u"Überhang der Träume"));
        route.redPointGrade = QStringLiteral("VIIIa");
        m_logbook->storeNewRoute(route);
        const QVariantMap row = m_store->route("SSBI001001");
        QCOMPARE(row.value("Weg").toString(), route.name);
        QCOMPARE(row.value("REG_RGGNr").toString(), QString("SSBI001"));
        QCOMPARE(row.value("GRD").toString(), QString("VIIa"));
        // The record leaves the grade without support unset, so the stored field must be null, not
        // an empty text.
        QVERIFY(row.value("GRDoU").isNull());
        QCOMPARE(row.value("GRDRP").toString(), QString("VIIIa"));
        QCOMPARE(row.value("GRDSprung").toString(), QString("2"));
        QCOMPARE(row.value("Tipp").toString(), route.comments);
        QCOMPARE(m_logbook->greatestRouteKey("SSBI001"), std::optional<QString>("SSBI001001"));
    }

    void refusesATakenKeyAndWritesNothing()
    {
        m_store->seed(contentsOf({}, {{"SSBI001001", "Erster", "SSBI001", "alt"}}));
        m_logbook = m_store->open();
        QString message;
        try {
            // Only DuplicateRouteKey is caught; any other exception leaves the function and fails
            // the test.
            m_logbook->storeNewRoute(sampleNewRoute("SSBI001001", "Zweiter"));
        } catch (const DuplicateRouteKey &error) {
            message = error.message();
        }
        // The message must name the key that is taken, and the stored route's name and Tipp must
        // be untouched.
        QVERIFY2(message.contains("SSBI001001"), qPrintable(message));
        QCOMPARE(m_store->route("SSBI001001").value("Weg").toString(), QString("Erster"));
        QCOMPARE(m_store->tipp("SSBI001001"), QString("alt"));
        // The logbook is usable after the refusal.
        m_logbook->storeNewRoute(sampleNewRoute("SSBI001002", "Zweiter"));
        QCOMPARE(m_store->routeKeys(), (QStringList{"SSBI001001", "SSBI001002"}));
    }

    void refusesARouteWithoutKey_data()
    {
        QTest::addColumn<bool>("withoutKey");
        QTest::newRow("no route key") << true;
        QTest::newRow("no summit key") << false;
    }
    void refusesARouteWithoutKey()
    {
        QFETCH(bool, withoutKey);
        m_store->seed(contentsOf({}, {{"SSBI001001", "Erster", "SSBI001"}}));
        m_logbook = m_store->open();
        NewRouteRecord route = sampleNewRoute("SSBI001002");
        if (withoutKey)
            route.reg.clear();
        else
            route.summitKey.clear();
        const QString message = engineErrorOf([&] { m_logbook->storeNewRoute(route); });
        // The same message whether the route key or the summit key is missing, and nothing is
        // written.
        QCOMPARE(message, QString("Ein Weg ohne Wegschlüssel oder Gipfelschlüssel wird nicht gespeichert"));
        QCOMPARE(m_store->routeKeys(), QStringList{"SSBI001001"});
    }

    void gradesInTheTablesOrder()
    {
        m_store->seed(contentsOf({}, {}));
        m_logbook = m_store->open();
        // contentsOf seeds the grade table with saxonGrades by default, so the order read back
        // must be exactly that order.
        QCOMPARE(m_logbook->grades(), LogbookSchema::saxonGrades());
    }

    void gradesKeepTheirStoredOrderAndBlanks()
    {
        m_store->seed(contentsOf({}, {}, {"VIIb", "I", QString(), "IXa"}));
        m_logbook = m_store->open();
        // The null grade, seeded as a blank row, reads back as an empty string in its place.
        QCOMPARE(m_logbook->grades(), (QStringList{"VIIb", "I", "", "IXa"}));
    }

    void missingTableOrFieldIsNamed_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("no wege") << "wege";
        QTest::newRow("no gipfel") << "gipfel";
        QTest::newRow("no grade") << "grade";
        QTest::newRow("no Tipp") << "Tipp";
    }
    void missingTableOrFieldIsNamed()
    {
        QFETCH(QString, missing);
        const LogbookContents contents = contentsOf({{"Mooskegel", "SSBI002"}}, {{"SSBI001001", "Weg", "SSBI001", "alt"}});
        // Tipp is a field, not a table, so it is left out of the seed; the three tables are
        // dropped after a complete seed.
        if (missing == QLatin1String("Tipp")) {
            m_store->seed(withoutField(contents, missing));
        } else {
            m_store->seed(contents);
            m_store->dropTable(missing);
        }
        // Opening may name it, or the first call that needs it.
        const QString message = engineErrorOf([&] {
            // Opening happens inside engineErrorOf because some stores check their tables at
            // opening and others only at the first call that reads them.
            m_logbook = m_store->open();
            if (missing == QLatin1String("gipfel"))
                m_logbook->findSummit("Mooskegel");
            else if (missing == QLatin1String("grade"))
                m_logbook->grades();
            else
                m_logbook->storedComments("SSBI001001");
        });
        QVERIFY2(message.contains(missing), qPrintable(message));
        // The message must name both what is missing and the logbook's place as the store gives
        // it.
        QVERIFY2(message.contains(m_store->place()), qPrintable(message));
    }

    void openingCreatesNothing()
    {
        // Opening where nothing exists must fail and must leave no file, folder or database
        // behind.
        QVERIFY(!engineErrorOf([&] { m_store->openWhereNothingIs(); }).isEmpty());
        QVERIFY(!m_store->somethingWhereNothingWas());
        if (m_store->kind() == StoreKind::Paradox) {
            const QString folder = m_store->emptyFolder();
            // A Paradox folder that exists but has no tables must also fail, and must still be
            // empty afterwards, hidden entries included.
            QVERIFY(!engineErrorOf([&] { openParadoxLogbook(folder)->grades(); }).isEmpty());
            QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        }
    }

private:
    std::unique_ptr<StoreUnderTest> m_store;
    // Declared after m_store, so even without cleanup the logbook is destroyed before its store.
    std::unique_ptr<Logbook> m_logbook;
};

QTEST_GUILESS_MAIN(TestLogbookContract)
#include "tst_logbook_contract.moc"
