#pragma once

#include "paradox/BlobStore.h"
#include "paradox/IndexBuilder.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/ParadoxTable.h"
#include "paradox/SecondaryIndex.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <QtTest>

// Structural checks of a keyed table after a write, independent of the way the write was made:
// the chain is in key order, the header counts match it, and the primary index says what the
// data blocks say.
namespace ParadoxChecks {

// The primary index of `table` (its .PX, or the Y file of an X file) against the level-1 entries
// its data chain calls for (`leaves`): walked from the root, every level-1 entry names its
// block's first key and record count in chain order, every higher entry the first key and the
// record sum of the block below it; each index block is used once and holds at most as many
// entries as fit; one chain links exactly the blocks in use; the header counts fit. An index
// rebuilt whole and one changed in place both pass.
inline void verifyIndex(const ParadoxTable &table, const QList<ParadoxTable::IndexEntry> &leaves)
{
    const TableHeader &header = table.indexHeader();
    if (leaves.isEmpty()) {
        QCOMPARE(int(header.indexLevels), 0);
        return;
    }
    QVERIFY(header.indexLevels >= 1);
    const int capacity = (header.blockSize - 6) / header.recordSize;
    QList<ParadoxTable::IndexEntry> level{{QByteArray(), header.indexRoot, 0}};
    QSet<int> used;
    quint32 entries = 0;
    for (int depth = header.indexLevels; depth >= 1; --depth) {
        QList<ParadoxTable::IndexEntry> below;
        for (const ParadoxTable::IndexEntry &parent : std::as_const(level)) {
            QVERIFY2(!used.contains(parent.block), qPrintable(QStringLiteral("index block %1 is used twice").arg(parent.block)));
            used.insert(parent.block);
            const QList<ParadoxTable::IndexEntry> children = table.indexEntries(parent.block);
            QVERIFY2(!children.isEmpty() && children.size() <= capacity,
                     qPrintable(QStringLiteral("index block %1 holds %2 entries").arg(parent.block).arg(children.size())));
            if (depth < header.indexLevels) {
                QVERIFY2(parent.key == children.first().key, qPrintable(QStringLiteral("the key of index block %1 above it").arg(parent.block)));
                int sum = 0;
                for (const ParadoxTable::IndexEntry &child : children)
                    sum += child.count;
                QCOMPARE(parent.count, sum);
            }
            entries += quint32(children.size());
            below += children;
        }
        level = below;
    }
    QCOMPARE(level.size(), leaves.size());
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        QVERIFY2(level[i].key == leaves[i].key && level[i].block == leaves[i].block && level[i].count == leaves[i].count,
                 qPrintable(QStringLiteral("level-1 entry %1: block %2 with %3 records, the chain has block %4 with %5")
                                .arg(i).arg(level[i].block).arg(level[i].count).arg(leaves[i].block).arg(leaves[i].count)));
    }
    QCOMPARE(header.recordCount, entries);
    QCOMPARE(int(header.usedBlocks), int(used.size()));
    QSet<int> chained;
    int last = 0;
    for (int number = header.firstBlock; number != 0; number = table.readIndexBlock(number).next) {
        QVERIFY2(used.contains(number) && !chained.contains(number), qPrintable(QStringLiteral("index chain at block %1").arg(number)));
        chained.insert(number);
        last = number;
    }
    QCOMPARE(chained, used);
    QCOMPARE(last, int(header.lastBlock));
    QCOMPARE(QFileInfo(table.indexPath()).size(), header.blockOffset(header.fileBlocks + 1));
}

inline void verifyKeyedTable(const QString &dbPath)
{
    const ParadoxTable table(dbPath);
    const TableHeader &header = table.header();
    QList<ParadoxTable::IndexEntry> leaves;
    QString previous;
    int records = 0;
    int blocks = 0;
    for (int number = header.firstBlock; number != 0;) {
        const ParadoxTable::Block block = table.readBlock(number);
        QVERIFY2(block.count > 0, "an empty block in the chain");
        leaves.append({block.record(0, header.recordSize).left(header.keyLength()), number, block.count});
        for (int i = 0; i < block.count; ++i) {
            const QString key = table.text(block.record(i, header.recordSize), 0);
            QVERIFY2(previous.isEmpty() || KeyOrder(header).compare(previous, key).value_or(0) < 0, qPrintable(previous + u' ' + key));
            previous = key;
        }
        records += block.count;
        ++blocks;
        QCOMPARE(block.next == 0, number == header.lastBlock);
        number = block.next;
    }
    QCOMPARE(quint32(records), header.recordCount);
    QCOMPARE(blocks, header.usedBlocks);
    QCOMPARE(ParadoxBytes::u16(header.bytes, TableHeader::MaxBlocks), quint16(header.fileBlocks));
    verifyIndex(table, leaves);
    if (QTest::currentTestFailed())
        return;
    const quint8 offset = header.sortCode == 0 ? 0 : quint8(header.sortCode + 2);
    QCOMPARE(ParadoxBytes::u8(table.indexHeader().bytes, TableHeader::IndexStamp),
             ParadoxBytes::addStamp(ParadoxBytes::u8(header.bytes, TableHeader::TableStamp), offset));
}

