#pragma once

#include "paradox/IndexBuilder.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/ParadoxTable.h"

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

} // namespace ParadoxChecks
