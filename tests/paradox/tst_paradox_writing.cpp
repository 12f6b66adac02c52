/*
 * Checks writes through the Paradox logbook against files that the fixture builds in a fresh
 * temporary folder for each test. It covers appends to the memo field, inserts of new routes into
 * keyed blocks (including splits, reuse of a free block and index growth), upkeep of secondary
 * indexes, the key orders of the language drivers, and refusals. Most tests write contents with
 * ParadoxContents::write, keep the bytes or a snapshot, act through openParadoxLogbook, then
 * compare byte ranges and run the ParadoxChecks verifiers, so that every byte outside the expected
 * change is proven unchanged.
 */
#include "EngineErrors.h"
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "logbook/Logbook.h"
#include "paradox/BlobStore.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/TableChange.h"

#include <QTemporaryDir>
#include <QtTest>

using ParadoxFixture::routeKey;

namespace {

const QString Wege = QStringLiteral("wege.DB");

// The record every insert test stores. Its summit key is the first seven characters of the key, so
// "SS00000001" files under "SS00000", and the tests expect exactly these field values back.
NewRouteRecord newRoute(const QString &reg, const QString &name = QStringLiteral("Neuer Weg"))
{
    NewRouteRecord route;
    route.reg = reg;
    route.name = name;
    route.summitKey = reg.left(7);
    route.grade = QStringLiteral("VIIb");
    route.redPointGrade = QStringLiteral("VIIa");
    route.jumpGrade = QStringLiteral("3");
    route.comments = QStringLiteral("01.02.2024 10:00 Erster Kommentar");
    return route;
}

} // namespace


// A secondary index on REG_RGGNr, as a user's logbook program makes it.
static TableWriter::SecondaryOptions indexOnSummitKey()
{
    TableWriter::SecondaryOptions index;
    index.fields = {QStringLiteral("REG_RGGNr")};
    return index;
}