// A secondary index after a write: one X record per table record holding its fields and the
// number of the block the table record lies in, the X chain in the index's order, the Y file
// exactly the index its X blocks call for, and the stamps tied to the table's as the engine ties them.
inline void verifySecondaryIndex(const QString &dbPath, const QString &xPath, const QString &yPath)
{
    const ParadoxTable table(dbPath);
    const TableHeader &header = table.header();
    QHash<QByteArray, QByteArray> expected; // by table key: the X record
    const ParadoxTable x(xPath, yPath, QString());
    const TableHeader &xHeader = x.header();
    const SecondaryIndex::Layout layout = SecondaryIndex::layoutOf(header, xHeader);
    for (int number = header.firstBlock; number != 0;) {
        const ParadoxTable::Block block = table.readBlock(number);
        for (int i = 0; i < block.count; ++i) {
            const QByteArray record = block.record(i, header.recordSize);
            expected.insert(record.left(header.keyLength()), layout.record(header, xHeader, record, number));
        }
        number = block.next;
    }
    QList<ParadoxTable::IndexEntry> leaves;
    QByteArray previous;
    int records = 0;
    int blocks = 0;
    for (int number = xHeader.firstBlock; number != 0;) {
        const ParadoxTable::Block block = x.readBlock(number);
        QVERIFY2(block.count > 0, "an empty X block in the chain");
        leaves.append({block.record(0, xHeader.recordSize).left(xHeader.keyLength()), number, block.count});
        for (int i = 0; i < block.count; ++i) {
            const QByteArray record = block.record(i, xHeader.recordSize);
            const QByteArray tableKey = record.mid(xHeader.fields[layout.tableFields.size()].offset, header.keyLength());
            QVERIFY2(expected.value(tableKey) == record, qPrintable(QStringLiteral("X record of %1 in block %2")
                                                                     .arg(layout.show(xHeader, record)).arg(number)));
            QVERIFY2(previous.isEmpty() || layout.compare(xHeader, previous, record).value_or(0) < 0,
                     qPrintable(layout.show(xHeader, previous) + QStringLiteral(" before ") + layout.show(xHeader, record)));
            previous = record;
        }
        records += block.count;
        ++blocks;
        QCOMPARE(block.next == 0, number == xHeader.lastBlock);
        number = block.next;
    }
    QCOMPARE(records, int(expected.size()));
    QCOMPARE(xHeader.recordCount, header.recordCount);
    QCOMPARE(blocks, xHeader.usedBlocks);
    QCOMPARE(ParadoxBytes::u16(xHeader.bytes, TableHeader::MaxBlocks), quint16(xHeader.fileBlocks));
    verifyIndex(x, leaves);
    if (QTest::currentTestFailed())
        return;
    const quint8 offset = header.sortCode == 0 ? 0 : quint8(header.sortCode + 2);
    using ParadoxBytes::u8;
    QCOMPARE(u8(xHeader.bytes, TableHeader::PrimaryStampCopy), u8(table.indexHeader().bytes, TableHeader::IndexStamp));
    QCOMPARE(u8(x.indexHeader().bytes, TableHeader::IndexStamp), ParadoxBytes::addStamp(u8(xHeader.bytes, TableHeader::TableStamp), offset));
    QCOMPARE(u8(xHeader.bytes, 0x2E), u8(header.bytes, 0x2E));
    QCOMPARE(u8(xHeader.bytes, TableHeader::IndexStamp), quint8(0xFF));
}

// The memo file holds exactly what the records refer to: every block of its own and every used
// slot of a shared block belongs to one memo value of a record, and everything else is free.
inline void verifyMemoFile(const QString &dbPath)
{
    const ParadoxTable table(dbPath);
    const TableHeader &header = table.header();
    QMap<qint64, QSet<int>> referenced; // by block offset: the slots (0xFF: the block itself)
    for (const QByteArray &record : table.allRecords())
        for (int f = 0; f < header.fields.size(); ++f) {
            if (!header.fields[f].isBlob())
                continue;
            const quint32 reference = BlobStore::tailOf(table.rawField(record, f)).reference;
            if ((reference & 0xFFFFFF00u) == 0)
                continue;
            QVERIFY2(!referenced[reference & 0xFFFFFF00u].contains(int(reference & 0xFF)), "two records refer to one memo");
            referenced[reference & 0xFFFFFF00u].insert(int(reference & 0xFF));
        }
    QFile memo(table.memoPath());
    QVERIFY(memo.open(QIODevice::ReadOnly));
    const QByteArray bytes = memo.readAll();
    QCOMPARE(bytes.size() % BlobStore::Unit, 0);
    QMap<qint64, QSet<int>> used;
    for (qint64 at = BlobStore::Unit; at < bytes.size();) {
        const int type = ParadoxBytes::u8(bytes, int(at));
        const int units = ParadoxBytes::u16(bytes, int(at) + 1);
        QVERIFY2(units >= 1 && (type == 2 || type == 3 || type == 4), qPrintable(QStringLiteral("memo unit at %1").arg(at)));
        if (type == 2)
            used[at].insert(0xFF);
        for (int slot = 0; type == 3 && slot < 64; ++slot)
            if (ParadoxBytes::u8(bytes, int(at) + 0x0C + 5 * slot) != 0)
                used[at].insert(slot);
        QVERIFY2(type != 3 || used.contains(at), "a shared memo block without a used slot is not marked free");
        at += qint64(units) * BlobStore::Unit;
    }
    QCOMPARE(used, referenced);
}

} // namespace ParadoxChecks
