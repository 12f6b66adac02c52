#include "EngineErrors.h"
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "logbook/Logbook.h"
#include "paradox/BlobStore.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/TableChange.h"

#include <QTemporaryDir>
#include <QtTest>

using ParadoxFixture::routeKey;

namespace {

const QString Wege = QStringLiteral("wege.DB");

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

class TestParadoxWriting : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void readsThroughTheLogbookSeam()
    {
        ParadoxContents::write(folder(), ParadoxFixture::logbook(5, 4, QStringLiteral("alt")));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        QCOMPARE(logbook->findSummit(QStringLiteral("MÖNCH")), std::optional<QString>(QStringLiteral("SS99999")));
        QCOMPARE(logbook->findSummit(QStringLiteral("gipfel 3")), std::optional<QString>(QStringLiteral("SS00003")));
        QCOMPARE(logbook->findSummit(QStringLiteral("Gipfel")), std::nullopt);
        const QList<RouteRow> routes = logbook->routesOfSummit(QStringLiteral("SS00003"));
        QCOMPARE(routes.size(), 4);
        QCOMPARE(routes.first().reg, routeKey(3, 2));
        QCOMPARE(routes.last().name, QStringLiteral("Weg 4 am Gipfel 3"));
        QCOMPARE(logbook->routeKeysNamed(QStringLiteral("SS00003"), QStringLiteral("Weg 2 am Gipfel 3")), QStringList{routeKey(3, 4)});
        QCOMPARE(logbook->storedComments(routeKey(5, 8)), std::optional<QString>(QStringLiteral("alt")));
        QCOMPARE(logbook->storedComments(routeKey(5, 9)), std::nullopt);
        QCOMPARE(logbook->greatestRouteKey(QStringLiteral("SS00005")), std::optional<QString>(routeKey(5, 8)));
        QCOMPARE(logbook->greatestRouteKey(QStringLiteral("SS00006")), std::nullopt);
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
        ParadoxContents::write(folder(), ParadoxFixture::logbook(20, 10, stored));
        const LogbookTable before = ParadoxContents::readTable(path(Wege));
        const QByteArray tableBefore = ParadoxFixture::readAll(path(Wege));
        const QByteArray indexBefore = ParadoxFixture::readAll(path(QStringLiteral("wege.PX")));
        const QByteArray memoBefore = ParadoxFixture::readAll(path(QStringLiteral("wege.MB")));
        const QString reg = routeKey(7, 6);
        const auto memoUnitsOf = [this, &reg](const QByteArray &memo) { // the units the route's memo occupies
            const ParadoxTable table(path(Wege));
            const std::optional<TableChange::Location> location = TableChange::locate(table, reg);
            const QByteArray field = table.rawField(location->block.record(location->index, table.header().recordSize), 7);
            const BlobStore::Tail tail = BlobStore::tailOf(field);
            const qint64 first = (tail.reference & 0xFFFFFF00u) / BlobStore::Unit;
            const qint64 units = first == 0 ? 0 : (tail.reference & 0xFF) == 0xFF ? ParadoxBytes::u16(memo, int(first * BlobStore::Unit + 1)) : 1;
            return std::pair<qint64, qint64>(first, first + units);
        };
        const auto oldUnits = memoUnitsOf(memoBefore);

        QString seen;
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
        after.rows[changedRow][7] = before.rows[changedRow][7];
        QCOMPARE(after.rows, before.rows);
        // Only the memo field of that record (and the update time) differ in the table file.
        const QByteArray tableAfter = ParadoxFixture::readAll(path(Wege));
        const ParadoxTable table(path(Wege));
        const ParadoxField &tipp = table.header().fields.at(7);
        int firstDifference = -1;
        int lastDifference = -1;
        for (int i = 0x64; i < tableAfter.size(); ++i)
            if (tableAfter[i] != tableBefore[i])
                lastDifference = i, firstDifference = firstDifference < 0 ? i : firstDifference;
        QCOMPARE(tableAfter.size(), tableBefore.size());
        QCOMPARE(tableAfter.left(TableHeader::UpdateTime), tableBefore.left(TableHeader::UpdateTime));
        QVERIFY(firstDifference >= 0);
        QVERIFY(lastDifference - firstDifference < tipp.width);
        QCOMPARE((firstDifference - 0x800 - 6) % table.header().blockSize % table.header().recordSize >= tipp.offset, true);
        QCOMPARE(ParadoxFixture::readAll(path(QStringLiteral("wege.PX"))), indexBefore);
        // In the memo file only the header, the old memo's units and the new memo's units differ.
        const QByteArray memoAfter = ParadoxFixture::readAll(path(QStringLiteral("wege.MB")));
        const auto newUnits = memoUnitsOf(memoAfter);
        for (qint64 unit = 1; unit * BlobStore::Unit < memoBefore.size(); ++unit) {
            const bool concerned = (unit >= oldUnits.first && unit < oldUnits.second) || (unit >= newUnits.first && unit < newUnits.second);
            if (!concerned)
                QVERIFY2(memoAfter.mid(unit * BlobStore::Unit, BlobStore::Unit) == memoBefore.mid(unit * BlobStore::Unit, BlobStore::Unit),
                         qPrintable(QStringLiteral("unit %1 changed").arg(unit)));
        }
    }