class TestParadoxWriting : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new folder for every test; emplace destroys the previous QTemporaryDir, which removes
        // its files, before the next one is made.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void readsThroughTheLogbookSeam()
    {
        ParadoxContents::write(folder(), ParadoxFixture::logbook(5, 4, QStringLiteral("alt")));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        // findSummit matches whole names without regard to case ("MÖNCH", "gipfel 3"), so the bare
        // prefix "Gipfel" finds nothing.
        QCOMPARE(logbook->findSummit(QStringLiteral("MÖNCH")), std::optional<QString>(QStringLiteral("SS99999")));
        QCOMPARE(logbook->findSummit(QStringLiteral("gipfel 3")), std::optional<QString>(QStringLiteral("SS00003")));
        QCOMPARE(logbook->findSummit(QStringLiteral("Gipfel")), std::nullopt);
        const QList<RouteRow> routes = logbook->routesOfSummit(QStringLiteral("SS00003"));
        // The fixture numbers routes with even keys: summit 3 holds four routes keyed 2, 4, 6 and
        // 8. So the route named second has key 4, summit 5's greatest key is 8, key 9 has no memo,
        // and summit 6 is absent.
        QCOMPARE(routes.size(), 4);
        QCOMPARE(routes.first().reg, routeKey(3, 2));
        QCOMPARE(routes.last().name, QStringLiteral("Weg 4 am Gipfel 3"));
        QCOMPARE(logbook->routeKeysNamed(QStringLiteral("SS00003"), QStringLiteral("Weg 2 am Gipfel 3")), QStringList{routeKey(3, 4)});
        QCOMPARE(logbook->storedComments(routeKey(5, 8)), std::optional<QString>(QStringLiteral("alt")));
        QCOMPARE(logbook->storedComments(routeKey(5, 9)), std::nullopt);
        QCOMPARE(logbook->greatestRouteKey(QStringLiteral("SS00005")), std::optional<QString>(routeKey(5, 8)));
        QCOMPARE(logbook->greatestRouteKey(QStringLiteral("SS00006")), std::nullopt);
        // Each grade appears once and in sorted order, whatever the number of routes that use it.
        QCOMPARE(logbook->grades(), (QStringList{"I", "II", "III", "VIIa", "VIIb"}));
    }

    void appendChangesOnlyTheMemo_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("appended");
        QTest::newRow("empty stays in the leader") << QString() << QStringLiteral("12.03.2024 kurz");
        QTest::newRow("leader grows into a shared block") << QStringLiteral("alt") << QString(200, u'ä');
        QTest::newRow("shared block grows into a block of its own") << QString(300, u's') << QString(3000, u'g');
        QTest::newRow("block of its own grows past its units") << QString(4000, u'b') << QString(5000, u'w');
    }

    void appendChangesOnlyTheMemo()
    {
        QFETCH(QString, stored);
        QFETCH(QString, appended);
        // Twenty summits of ten routes, each memo holding the row's stored text, so the appended
        // route sits among many others whose bytes must stay.
        ParadoxContents::write(folder(), ParadoxFixture::logbook(20, 10, stored));
        const LogbookTable before = ParadoxContents::readTable(path(Wege));
        const QByteArray tableBefore = ParadoxFixture::readAll(path(Wege));
        const QByteArray indexBefore = ParadoxFixture::readAll(path(QStringLiteral("wege.PX")));
        const QByteArray memoBefore = ParadoxFixture::readAll(path(QStringLiteral("wege.MB")));
        const QString reg = routeKey(7, 6);
        // Finds which memo units the route's memo occupies, as a half-open range [first, end). It
        // reads the table file as it is on disk, and only the memo bytes are passed in, so it must
        // be called before and after the append on the matching memo file.
        const auto memoUnitsOf = [this, &reg](const QByteArray &memo) { // the units the route's memo occupies
            const ParadoxTable table(path(Wege));
            const std::optional<TableChange::Location> location = TableChange::locate(table, reg);
            const QByteArray field = table.rawField(location->block.record(location->index, table.header().recordSize), 7);
            const BlobStore::Tail tail = BlobStore::tailOf(field);
            // The upper three bytes of the reference give a byte position in the memo file, which
            // is turned into a unit number; 0 means the memo has no block, as for the empty memo
            // that stays in the leader.
            const qint64 first = (tail.reference & 0xFFFFFF00u) / BlobStore::Unit;
            // A low byte of 0xFF marks a block of its own, whose length in units is read from just
            // after the block's first byte; any other low byte means a slot in a shared unit,
            // counted as one unit.
            const qint64 units = first == 0 ? 0 : (tail.reference & 0xFF) == 0xFF ? ParadoxBytes::u16(memo, int(first * BlobStore::Unit + 1)) : 1;
            return std::pair<qint64, qint64>(first, first + units);
        };
        // Taken before the append, since afterwards the table points at the new memo.
        const auto oldUnits = memoUnitsOf(memoBefore);

        QString seen;
        // The callback receives the memo as stored; seen records it so the test can check that the
        // append built on the exact old text.
        QVERIFY(openParadoxLogbook(folder())->appendComments(reg, [&](const QString &current) {
            seen = current;
            return appended;
        }));
        QCOMPARE(seen, stored);

        LogbookTable after = ParadoxContents::readTable(path(Wege));
        int changedRow = -1;
        for (int i = 0; i < after.rows.size(); ++i)
            if (after.rows[i].first() == reg)
                changedRow = i;
        QCOMPARE(after.rows[changedRow].at(7).toString(), stored + appended);
        // Putting the old memo back into the changed row leaves it comparable, so every other
        // field of every row must match the table as it was read before.
        after.rows[changedRow][7] = before.rows[changedRow][7];
        QCOMPARE(after.rows, before.rows);
        // Only the memo field of that record (and the update time) differ in the table file.
        const QByteArray tableAfter = ParadoxFixture::readAll(path(Wege));
        const ParadoxTable table(path(Wege));
        const ParadoxField &tipp = table.header().fields.at(7);
        int firstDifference = -1;
        int lastDifference = -1;
        // Starts past the first 0x64 bytes: the header up to UpdateTime is checked against
        // headerExpected below, and the update time is allowed to change.
        for (int i = 0x64; i < tableAfter.size(); ++i)
            if (tableAfter[i] != tableBefore[i])
                lastDifference = i, firstDifference = firstDifference < 0 ? i : firstDifference;
        QCOMPARE(tableAfter.size(), tableBefore.size());
        // The stamps move one step each, as the engine moves them for an update of a memo.
        QByteArray headerExpected = tableBefore.left(TableHeader::UpdateTime);
        // The expected header differs from the old one only in the table stamp, advanced by one
        // step with addStamp.
        ParadoxBytes::put8(headerExpected, TableHeader::TableStamp, ParadoxBytes::addStamp(ParadoxBytes::u8(headerExpected, TableHeader::TableStamp), 1));
        QCOMPARE(tableAfter.left(TableHeader::UpdateTime), headerExpected);
        QVERIFY(firstDifference >= 0);
        // All changed data bytes fit within one width of the Tipp field, so nothing outside that
        // one field moved.
        QVERIFY(lastDifference - firstDifference < tipp.width);
        // The first changed byte, taken as a position inside its record, lies at or past the Tipp
        // field's offset.
        QCOMPARE((firstDifference - 0x800 - 6) % table.header().blockSize % table.header().recordSize >= tipp.offset, true);
        QByteArray indexExpected = indexBefore;
        // The primary index file stays byte for byte the same except for its stamp, advanced by
        // one.
        ParadoxBytes::put8(indexExpected, TableHeader::IndexStamp, ParadoxBytes::addStamp(ParadoxBytes::u8(indexBefore, TableHeader::IndexStamp), 1));
        QCOMPARE(ParadoxFixture::readAll(path(QStringLiteral("wege.PX"))), indexExpected);
        ParadoxChecks::verifyKeyedTable(path(Wege));
        // In the memo file only the header, the old memo's units and the new memo's units differ.
        const QByteArray memoAfter = ParadoxFixture::readAll(path(QStringLiteral("wege.MB")));
        const auto newUnits = memoUnitsOf(memoAfter);
        // Unit 0 is skipped because the header may change. Units past the old file's end are not
        // compared, since growth there is allowed. Every other unit outside the old and new ranges
        // must keep its bytes.
        for (qint64 unit = 1; unit * BlobStore::Unit < memoBefore.size(); ++unit) {
            const bool concerned = (unit >= oldUnits.first && unit < oldUnits.second) || (unit >= newUnits.first && unit < newUnits.second);
            if (!concerned)
                QVERIFY2(memoAfter.mid(unit * BlobStore::Unit, BlobStore::Unit) == memoBefore.mid(unit * BlobStore::Unit, BlobStore::Unit),
                         qPrintable(QStringLiteral("unit %1 changed").arg(unit)));
        }
    }

    void manySavesKeepTheMemoFileBounded()
    {
        // Every memo starts with 500 characters, so each append of 230 grows an existing memo and
        // pushes it into more units.
        ParadoxContents::write(folder(), ParadoxFixture::logbook(10, 10, QString(500, u'a')));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        const QString memo = path(QStringLiteral("wege.MB"));
        const qint64 start = QFileInfo(memo).size();
        for (int save = 0; save < 150; ++save) {
            // Keys 3/10 and 8/10 alternate, so each receives 75 of the 150 saves and the two memos
            // keep taking each other's freed space.
            const QString reg = routeKey(save % 2 == 0 ? 3 : 8, 10); // two routes take turns
            logbook->appendComments(reg, [](const QString &) { return QString(230, u'k'); });
        }
        // The return value of appendComments is not checked in the loop; the stored length proves
        // that every save landed: 500 + 75 × 230 = 17 750 characters.
        QCOMPARE(logbook->storedComments(routeKey(3, 10))->size(), 500 + 75 * 230);
        // Both memos end near 18 KB (5 units each); a file that kept every old copy would hold MBs.
        QVERIFY2(QFileInfo(memo).size() <= start + 2 * 2 * 5 * BlobStore::Unit, qPrintable(QString::number(QFileInfo(memo).size())));
        // Appends never add or drop rows: ten summits of ten routes stay 100 rows.
        QCOMPARE(ParadoxContents::readTable(path(Wege)).rows.size(), 100);
    }

    void newRouteGoesToItsPlace_data()
    {
        QTest::addColumn<int>("recordsPerBlock");
        QTest::addColumn<QString>("reg");
        // Counts the 1 KB table blocks whose bytes differ, plus one when the file grew. So "after
        // the last key" expects 2: one old block rewritten, plus the new block at the end.
        QTest::addColumn<int>("changedBlocks");
        QTest::newRow("into a block with room") << 4 << routeKey(4, 5) << 1;
        QTest::newRow("splits a full block") << 0 << routeKey(4, 5) << 3;
        QTest::newRow("after the last key, a new last block") << 0 << routeKey(9, 1) << 2;
        QTest::newRow("before every key") << 4 << QStringLiteral("SS00000001") << 1;
        QTest::newRow("before every key into a full block") << 0 << QStringLiteral("SS00000001") << 3;
    }

    void newRouteGoesToItsPlace()
    {
        QFETCH(int, recordsPerBlock);
        QFETCH(QString, reg);
        QFETCH(int, changedBlocks);
        TableWriter::Options options;
        options.blockKilobytes = 1;
        // A count of 4 leaves room in every block; 0 lets the writer fill blocks, so the insert
        // must split one.
        options.recordsPerBlock = recordsPerBlock;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(6, 10), options); // 10 full blocks of 6
        const QByteArray before = ParadoxFixture::readAll(path(Wege));

        openParadoxLogbook(folder())->storeNewRoute(newRoute(reg));

        ParadoxChecks::verifyKeyedTable(path(Wege));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(newRoute(reg).comments));
        // The new route is found under the summit derived from its own key, and it is the only
        // route there with that name.
        QCOMPARE(logbook->routeKeysNamed(reg.left(7), QStringLiteral("Neuer Weg")), QStringList{reg});
        const LogbookTable table = ParadoxContents::readTable(path(Wege));
        // 60 fixture rows plus the one inserted.
        QCOMPARE(table.rows.size(), 61);
        for (const QVariantList &row : table.rows)
            if (row.first() == reg)
                QCOMPARE(row, (QVariantList{reg, "Neuer Weg", reg.left(7), "VIIb", QVariant(), "VIIa", "3", newRoute(reg).comments, QVariant()}));
        // Blocks the insert does not concern keep every byte.
        const QByteArray after = ParadoxFixture::readAll(path(Wege));
        int changed = 0;
        // Slices start at 0x800 and step by the 1 KB block size set above; each slice that differs
        // adds one.
        for (int offset = 0x800; offset < before.size(); offset += 1024)
            changed += after.mid(offset, 1024) != before.mid(offset, 1024);
        // Any growth counts once, however many new blocks were added.
        changed += after.size() > before.size();
        QCOMPARE(changed, changedBlocks);
    }

    void firstRouteOfAnEmptyTable()
    {
        LogbookContents contents = ParadoxFixture::logbook(2, 2);
        // With every row removed the table has no blocks at all, so the first insert must create
        // the first block rather than find one.
        contents.wege.rows.clear();
        ParadoxContents::write(folder(), contents);
        QCOMPARE(ParadoxTable(path(Wege)).header().fileBlocks, 0);

        openParadoxLogbook(folder())->storeNewRoute(newRoute(routeKey(1, 1)));

        ParadoxChecks::verifyKeyedTable(path(Wege));
        QCOMPARE(openParadoxLogbook(folder())->greatestRouteKey(QStringLiteral("SS00001")), std::optional<QString>(routeKey(1, 1)));
    }

    // A table whose last block the owning program emptied: the split takes that block back from
    // the free list instead of growing the file.
    void splitReusesAFreeBlock()
    {
        TableWriter::Options options;
        options.blockKilobytes = 1;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(6, 10), options); // 10 full blocks
        {
            const ParadoxTable table(path(Wege));
            const TableHeader &header = table.header();
            QFile file(path(Wege));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Offset of block 10, the last of the ten full blocks.
            const qint64 last = header.blockOffset(10);
            ParadoxBytes::put16(bytes, int(header.blockOffset(9)), 0);                      // block 9 ends the chain
            ParadoxBytes::put16(bytes, int(last) + 4, quint16(qint16(-header.recordSize))); // block 10 is free
            // The six records of the block now counted as free leave the record count; the used
            // and last block fields drop to 9 and the free list starts at 10.
            ParadoxBytes::put32(bytes, TableHeader::RecordCount, header.recordCount - 6);
            ParadoxBytes::put16(bytes, TableHeader::UsedBlocks, 9);
            ParadoxBytes::put16(bytes, TableHeader::LastBlock, 9);
            ParadoxBytes::put16(bytes, TableHeader::FirstFreeBlock, 10);
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
            file.close();
            // The primary index loses its last leaf entry so it no longer points at block 10; the
            // verifier at the next step confirms the edited table is consistent before the insert.
            QList<ParadoxTable::IndexEntry> leaves = table.leafEntries();
            leaves.removeLast();
            QFile index(path(QStringLiteral("wege.PX")));
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(IndexBuilder::build(table.indexHeader().bytes, table.indexHeader().blockSize, leaves));
        }
        ParadoxChecks::verifyKeyedTable(path(Wege));
        const qint64 size = QFileInfo(path(Wege)).size();

        openParadoxLogbook(folder())->storeNewRoute(newRoute(routeKey(4, 5)));

        ParadoxChecks::verifyKeyedTable(path(Wege));
        const ParadoxTable table(path(Wege));
        // The split took block 10 from the free list: no free block remains, ten blocks are in use
        // and the file size has not changed.
        QCOMPARE(table.header().firstFreeBlock, 0);
        QCOMPARE(table.header().usedBlocks, 10);
        QCOMPARE(QFileInfo(path(Wege)).size(), size);
    }

    // Splits add their index entry in place while a leaf index block has a free slot, and the
    // index is built anew when it has none: after every insert the index says what the blocks say.
    void manyInsertsGrowTheIndexByLevels_data()
    {
        QTest::addColumn<bool>("scattered");
        QTest::newRow("keys in a scattered order") << true;
        QTest::newRow("one summit's next keys, in the middle of the table") << false;
    }

    void manyInsertsGrowTheIndexByLevels()
    {
        QFETCH(bool, scattered);
        TableWriter::Options options;
        options.blockKilobytes = 1;
        // With 1 KB index blocks, the leaf blocks fill after a few splits, so 400 inserts must
        // push the index up a level.
        options.indexBlockKilobytes = 1;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(scattered ? 2 : 97, 2), options);
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        TableWriter::SecondaryOptions single;
        single.fields = QStringList{QStringLiteral("REG_RGGNr")};
        // The secondary index on REG_RGGNr is written once before the loop, and every insert must
        // keep it exact.
        const auto [x, y] = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), single);
        for (int i = 0; i < 400; ++i) {
            // 37 and 97 have no common factor, so each run of 97 inserts visits every summit once,
            // with route numbers 10 to 14. Summit 38 gets i = 1, 98, 195, 292 and 389, five routes
            // in all. Otherwise summit 48 takes 400 consecutive keys next to its 2.
            const QString reg = scattered ? routeKey(1 + (i * 37) % 97, 10 + i / 97) : routeKey(48, 10 + i);
            logbook->storeNewRoute(newRoute(reg));
            ParadoxChecks::verifyKeyedTable(path(Wege));
            ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
            // A QVERIFY inside a verifier returns only from that verifier, so the loop checks the
            // failure flag itself and stops, naming the key that broke the table.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after storing %1").arg(reg)));
        }
        QVERIFY(ParadoxTable(path(Wege)).indexHeader().indexLevels >= 2);
        // Scattered keys start from the two-summit fixture, so summit 38's five routes are all
        // new; the other case adds none to summit 38, which keeps its two.
        QCOMPARE(logbook->routesOfSummit(QStringLiteral("SS00038")).size(), scattered ? 5 : 2);
        if (!scattered)
            QCOMPARE(logbook->routesOfSummit(QStringLiteral("SS00048")).size(), 402);
    }

    void keyOrderOfTheDrivers_data()
    {
        QTest::addColumn<int>("sortCode");
        QTest::addColumn<QString>("sortName");
        QTest::addColumn<QStringList>("ascending");
        // Listed in ascending order: every pair of keys is checked against its positions, so the
        // list itself is the specification of each order.
        const QStringList ansi{"", " ", "0", "9", "@", "a", "á", "à", "â", "ã", "A", "Á", "À", "Â", "Ã", "ab", "ABC", "ä", "Ä",
                               "AFF1001005", "aff1001009", "AFF1001010", "Mass", "Maß", "Mueller", "MUeller", "Müller",
                               "Muff", "z", "Z", "å", "Å", "[", "_", "{", "€", "×", "÷"};
        QTest::newRow("ANSIINTL: letters without case and accents first") << 0x62 << "ANSIINTL" << ansi;
        QTest::newRow("ascii: bytes of the code page") << 0x00 << "ascii" << QStringList{" ", "0", "A", "AB", "Z", "_", "a", "z", "ä"};
        // The intl row holds only blanks, digits and capitals: its order is checked only for these
        // signs.
        QTest::newRow("intl: only blank, digits, capitals") << 0xB7 << "intl" << QStringList{"", " ", "0 ", "09", "A", "AZ", "B"};
    }

    void keyOrderOfTheDrivers()
    {
        QFETCH(int, sortCode);
        QFETCH(QString, sortName);
        QFETCH(QStringList, ascending);
        // Every driver is checked under code page 1252.
        const KeyOrder order(quint8(sortCode), sortName, 1252);
        for (int i = 0; i < ascending.size(); ++i)
            for (int j = 0; j < ascending.size(); ++j) {
                // For every ordered pair, including a key against itself, compare must give
                // exactly -1, 0 or 1 according to the list positions.
                const std::optional<int> compared = order.compare(ascending[i], ascending[j]);
                QVERIFY2(compared && *compared == (i < j ? -1 : i > j ? 1 : 0), qPrintable(ascending[i] + u' ' + ascending[j]));
                // The sort keys, which the table writer orders by, agree with the comparison.
                const std::optional<QByteArray> left = order.sortKey(ascending[i]);
                const std::optional<QByteArray> right = order.sortKey(ascending[j]);
                if (left && right)
                    QVERIFY2((*left < *right) == (i < j) && (*left == *right) == (i == j), qPrintable(ascending[i] + u' ' + ascending[j]));
            }
        // For the Other driver, compare gives no result for these pairs, which hold a lower-case
        // letter or a hyphen.
        if (order.driver() == KeyOrder::Driver::Other) {
            QVERIFY(!order.compare(QStringLiteral("a"), QStringLiteral("A")));
            QVERIFY(!order.compare(QStringLiteral("A-1"), QStringLiteral("A")));
        }
        // Every key that begins with a prefix lies before the first key past that prefix.
        const QString prefix = QStringLiteral("AFF1001");
        // isPast holds for keys past every key with the prefix, and fails for keys that start with
        // it or lie before it, such as "AFF" and "AFE9".
        for (const QString &key : {QStringLiteral("AFF1002000"), QStringLiteral("AFG"), QStringLiteral("B")})
            QVERIFY2(order.isPast(key, prefix), qPrintable(key));
        for (const QString &key : {QStringLiteral("AFF1001000"), QStringLiteral("AFF"), QStringLiteral("AFE9")})
            QVERIFY2(!order.isPast(key, prefix), qPrintable(key));
    }

    // Keys typed by hand, in mixed case and with umlauts, under ANSIINTL: new routes beside them go to
    // their place in the driver's order, in blocks that split, and are found again by key.
    void mixedCaseKeysTakeNewRoutes()
    {
        TableWriter::Options options;
        options.blockKilobytes = 1;
        LogbookContents contents = ParadoxFixture::logbook(6, 10);
        const QStringList typed{"aff1001009", "AFF1001005", "Müller01", "Mueller01", "MUELLER02", "ss00003a", "SS00003B", "Ärger"};
        for (const QString &key : typed)
            contents.wege.rows.append({key, QStringLiteral("Weg %1").arg(key), key.left(7), QVariant(), QVariant(), QVariant(),
                                       QVariant(), QVariant(), QVariant()});
        ParadoxContents::write(folder(), contents, options);
        ParadoxChecks::verifyKeyedTable(path(Wege));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        // Case twins such as "AFF1001010" and "aff1001010" are both accepted, so under ANSIINTL
        // they count as different keys.
        const QStringList added{"AFF1001006", "AFF1001010", "aff1001010", "Maß", "Mass", "MÜLLER01", "SS00003A", "ss00003b",
                                "SS0000300a", "Ärger2", "ärger", "AERGER", "SS00003001"};
        for (const QString &key : added) {
            // engineErrorOf gives the message of a failed store, or an empty string when the store
            // succeeded.
            const QString failure = engineErrorOf([&] { logbook->storeNewRoute(newRoute(key)); });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        ParadoxChecks::verifyKeyedTable(path(Wege));
        for (const QString &key : typed + added)
            QVERIFY2(logbook->storedComments(key).has_value(), qPrintable(key));
        // 60 fixture rows, 8 typed and 13 added: 81.
        QCOMPARE(ParadoxContents::readTable(path(Wege)).rows.size(), 60 + typed.size() + added.size());
        // As "a" comes before "A" in the ansi row of keyOrderOfTheDrivers, "aff1001010" precedes
        // "AFF1001010", which is therefore the greatest key under this prefix.
        QCOMPARE(logbook->greatestRouteKey(QStringLiteral("AFF1001")), std::optional<QString>(QStringLiteral("AFF1001010")));
        // Only rows whose summit field is exactly "ss00003" count: the typed "ss00003a" and the
        // added "ss00003b", not the rows under "SS00003".
        QCOMPARE(logbook->routesOfSummit(QStringLiteral("ss00003")).size(), 2);
        // Storing a typed key a second time, spelled exactly as stored, is refused as a duplicate.
        const QString failure = engineErrorOf([&] { logbook->storeNewRoute(newRoute(QStringLiteral("aff1001009"))); });
        QVERIFY2(failure.contains(QLatin1String("schon vergeben")), qPrintable(failure));
    }

    // An append to Tipp under secondary indexes and validity rules: the stamps move as the engine
    // moves them, every other byte of the X, Y and VAL files stays.
    void appendUnderSecondaryIndexes()
    {
        ParadoxContents::write(folder(), ParadoxFixture::logbook(20, 10, QStringLiteral("alt")));
        // Two secondary indexes: a single field on REG_RGGNr, and a composite on GRD descending
        // then Weg.
        const auto [x, y] = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), indexOnSummitKey());
        TableWriter::SecondaryOptions composite;
        composite.fields = QStringList{QStringLiteral("GRD"), QStringLiteral("Weg")};
        composite.descending = {true, false};
        composite.composite = true;
        const auto [xg, yg] = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), composite);
        QFile validity(path(QStringLiteral("wege.VAL")));
        // Any content will do: the append must leave this file as it is.
        QVERIFY(validity.open(QIODevice::WriteOnly) && validity.write("Regeln, die dieses Programm nicht liest") > 0);
        validity.close();
        const auto before = ParadoxFixture::snapshot(folder());

        QVERIFY(openParadoxLogbook(folder())->appendComments(routeKey(7, 6), [](const QString &) { return QStringLiteral(" neu"); }));

        QCOMPARE(openParadoxLogbook(folder())->storedComments(routeKey(7, 6)), std::optional<QString>(QStringLiteral("alt neu")));
        const auto after = ParadoxFixture::snapshot(folder());
        // The new primary stamp, advanced one step from the stamp before the save.
        const quint8 primaryStamp = ParadoxBytes::u8(after[QStringLiteral("wege.PX")], TableHeader::IndexStamp);
        QCOMPARE(primaryStamp, ParadoxBytes::addStamp(ParadoxBytes::u8(before[QStringLiteral("wege.PX")], TableHeader::IndexStamp), 1));
        for (const QString &name : {QStringLiteral("wege.X03"), QStringLiteral("wege.XG0")}) {
            QByteArray expected = before[name];
            // Each X file is expected to differ only in its copy of the primary stamp, which now
            // equals the new primary stamp.
            ParadoxBytes::put8(expected, TableHeader::PrimaryStampCopy, primaryStamp);
            QVERIFY2(after[name] == expected, qPrintable(name));
        }
        // Y files and the validity file keep every byte.
        for (const QString &name : {QStringLiteral("wege.Y03"), QStringLiteral("wege.YG0"), QStringLiteral("wege.VAL")})
            QVERIFY2(after[name] == before[name], qPrintable(name));
        ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
        ParadoxChecks::verifySecondaryIndex(path(Wege), xg, yg);
    }

    void newRouteKeepsSecondaryIndexesExact_data()
    {
        QTest::addColumn<int>("recordsPerBlock");
        QTest::addColumn<int>("indexRecordsPerBlock");
        QTest::addColumn<QString>("reg");
        QTest::newRow("into a table block with room, X block with room") << 4 << 0 << routeKey(4, 5);
        QTest::newRow("a split moves records to a new block") << 0 << 0 << routeKey(4, 5);
        QTest::newRow("a split, X blocks split too") << 0 << 6 << routeKey(4, 5);
        QTest::newRow("a new last block") << 0 << 6 << routeKey(9, 1);
        QTest::newRow("before every key, a new first X record") << 0 << 6 << QStringLiteral("SS00000001");
        QTest::newRow("lower-case key near the new one") << 0 << 6 << QStringLiteral("ss00004a");
    }

    void newRouteKeepsSecondaryIndexesExact()
    {
        QFETCH(int, recordsPerBlock);
        QFETCH(int, indexRecordsPerBlock);
        QFETCH(QString, reg);
        TableWriter::Options options;
        options.blockKilobytes = 1;
        options.recordsPerBlock = recordsPerBlock;
        LogbookContents contents = ParadoxFixture::logbook(6, 10);
        // A hand-typed key among summit 4's routes gives the lower-case case its neighbour, and
        // adds a 61st row.
        contents.wege.rows.append({QStringLiteral("SS00004a"), QStringLiteral("klein"), QStringLiteral("SS00004"), QStringLiteral("VI"),
                                   QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        ParadoxContents::write(folder(), contents, options);
        TableWriter::SecondaryOptions single;
        single.fields = QStringList{QStringLiteral("REG_RGGNr")};
        // 0 lets the index writer fill X blocks; 6 limits each X block to six records, so the
        // insert also splits X blocks.
        single.recordsPerBlock = indexRecordsPerBlock;
        const auto [x, y] = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), single);
        // Copies recordsPerBlock from single, and is marked as not maintained.
        TableWriter::SecondaryOptions composite = single;
        composite.fields = QStringList{QStringLiteral("GRD"), QStringLiteral("Weg")};
        composite.descending = {true, false};
        composite.composite = true;
        composite.maintained = false;
        const auto [xg, yg] = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), composite);
        ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
        ParadoxChecks::verifySecondaryIndex(path(Wege), xg, yg);
        // The X file's table stamp before the insert, so the insert must advance it by exactly one
        // step.
        const quint8 stamp = ParadoxBytes::u8(ParadoxFixture::readAll(x), TableHeader::TableStamp);

        openParadoxLogbook(folder())->storeNewRoute(newRoute(reg));

        ParadoxChecks::verifyKeyedTable(path(Wege));
        ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
        ParadoxChecks::verifySecondaryIndex(path(Wege), xg, yg);
        QCOMPARE(ParadoxBytes::u8(ParadoxFixture::readAll(x), TableHeader::TableStamp), ParadoxBytes::addStamp(stamp, 1));
        // The X file, read as a table with its Y file, counts 60 fixture rows, "SS00004a" and the
        // new route: 62.
        QCOMPARE(ParadoxTable(x, y, QString()).header().recordCount, 62u);
        QCOMPARE(openParadoxLogbook(folder())->storedComments(reg), std::optional<QString>(newRoute(reg).comments));
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("name longer than its field") << "long name" << "fasst 60";
        QTest::newRow("key stored already") << "duplicate" << "schon vergeben";
        QTest::newRow("sign missing from the code page") << "code page" << "Codepage";
        QTest::newRow("validity rules beside the table") << "validity" << "wege.VAL), die dieses Programm nicht kennt";
        QTest::newRow("X file without its Y file") << "lone X" << "wege.X03";
        QTest::newRow("table needs a rebuild") << "rebuild flag" << "neu aufgebaut";
        QTest::newRow("lower-case key under a driver the program does not know") << "driver" << "Sprachtreiber ANSII850";
        QTest::newRow("lower-case neighbour under a driver the program does not know") << "driver neighbour" << "Sprachtreiber intl";
        QTest::newRow("stored keys contradict the driver's order") << "contradiction" << "stehen nicht in der Ordnung";
    }

    void refusedWritesChangeNothing()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        TableWriter::Options options;
        if (situation == QLatin1String("driver")) {
            options.sortCode = 0x11;
            options.sortName = QStringLiteral("ANSII850");
        }
        LogbookContents contents = ParadoxFixture::logbook(3, 3);
        if (situation == QLatin1String("driver neighbour") || situation == QLatin1String("contradiction")) {
            contents.wege.rows[3][0] = QStringLiteral("SS00002a"); // the neighbour before SS00002001
            contents.wege.rows[4][0] = QStringLiteral("SS00002Z");
        }
        ParadoxContents::write(folder(), contents, options);
        if (situation == QLatin1String("driver neighbour")) { // the same keys under the DOS driver intl
            QFile file(path(Wege));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Sets the sort code to 0xB7, the intl code of keyOrderOfTheDrivers, and writes "intl"
            // padded with zeros over the nine-byte driver name.
            ParadoxBytes::put8(bytes, 0x29, 0xB7);
            bytes.replace(0x58 + ParadoxBytes::u16(bytes, 0x6E), 9, QByteArray("intl\0\0\0\0\0", 9));
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        }
        if (situation == QLatin1String("contradiction")) { // the two keys in byte order, against ANSIINTL
            const ParadoxTable table(path(Wege));
            const int size = table.header().recordSize;
            QFile file(path(Wege));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The fifth record of block 1, which is checked to hold "SS00002a" before it is
            // swapped with the record after it.
            const int first = int(table.header().blockOffset(1)) + 6 + 4 * size;
            QCOMPARE(table.text(QByteArray(bytes.mid(first, size)), 0), QStringLiteral("SS00002a"));
            const QByteArray a = bytes.mid(first, size);
            bytes.replace(first, size, bytes.mid(first + size, size));
            bytes.replace(first + size, size, a);
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        }
        if (situation == QLatin1String("validity"))
            QVERIFY(QFile(path(QStringLiteral("wege.VAL"))).open(QIODevice::WriteOnly));
        if (situation == QLatin1String("lone X"))
            QVERIFY(QFile::rename(TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), indexOnSummitKey()).second,
                                  path(QStringLiteral("wege.Y04"))));
        if (situation == QLatin1String("rebuild flag")) {
            QFile table(path(Wege));
            // Sets the header byte at 0x14 to 1, which the refusal reports as a table that must be
            // rebuilt.
            QVERIFY(table.open(QIODevice::ReadWrite) && table.seek(0x14) && table.putChar(1));
        }
        const auto before = ParadoxFixture::snapshot(folder());
        // routeKey(2, 1) is an odd key that no fixture row holds, so the store can fail only
        // because of the situation under test.
        NewRouteRecord route = newRoute(routeKey(2, 1));
        if (situation == QLatin1String("long name"))
            route.name = QString(61, u'x');
        if (situation == QLatin1String("driver"))
            route.reg = QStringLiteral("SS00002a01");
        if (situation == QLatin1String("driver neighbour") || situation == QLatin1String("contradiction"))
            route.reg = QStringLiteral("SS00002A");
        if (situation == QLatin1String("duplicate"))
            route.reg = routeKey(2, 2);
        if (situation == QLatin1String("code page"))
            route.name = QStringLiteral("Weg ✓");
        const QString failure = engineErrorOf([&] { openParadoxLogbook(folder())->storeNewRoute(route); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
        // The refusal leaves every file in the folder byte for byte as before.
        QCOMPARE(ParadoxFixture::snapshot(folder()), before);
    }

private:
    QString folder() const { return m_dir->path(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Optional, so that init can make a new folder for each test and drop the old one.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxWriting)
#include "tst_paradox_writing.moc"
