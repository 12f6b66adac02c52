// The same logbook in SQLite and as Paradox tables answers every question of the import alike,
// and takes the import's two changes alike.
#include "sqlite/LogbookSchema.h"
#include "sqlite/SqliteLogbook.h"
#include "sqlite/SqliteTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxLogbook.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds both stores of one logbook in one temporary folder: the demo SQLite file, and the Paradox
// tables written from its contents into the "heft" subfolder. The folder is the first member, so
// it is built before the two logbooks that use its files and destroyed after them.
struct TwoStores
{
    QTemporaryDir dir;
    std::unique_ptr<Logbook> sqlite;
    std::unique_ptr<Logbook> paradox;
    // Holds the tables as read from SQLite before any change. Tests take keys and names from here,
    // so both stores get the same arguments.
    LogbookContents contents;

    TwoStores()
    {
        const QString file = dir.filePath(QStringLiteral("demo.sqlite"));
        LogbookSchema::createDemo(file);
        // The contents must be read before the Paradox tables can be written from them, and the
        // subfolder must exist before that write.
        contents = SqliteTables::read(file);
        QDir().mkpath(dir.filePath(QStringLiteral("heft")));
        ParadoxContents::write(dir.filePath(QStringLiteral("heft")), contents);
        sqlite = std::make_unique<SqliteLogbook>(file);
        paradox = openParadoxLogbook(dir.filePath(QStringLiteral("heft")));
    }

    // Returns one field of every row as text, in row order. The field is found by a linear search
    // of the names, so it must be one of the table's fields.
    QStringList column(const LogbookTable &table, const QString &field) const
    {
        int index = 0;
        while (table.fields[index].name != field)
            ++index;
        QStringList values;
        for (const QVariantList &row : table.rows)
            values.append(row[index].toString());
        return values;
    }
};

// Turns a call into text so two stores can be compared: the call's own result, or "duplicate" or
// "failure" for the two error types. Any other exception leaves the test.
QString outcome(const std::function<QString()> &call)
{
    try {
        return call();
    } catch (const DuplicateRouteKey &) {
        return QStringLiteral("duplicate");
    } catch (const EngineError &) {
        return QStringLiteral("failure");
    }
}

void compareReads(Logbook &sqlite, Logbook &paradox, const TwoStores &stores)
{
    QStringList names = stores.column(stores.contents.gipfel, QStringLiteral("Gipfel"));
    // Loops over a copy, since names grows inside the loop. Each name becomes four lookups: as
    // stored, in upper case, in lower case and with a trailing space.
    for (const QString &name : QStringList(names))
        names << name.toUpper() << name.toLower() << name + u' ';
    for (const QString &name : std::as_const(names))
        QCOMPARE(paradox.findSummit(name), sqlite.findSummit(name));
    // For each summit key, the route lists must match in length and order, and for each route so
    // must the keys of that name and the stored comments.
    for (const QString &summit : stores.column(stores.contents.gipfel, QStringLiteral("REG_RGGNr"))) {
        const QList<RouteRow> routes = sqlite.routesOfSummit(summit);
        const QList<RouteRow> paradoxRoutes = paradox.routesOfSummit(summit);
        QCOMPARE(paradoxRoutes.size(), routes.size());
        for (int i = 0; i < routes.size(); ++i) {
            QCOMPARE(paradoxRoutes[i].reg, routes[i].reg);
            QCOMPARE(paradoxRoutes[i].name, routes[i].name);
            QCOMPARE(paradox.routeKeysNamed(summit, routes[i].name), sqlite.routeKeysNamed(summit, routes[i].name));
            QCOMPARE(paradox.storedComments(routes[i].reg), sqlite.storedComments(routes[i].reg));
        }
        QCOMPARE(paradox.greatestRouteKey(summit), sqlite.greatestRouteKey(summit));
    }
    // Asks about a key not taken from the tables: both stores must give the same answer for it,
    // whatever that answer is.
    QCOMPARE(paradox.storedComments(QStringLiteral("SSXX999999")), sqlite.storedComments(QStringLiteral("SSXX999999")));
    QCOMPARE(paradox.grades(), sqlite.grades());
}

} // namespace

class TestParadoxParity : public QObject
{
    Q_OBJECT

private slots:
    void readsAnswerAlike()
    {
        TwoStores stores;
        compareReads(*stores.sqlite, *stores.paradox, stores);
    }

    void changesComeOutAlike()
    {
        TwoStores stores;
        // Keys come from the snapshot, so both logbooks get the same keys even though the first
        // one is changed before the second.
        const QStringList keys = stores.column(stores.contents.wege, QStringLiteral("REG"));
        const QString appended = QStringLiteral("17.12.2026 10:00 Neu: Überhang trocken, Ringe gut.\r\n");
        for (Logbook *logbook : {stores.sqlite.get(), stores.paradox.get()}) {
            // Changes the first, middle and last key and one key not from the table, each getting
            // the same text whatever its current comments are.
            for (const QString &key : {keys.first(), keys[keys.size() / 2], keys.last(), QStringLiteral("SSXX999999")})
                logbook->appendComments(key, [&appended](const QString &) { return appended; });
            NewRouteRecord route;
            // The new key is the first seven characters of the fourth route key plus "998": a key
            // "ABCDEFG123" gives "ABCDEFG998", with summit key "ABCDEFG".
            route.reg = keys[3].left(7) + QStringLiteral("998");
            route.name = QStringLiteral("Neuer Weg mit ä");
            route.summitKey = keys[3].left(7);
            route.grade = QStringLiteral("VIIa");
            route.gradeWithoutSupport = QStringLiteral("VI");
            route.jumpGrade = QStringLiteral("2");
            route.comments = appended.repeated(3);
            logbook->storeNewRoute(route);
        }
        // Stores a route with only key, name and summit set, and reports "stored", "duplicate" or
        // "failure".
        const auto store = [&](Logbook &logbook, const QString &reg) {
            return outcome([&] {
                NewRouteRecord route;
                route.reg = reg;
                route.name = QStringLiteral("x");
                route.summitKey = reg.left(7);
                logbook.storeNewRoute(route);
                return QStringLiteral("stored");
            });
        };
        // keys[5] was in the table from the start, and the empty key is the other case. Only the
        // agreement of the two outcomes is checked.
        QCOMPARE(store(*stores.paradox, keys[5]), store(*stores.sqlite, keys[5]));
        QCOMPARE(store(*stores.paradox, QString()), store(*stores.sqlite, QString()));
        compareReads(*stores.sqlite, *stores.paradox, stores);
        // Reads the files again rather than going through the logbooks, so what was written to
        // disk is what gets compared.
        const LogbookTable sqliteWege = SqliteTables::read(stores.dir.filePath(QStringLiteral("demo.sqlite"))).wege;
        const LogbookTable paradoxWege = ParadoxContents::read(stores.dir.filePath(QStringLiteral("heft"))).wege;
        for (const QString &field : {QStringLiteral("REG"), QStringLiteral("Weg"), QStringLiteral("GRD"), QStringLiteral("GRDoU"),
                                     QStringLiteral("GRDRP"), QStringLiteral("GRDSprung"), QStringLiteral("Tipp")}) {
            // SQLite keeps the order of insertion, Paradox the key order: compared as sets.
            QStringList fromSqlite = stores.column(sqliteWege, field);
            QStringList fromParadox = stores.column(paradoxWege, field);
            fromSqlite.sort();
            fromParadox.sort();
            QCOMPARE(fromParadox, fromSqlite);
        }
    }
};

QTEST_GUILESS_MAIN(TestParadoxParity)
#include "tst_paradox_parity.moc"