    void manySavesKeepTheMemoFileBounded()
    {
        ParadoxContents::write(folder(), ParadoxFixture::logbook(10, 10, QString(500, u'a')));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        const QString memo = path(QStringLiteral("wege.MB"));
        const qint64 start = QFileInfo(memo).size();
        for (int save = 0; save < 150; ++save) {
            const QString reg = routeKey(save % 2 == 0 ? 3 : 8, 10); // two routes take turns
            logbook->appendComments(reg, [](const QString &) { return QString(230, u'k'); });
        }
        QCOMPARE(logbook->storedComments(routeKey(3, 10))->size(), 500 + 75 * 230);
        // Both memos end near 18 KB (5 units each); a file that kept every old copy would hold MBs.
        QVERIFY2(QFileInfo(memo).size() <= start + 2 * 2 * 5 * BlobStore::Unit, qPrintable(QString::number(QFileInfo(memo).size())));
        QCOMPARE(ParadoxContents::readTable(path(Wege)).rows.size(), 100);
    }

    void newRouteGoesToItsPlace_data()
    {
        QTest::addColumn<int>("recordsPerBlock");
        QTest::addColumn<QString>("reg");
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
        options.recordsPerBlock = recordsPerBlock;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(6, 10), options); // 10 full blocks of 6
        const QByteArray before = ParadoxFixture::readAll(path(Wege));

        openParadoxLogbook(folder())->storeNewRoute(newRoute(reg));

        ParadoxChecks::verifyKeyedTable(path(Wege));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(newRoute(reg).comments));
        QCOMPARE(logbook->routeKeysNamed(reg.left(7), QStringLiteral("Neuer Weg")), QStringList{reg});
        const LogbookTable table = ParadoxContents::readTable(path(Wege));
        QCOMPARE(table.rows.size(), 61);
        for (const QVariantList &row : table.rows)
            if (row.first() == reg)
                QCOMPARE(row, (QVariantList{reg, "Neuer Weg", reg.left(7), "VIIb", QVariant(), "VIIa", "3", newRoute(reg).comments, QVariant()}));
        // Blocks the insert does not concern keep every byte.
        const QByteArray after = ParadoxFixture::readAll(path(Wege));
        int changed = 0;
        for (int offset = 0x800; offset < before.size(); offset += 1024)
            changed += after.mid(offset, 1024) != before.mid(offset, 1024);
        changed += after.size() > before.size();
        QCOMPARE(changed, changedBlocks);
    }

    void firstRouteOfAnEmptyTable()
    {
        LogbookContents contents = ParadoxFixture::logbook(2, 2);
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
            const qint64 last = header.blockOffset(10);
            ParadoxBytes::put16(bytes, int(header.blockOffset(9)), 0);                      // block 9 ends the chain
            ParadoxBytes::put16(bytes, int(last) + 4, quint16(qint16(-header.recordSize))); // block 10 is free
            ParadoxBytes::put32(bytes, TableHeader::RecordCount, header.recordCount - 6);
            ParadoxBytes::put16(bytes, TableHeader::UsedBlocks, 9);
            ParadoxBytes::put16(bytes, TableHeader::LastBlock, 9);
            ParadoxBytes::put16(bytes, TableHeader::FirstFreeBlock, 10);
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
            file.close();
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
        QCOMPARE(table.header().firstFreeBlock, 0);
        QCOMPARE(table.header().usedBlocks, 10);
        QCOMPARE(QFileInfo(path(Wege)).size(), size);
    }

    void manyInsertsGrowTheIndexByLevels()
    {
        TableWriter::Options options;
        options.blockKilobytes = 1;
        options.indexBlockKilobytes = 1;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(2, 2), options);
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        for (int i = 0; i < 400; ++i) // keys in a scattered order
            logbook->storeNewRoute(newRoute(routeKey(1 + (i * 37) % 97, 10 + i / 97)));
        ParadoxChecks::verifyKeyedTable(path(Wege));
        QVERIFY(ParadoxTable(path(Wege)).indexHeader().indexLevels >= 2);
        QCOMPARE(logbook->routesOfSummit(QStringLiteral("SS00038")).size(), 5);
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("name longer than its field") << "long name" << "fasst 60";
        QTest::newRow("key with lower-case letters") << "lower key" << "nicht sicher bekannt";
        QTest::newRow("key stored already") << "duplicate" << "schon vergeben";
        QTest::newRow("sign missing from the code page") << "code page" << "Codepage";
        QTest::newRow("secondary index beside the table") << "secondary index" << "Sekundärindizes";
        QTest::newRow("table needs a rebuild") << "rebuild flag" << "neu aufgebaut";
        QTest::newRow("driver whose order is not known") << "driver" << "ANSII850";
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
        ParadoxContents::write(folder(), ParadoxFixture::logbook(3, 3), options);
        if (situation == QLatin1String("secondary index"))
            QVERIFY(QFile(path(QStringLiteral("wege.X02"))).open(QIODevice::WriteOnly));
        if (situation == QLatin1String("rebuild flag")) {
            QFile table(path(Wege));
            QVERIFY(table.open(QIODevice::ReadWrite) && table.seek(0x14) && table.putChar(1));
        }
        const auto before = ParadoxFixture::snapshot(folder());
        NewRouteRecord route = newRoute(routeKey(2, 1));
        if (situation == QLatin1String("long name"))
            route.name = QString(61, u'x');
        if (situation == QLatin1String("lower key"))
            route.reg = QStringLiteral("SS00002a01");
        if (situation == QLatin1String("duplicate"))
            route.reg = routeKey(2, 2);
        if (situation == QLatin1String("code page"))
            route.name = QStringLiteral("Weg ✓");
        const QString failure = engineErrorOf([&] { openParadoxLogbook(folder())->storeNewRoute(route); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
        QCOMPARE(ParadoxFixture::snapshot(folder()), before);
    }

private:
    QString folder() const { return m_dir->path(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxWriting)
#include "tst_paradox_writing.moc"
