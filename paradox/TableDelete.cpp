/*
 * Plans the deletion of one record from a keyed table and from each secondary index given. remove
 * checks the table's shape, frees the record's memo values, descends the primary index and hands
 * over to removeRecord, which either moves the block's later records up and changes index counts
 * in place, or frees an emptied block and rebuilds the index. Each X file is then handled as a
 * keyed file of its own: find locates the X record built from the deleted record, and the same
 * removeRecord takes it out. Header changes collect in the KeyedFile's planned header, written at
 * offset 0 last.
 */
#include "paradox/TableChange.h"

#include "paradox/BlobStore.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/TableChangeParts.h"

#include <QDateTime>

using namespace ParadoxBytes;
using namespace TableChange::Parts;

namespace TableChange {

namespace {

// The level-1 entry of block `number` among `leaves`; refuses when the index does not name it.
int entryOf(const KeyedFile &file, const QList<ParadoxTable::IndexEntry> &leaves, int number)
{
    // Linear search by block number over the level-1 entries.
    for (int i = 0; i < leaves.size(); ++i)
        if (leaves[i].block == number)
            return i;
    // refuse throws, so the function never falls off its end.
    refuse(file.table, QStringLiteral("der Index nennt Block %1 nicht").arg(number));
}

// Block `block` leaves the chain and becomes the head of the free list; its bytes stay as they
// are but for the link to the next free block and the empty count.
void freeBlock(KeyedFile &file, const ParadoxTable::Block &block)
{
    const TableHeader &header = file.found();
    // The previous block's next link (offset 0) skips the freed block; without a previous block
    // the header's first block moves on.
    if (block.prev != 0)
        file.data.write(header.blockOffset(block.prev), le16(quint16(block.next)));
    else
        put16(file.header, TableHeader::FirstBlock, quint16(block.next));
    // Likewise the next block's prev link (offset 2), or the header's last block.
    if (block.next != 0)
        file.data.write(header.blockOffset(block.next) + 2, le16(quint16(block.prev)));
    else
        put16(file.header, TableHeader::LastBlock, quint16(block.prev));
    // The freed block's next link now points to the old free-list head, and its last-record offset
    // -recordSize marks it empty.
    file.data.write(header.blockOffset(block.number), le16(u16(file.header, TableHeader::FirstFreeBlock)));
    file.data.write(header.blockOffset(block.number) + 4, le16(quint16(qint16(-header.recordSize))));
    put16(file.header, TableHeader::FirstFreeBlock, quint16(block.number));
    // Only the used count drops; the block stays in the file, so the file's block count is
    // unchanged.
    put16(file.header, TableHeader::UsedBlocks, quint16(u16(file.header, TableHeader::UsedBlocks) - 1));
}

// Takes record `index` out of block `number`. `descent`, when it leads to that block, lets the
// counts of the primary index change in place; otherwise the index is rebuilt from its entries.
void removeRecord(KeyedFile &file, int number, int index, const std::optional<ParadoxTable::Descent> &descent)
{
    const TableHeader &header = file.found();
    const ParadoxTable::Block block = readBlock(file, number);
    if (index >= block.count)
        refuse(file.table, QStringLiteral("Block %1 hat keinen Satz %2").arg(number).arg(index + 1));
    // Counts may change in place only where the index led to this block, the first record (the
    // block's key) stays and the block does not empty; deleting record 0, or the only record,
    // forces a rebuild.
    const bool counted = descent && descent->dataBlock == number && !descent->path.isEmpty() && index > 0 && block.count > 1;
    QList<ParadoxTable::IndexEntry> leaves;
    int at = -1;
    ParadoxTable::IndexEntry entry;
    if (counted) {
        const std::pair<int, int> leaf = descent->path.last();
        entry = file.table.indexEntries(leaf.first).value(leaf.second);
    } else {
        leaves = file.table.leafEntries();
        at = entryOf(file, leaves, number);
        entry = leaves[at];
    }
    // The entry must name this block, its count as read and its first key; any mismatch refuses
    // the whole deletion.
    if (entry.block != number || entry.count != block.count || entry.key != file.keyOf(block.record(0, header.recordSize)))
        refuse(file.table, QStringLiteral("der Index passt nicht zu Block %1").arg(number));
    if (block.count == 1) {
        // The only block of the chain would leave the table empty.
        if (block.prev == 0 && block.next == 0)
            refuse(file.table, QStringLiteral("danach wäre sie leer; wie das Logbuchprogramm eine leer gewordene Tabelle "
                                              "hinterlässt, ist nicht sicher bekannt"));
        if (number == 1)
            refuse(file.table, QStringLiteral("Block 1 würde leer; wie das Logbuchprogramm dann die Blöcke ordnet, "
                                              "ist für diese Tabellenstufe nicht sicher bekannt"));
        freeBlock(file, block);
        // The emptied block's entry goes and the index is rebuilt, as a block left the chain.
        leaves.removeAt(at);
        rebuildIndex(file, leaves);
        return;
    }
    // The records after it move up; the place the last one leaves is cleared.
    const qint64 start = header.blockOffset(number);
    // With 4 records of 20 bytes and index 1, the 40 bytes of records 2 and 3 move to record 1's
    // place, followed by 20 zeros over the old last slot, and the last-record offset becomes 40.
    const int after = (block.count - 1 - index) * header.recordSize;
    file.data.write(start + 4, le16(quint16(qint16((block.count - 2) * header.recordSize))));
    file.data.write(start + 6 + qint64(index) * header.recordSize,
                    block.bytes.mid(6 + (index + 1) * header.recordSize, after) + QByteArray(header.recordSize, '\0'));
    if (counted) {
        countInPlace(file, *descent, -1);
        return;
    }
    leaves[at].count = block.count - 1;
    // With record 0 gone the old record 1 becomes the block's first key.
    if (index == 0)
        leaves[at].key = file.keyOf(block.record(1, header.recordSize));
    rebuildIndex(file, leaves);
}

// Where `key` lies in the file: by its primary index, or along the chain where the index cannot
// lead to it. The descent is set when the index led there.
std::optional<std::pair<int, int>> find(const KeyedFile &file, const QByteArray &key, std::optional<ParadoxTable::Descent> &descent)
{
    const TableHeader &header = file.found();
    descent = descend(file, key);
    if (descent && descent->dataBlock != 0) {
        const ParadoxTable::Block block = readBlock(file, descent->dataBlock);
        for (int i = 0; i < block.count; ++i)
            if (file.keyOf(block.record(i, header.recordSize)) == key)
                return std::pair{block.number, i};
    }
    // Reset so that removeRecord rebuilds rather than counts in place when the index did not lead
    // to the record.
    descent.reset();
    for (int number = header.firstBlock, steps = 0; number != 0; ++steps) {
        // More steps than blocks in the file can only come from a loop in the chain.
        if (steps > header.fileBlocks)
            refuse(file.table, QStringLiteral("die Blockkette hat einen Zyklus"));
        const ParadoxTable::Block block = readBlock(file, number);
        for (int i = 0; i < block.count; ++i)
            if (file.keyOf(block.record(i, header.recordSize)) == key)
                return std::pair{block.number, i};
        number = block.next;
    }
    return std::nullopt;
}

// Keeps one secondary index exact: the X record of the deleted table record, which lay in table
// block `block`, is taken out as a record of the X file.
QList<PatchedFile> removeFromIndex(const ParadoxTable &table, const SecondaryIndex::Files &files, const QByteArray &record, int block)
{
    // The X file is opened with its Y file as primary index.
    const ParadoxTable x(files.x, files.y, QString());
    const TableHeader &xHeader = x.header();
    const SecondaryIndex::Layout layout = SecondaryIndex::layoutOf(table.header(), xHeader);
    checkSecondaryIndex(table, x, files.x, files.y);
    // The header starts as the X header as found; no duplicate handler is needed for a deletion.
    KeyedFile file{x, PatchedFile(files.x), PatchedFile(files.y), xHeader.bytes, layout.order.isComplete(),
                   layout.order.driverName(),
                   [&](const QByteArray &left, const QByteArray &right) { return layout.compare(xHeader, left, right); },
                   [&](const QByteArray &key) { return layout.show(xHeader, key); },
                   {}};
    // The X record is built from the deleted table record and the block it lay in before the
    // deletion.
    const QByteArray key = file.keyOf(layout.record(table.header(), xHeader, record, block));
    std::optional<ParadoxTable::Descent> descent;
    const std::optional<std::pair<int, int>> place = find(file, key, descent);
    if (!place)
        refuse(table, QStringLiteral("der Sekundärindex %1 hat keinen Eintrag „%2“").arg(files.x, layout.show(xHeader, key)));
    removeRecord(file, place->first, place->second, descent);
    // The record count comes from the X header as found; the X file's own stamp and its copy of
    // the primary stamp each move one step.
    put32(file.header, TableHeader::RecordCount, xHeader.recordCount - 1);
    put8(file.header, TableHeader::TableStamp, addStamp(u8(file.header, TableHeader::TableStamp), 1));
    put8(file.header, TableHeader::PrimaryStampCopy, addStamp(u8(file.header, TableHeader::PrimaryStampCopy), 1));
    put32(file.header, TableHeader::UpdateTime, quint32(QDateTime::currentSecsSinceEpoch()));
    // Written after removeRecord, since freeBlock may have changed the planned header.
    file.data.write(0, file.header);
    return changedFiles({&file.data, &file.index});
}

} // namespace

QList<PatchedFile> remove(const ParadoxTable &table, const Location &location, const QList<SecondaryIndex::Files> &indexes)
{
    const TableHeader &header = table.header();
    // Only a table of file type 0 with one key field, an alpha first field and a primary index is
    // accepted.
    if (header.fileType != 0 || header.keyFields != 1 || header.fields.first().letter != 'A' || table.indexPath().isEmpty())
        refuse(table, QStringLiteral("nur aus Tabellen mit einem Alpha-Schlüssel und Primärindex wird gelöscht"));
    const KeyOrder order(header);
    const auto keyText = [&table](const QByteArray &bytes) { return table.keyText(bytes); };
    // The planned header starts already touched: stamp one step on, update time now.
    KeyedFile file{table, dataFile(table), PatchedFile(table.indexPath()), touchedHeader(table), order.isComplete(),
                   order.driverName(),
                   [&](const QByteArray &left, const QByteArray &right) { return order.compare(keyText(left), keyText(right)); },
                   keyText, {}};
    const QByteArray record = location.block.record(location.index, header.recordSize);
    std::optional<PatchedFile> memo;
    if (!table.memoPath().isEmpty())
        memo.emplace(table.memoPath());
    for (int f = 0; f < header.fields.size(); ++f) {
        const QByteArray field = table.rawField(record, f);
        // Non-memo fields and memo values held inside the record need nothing in the memo file.
        if (!header.fields[f].isBlob() || (BlobStore::tailOf(field).reference & 0xFFFFFF00u) == 0)
            continue;
        if (!memo)
            refuse(table, QStringLiteral("die Memo-Datei %1 fehlt").arg(table.memoFileName()));
        // The value is freed in the planned memo file only.
        BlobStore::discard(*memo, field);
    }
    const QByteArray key = file.keyOf(record);
    // The descent is taken before any planned change; where it leads elsewhere than the located
    // block, removeRecord rebuilds the index.
    const std::optional<ParadoxTable::Descent> descent = descend(file, key);
    removeRecord(file, location.block.number, location.index, descent);
    put32(file.header, TableHeader::RecordCount, header.recordCount - 1);
    // Written last, as removeRecord may have changed the first, last, free or used block numbers
    // in the planned header.
    file.data.write(0, file.header);
    QList<PatchedFile> changes = changedFiles({memo ? &*memo : nullptr, &file.data, &file.index});
    for (const SecondaryIndex::Files &index : indexes)
        changes += removeFromIndex(table, index, record, location.block.number);
    return changes;
}

} // namespace TableChange
