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
// the chain is in key order, the header counts match it, and the primary index is exactly the
// index that the data blocks call for.
namespace ParadoxChecks {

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
    QFile index(table.indexPath());
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray stored = index.readAll();
    const QByteArray expected = IndexBuilder::build(table.indexHeader().bytes, table.indexHeader().blockSize, leaves);
    QCOMPARE(stored.size(), expected.size());
    QVERIFY2(stored == expected, "the primary index does not match the data blocks");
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
    QFile y(yPath);
    QVERIFY(y.open(QIODevice::ReadOnly));
    QVERIFY2(y.readAll() == IndexBuilder::build(x.indexHeader().bytes, x.indexHeader().blockSize, leaves),
             "the Y file does not match the X blocks");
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
