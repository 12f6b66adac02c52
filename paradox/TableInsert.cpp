#include "paradox/TableChange.h"

#include "logbook/Logbook.h"
#include "paradox/FieldCodec.h"
#include "paradox/IndexBuilder.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/TableChangeParts.h"

using namespace ParadoxBytes;
using namespace TableChange::Parts;

namespace TableChange {

namespace {

struct InsertPlan
{
    const ParadoxTable &table;
    PatchedFile data;
    PatchedFile index;
    std::optional<PatchedFile> memo;
    QByteArray header;
};

// A block for the new records: the head of the free list, or a new one at the end of the file.
int takeBlock(InsertPlan &plan)
{
    const TableHeader &header = plan.table.header();
    const int freeBlock = u16(plan.header, TableHeader::FirstFreeBlock);
    put16(plan.header, TableHeader::UsedBlocks, quint16(u16(plan.header, TableHeader::UsedBlocks) + 1));
    if (freeBlock != 0) {
        const ParadoxTable::Block block = plan.table.readBlock(freeBlock);
        put16(plan.header, TableHeader::FirstFreeBlock, quint16(block.next));
        return freeBlock;
    }
    const int fileBlocks = u16(plan.header, TableHeader::FileBlocks);
    if (fileBlocks >= 0xFFFF)
        refuse(plan.table, QStringLiteral("die Tabelle hat keinen Platz für einen weiteren Block"));
    put16(plan.header, TableHeader::FileBlocks, quint16(fileBlocks + 1));
    put16(plan.header, TableHeader::MaxBlocks, quint16(fileBlocks + 1));
    plan.data.resize(header.blockOffset(fileBlocks + 2));
    return fileBlocks + 1;
}

void rebuildIndex(InsertPlan &plan, QList<ParadoxTable::IndexEntry> leaves)
{
    QByteArray indexHeader = plan.table.indexHeader().bytes;
    put8(indexHeader, TableHeader::IndexStamp, addStamp(u8(indexHeader, TableHeader::IndexStamp), 1));
    const QByteArray file = IndexBuilder::build(indexHeader, plan.table.indexHeader().blockSize, leaves);
    plan.index.write(0, file);
    plan.index.resize(file.size());
}

void countInPlace(InsertPlan &plan, const ParadoxTable::Descent &descent)
{
    const TableHeader &indexHeader = plan.table.indexHeader();
    const int keyLength = indexHeader.recordSize - 6;
    for (const auto &[number, entry] : descent.path) {
        const qint64 at = indexHeader.blockOffset(number) + 6 + qint64(entry) * indexHeader.recordSize + keyLength + 2;
        const qint64 count = FieldCodec::decodeInteger(plan.index.read(at, 2).constData(), 2);
        plan.index.write(at, FieldCodec::encodeInteger(count + 1, 2));
    }
    plan.index.write(TableHeader::IndexStamp, QByteArray(1, char(addStamp(u8(indexHeader.bytes, TableHeader::IndexStamp), 1))));
}

void insertIntoEmpty(InsertPlan &plan, const QByteArray &record)
{
    const TableHeader &header = plan.table.header();
    const int number = takeBlock(plan);
    plan.data.write(header.blockOffset(number), blockBytes(0, 0, {record}, header.blockSize, header.recordSize));
    put16(plan.header, TableHeader::FirstBlock, quint16(number));
    put16(plan.header, TableHeader::LastBlock, quint16(number));
    rebuildIndex(plan, {{record.left(header.keyLength()), number, 1}});
}

void split(InsertPlan &plan, const ParadoxTable::Block &block, QList<QByteArray> records, int position,
           const QByteArray &record)
{
    const TableHeader &header = plan.table.header();
    const int number = takeBlock(plan);
    QList<QByteArray> left = records;
    QList<QByteArray> right;
    if (block.next == 0 && position == records.size()) {
        right = {record}; // a new last key opens a new last block; nothing moves
    } else {
        records.insert(position, record);
        left = records.mid(0, (records.size() + 1) / 2);
        right = records.mid(left.size());
    }
    plan.data.write(header.blockOffset(block.number), blockBytes(number, block.prev, left, header.blockSize, header.recordSize));
    plan.data.write(header.blockOffset(number), blockBytes(block.next, block.number, right, header.blockSize, header.recordSize));
    if (block.next != 0)
        plan.data.write(header.blockOffset(block.next) + 2, le16(quint16(number)));
    else
        put16(plan.header, TableHeader::LastBlock, quint16(number));
    QList<ParadoxTable::IndexEntry> leaves = plan.table.leafEntries();
    for (int i = 0; i < leaves.size(); ++i) {
        if (leaves[i].block != block.number)
            continue;
        leaves[i] = {left.first().left(header.keyLength()), block.number, int(left.size())};
        leaves.insert(i + 1, {right.first().left(header.keyLength()), number, int(right.size())});
        return rebuildIndex(plan, leaves);
    }
    refuse(plan.table, QStringLiteral("der Primärindex nennt Block %1 nicht").arg(block.number));
}

void insertIntoBlock(InsertPlan &plan, const ParadoxTable::Descent &descent, const QByteArray &record, const QString &key)
{
    const TableHeader &header = plan.table.header();
    const ParadoxTable::Block block = plan.table.readBlock(descent.dataBlock);
    const std::pair<int, int> leaf = descent.path.last();
    if (plan.table.indexEntries(leaf.first).at(leaf.second).count != block.count)
        refuse(plan.table, QStringLiteral("der Primärindex passt nicht zu Block %1").arg(block.number));
    QList<QByteArray> records;
    int position = block.count;
    for (int i = 0; i < block.count; ++i) {
        records.append(block.record(i, header.recordSize));
        const int order = compareCertain(plan.table, plan.table.text(records.last(), 0), key);
        if (order == 0)
            throw DuplicateRouteKey(QStringLiteral("Der Schlüssel %1 ist in %2 schon vergeben.").arg(key, plan.table.path()));
        if (order > 0 && position == block.count)
            position = i;
    }
    if (block.count >= header.capacity())
        return split(plan, block, records, position, record);
    records.insert(position, record);
    const qint64 at = header.blockOffset(block.number);
    plan.data.write(at + 4, le16(quint16(qint16((records.size() - 1) * header.recordSize))));
    for (int i = position; i < records.size(); ++i)
        plan.data.write(at + 6 + i * header.recordSize, records[i]);
    if (position > 0)
        return countInPlace(plan, descent);
    QList<ParadoxTable::IndexEntry> leaves = plan.table.leafEntries(); // the block's first key changed
    for (ParadoxTable::IndexEntry &entry : leaves)
        if (entry.block == block.number)
            entry = {record.left(header.keyLength()), block.number, int(records.size())};
    rebuildIndex(plan, leaves);
}

} // namespace

QList<PatchedFile> insert(const ParadoxTable &table, QVariantList values)
{
    const TableHeader &header = table.header();
    if (header.keyFields != 1 || header.fields.first().letter != 'A' || table.indexPath().isEmpty())
        refuse(table, QStringLiteral("nur Tabellen mit einem Alpha-Schlüssel und Primärindex werden ergänzt"));
    if (!KeyOrder::canInsertUnder(header.sortCode, header.sortName))
        refuse(table, QStringLiteral("die Schlüsselordnung des Sprachtreibers %1 ist nicht sicher bekannt").arg(header.sortName));
    const QString key = values.value(0).toString();
    if (!KeyOrder::isCertain(key))
        refuse(table, QStringLiteral("die Ordnung des Schlüssels „%1“ unter dem Sprachtreiber ist nicht sicher bekannt").arg(key));
    InsertPlan plan{table, dataFile(table), PatchedFile(table.indexPath()), std::nullopt, touchedHeader(table)};
    if (!table.memoPath().isEmpty())
        plan.memo.emplace(table.memoPath());
    quint32 autoIncrement = u32(plan.header, TableHeader::AutoIncrement);
    QByteArray record;
    for (int f = 0; f < header.fields.size(); ++f) {
        if (header.fields[f].letter == '+')
            values[f] = ++autoIncrement;
        record += encodeField(table, plan.memo ? &*plan.memo : nullptr, QByteArray(header.fields[f].width, '\0'), f, values.value(f));
    }
    put32(plan.header, TableHeader::AutoIncrement, autoIncrement);
    const std::optional<ParadoxTable::Descent> descent = table.descend(key);
    if (!descent)
        refuse(table, QStringLiteral("die Schlüsselordnung der gespeicherten Sätze ist nicht sicher bekannt"));
    if (descent->dataBlock == 0)
        insertIntoEmpty(plan, record);
    else
        insertIntoBlock(plan, *descent, record, key);
    put32(plan.header, TableHeader::RecordCount, header.recordCount + 1);
    plan.data.write(0, plan.header);
    return changedFiles({plan.memo ? &*plan.memo : nullptr, &plan.data, &plan.index});
}

} // namespace TableChange
