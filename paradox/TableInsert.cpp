#include "paradox/TableChange.h"

#include "logbook/Logbook.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/TableChangeParts.h"

#include <QDateTime>

using namespace ParadoxBytes;
using namespace TableChange::Parts;

namespace TableChange {

namespace {

// Where the new record went, and the records a split moved to another block.
struct Placed
{
    int block = 0;
    QList<QByteArray> moved;
    int movedTo = 0;
};

[[noreturn]] void refusePlace(const KeyedFile &file, const QByteArray &key)
{
    refuse(file.table, QStringLiteral("die Stelle des Schlüssels „%1“ ist unter dem Sprachtreiber %2 nicht sicher bekannt; "
                                      "sicher ist sie nur für Schlüssel aus Leerzeichen, Ziffern und den Großbuchstaben A bis Z")
                           .arg(file.show(key), file.driver));
}

// A block for the new records: the head of the free list, or a new one at the end of the file.
int takeBlock(KeyedFile &file)
{
    const TableHeader &header = file.found();
    const int freeBlock = u16(file.header, TableHeader::FirstFreeBlock);
    put16(file.header, TableHeader::UsedBlocks, quint16(u16(file.header, TableHeader::UsedBlocks) + 1));
    if (freeBlock != 0) {
        const ParadoxTable::Block block = readBlock(file, freeBlock);
        put16(file.header, TableHeader::FirstFreeBlock, quint16(block.next));
        return freeBlock;
    }
    const int fileBlocks = u16(file.header, TableHeader::FileBlocks);
    if (fileBlocks >= 0xFFFF)
        refuse(file.table, QStringLiteral("die Datei hat keinen Platz für einen weiteren Block"));
    put16(file.header, TableHeader::FileBlocks, quint16(fileBlocks + 1));
    put16(file.header, TableHeader::MaxBlocks, quint16(fileBlocks + 1));
    file.data.resize(header.blockOffset(fileBlocks + 2));
    return fileBlocks + 1;
}

Placed insertIntoEmpty(KeyedFile &file, const QByteArray &record)
{
    const TableHeader &header = file.found();
    const int number = takeBlock(file);
    file.data.write(header.blockOffset(number), blockBytes(0, 0, {record}, header.blockSize, header.recordSize));
    put16(file.header, TableHeader::FirstBlock, quint16(number));
    put16(file.header, TableHeader::LastBlock, quint16(number));
    rebuildIndex(file, {{file.keyOf(record), number, 1}});
    return {number, {}, 0};
}

Placed split(KeyedFile &file, const ParadoxTable::Descent &descent, const ParadoxTable::Block &block, QList<QByteArray> records,
             int position, const QByteArray &record)
{
    const TableHeader &header = file.found();
    const int number = takeBlock(file);
    QList<QByteArray> left = records;
    QList<QByteArray> right;
    Placed placed{number, {}, number};
    if (block.next == 0 && position == records.size()) {
        right = {record}; // a new last key opens a new last block; nothing moves
    } else {
        records.insert(position, record);
        left = records.mid(0, (records.size() + 1) / 2);
        right = records.mid(left.size());
        placed.block = position < left.size() ? block.number : number;
        placed.moved = right;
        placed.moved.removeOne(record);
    }
    file.data.write(header.blockOffset(block.number), blockBytes(number, block.prev, left, header.blockSize, header.recordSize));
    file.data.write(header.blockOffset(number), blockBytes(block.next, block.number, right, header.blockSize, header.recordSize));
    if (block.next != 0)
        file.data.write(header.blockOffset(block.next) + 2, le16(quint16(number)));
    else
        put16(file.header, TableHeader::LastBlock, quint16(number));
    // The split block keeps its first key unless the new record went first.
    if (position > 0 && addEntryInPlace(file, descent, int(left.size()), {file.keyOf(right.first()), number, int(right.size())}))
        return placed;
    QList<ParadoxTable::IndexEntry> leaves = file.table.leafEntries();
    for (int i = 0; i < leaves.size(); ++i) {
        if (leaves[i].block != block.number)
            continue;
        leaves[i] = {file.keyOf(left.first()), block.number, int(left.size())};
        leaves.insert(i + 1, {file.keyOf(right.first()), number, int(right.size())});
        rebuildIndex(file, leaves);
        return placed;
    }
    refuse(file.table, QStringLiteral("der Index nennt Block %1 nicht").arg(block.number));
}

// The key a neighbouring block begins or ends with; none at the ends of the chain.
std::optional<QByteArray> neighbourKey(const KeyedFile &file, int number, bool last)
{
    if (number == 0)
        return std::nullopt;
    const ParadoxTable::Block block = readBlock(file, number);
    if (block.count == 0)
        refuse(file.table, QStringLiteral("Block %1 der Kette ist leer").arg(number));
    return file.keyOf(block.record(last ? block.count - 1 : 0, file.found().recordSize));
}

// Before anything is inserted, the keys around the place must be in the driver's order as this
// program knows it: a table that contradicts it is not written into.
void checkOrder(const KeyedFile &file, const QList<std::optional<QByteArray>> &keys)
{
    for (int i = 1; i < keys.size(); ++i) {
        if (!keys[i - 1] || !keys[i])
            continue;
        const std::optional<int> order = file.compare(*keys[i - 1], *keys[i]);
        if (!order && !file.completeOrder)
            continue; // a pair the driver's shared order does not place; the new key's neighbours are checked below
        if (!order || *order >= 0)
            refuse(file.table, QStringLiteral("die gespeicherten Schlüssel „%1“ und „%2“ stehen nicht in der Ordnung, "
                                              "die dieses Programm für den Sprachtreiber %3 kennt; in diese Ordnung wird nicht eingefügt")
                                   .arg(file.show(*keys[i - 1]), file.show(*keys[i]), file.driver));
    }
}

Placed insertIntoBlock(KeyedFile &file, const ParadoxTable::Descent &descent, const QByteArray &record)
{
    const TableHeader &header = file.found();
    const ParadoxTable::Block block = readBlock(file, descent.dataBlock);
    const std::pair<int, int> leaf = descent.path.last();
    const ParadoxTable::IndexEntry entry = file.table.indexEntries(leaf.first).at(leaf.second);
    QList<QByteArray> records;
    QList<std::optional<QByteArray>> keys{neighbourKey(file, block.prev, true)};
    for (int i = 0; i < block.count; ++i) {
        records.append(block.record(i, header.recordSize));
        keys.append(file.keyOf(records.last()));
    }
    keys.append(neighbourKey(file, block.next, false));
    if (block.count == 0 || entry.count != block.count || entry.key != keys[1])
        refuse(file.table, QStringLiteral("der Index passt nicht zu Block %1").arg(block.number));
    checkOrder(file, keys);
    const QByteArray key = file.keyOf(record);
    int position = -1;
    for (int gap = 0; gap <= block.count; ++gap) {
        const std::optional<QByteArray> &before = keys[gap];
        const std::optional<QByteArray> &after = keys[gap + 1];
        const std::optional<int> afterBefore = before ? file.compare(*before, key) : std::optional<int>(-1);
        const std::optional<int> beforeAfter = after ? file.compare(key, *after) : std::optional<int>(-1);
        if ((before && *before == key) || afterBefore == 0 || beforeAfter == 0)
            file.duplicate(key);
        if (position < 0 && afterBefore && *afterBefore < 0 && beforeAfter && *beforeAfter < 0)
            position = gap;
    }
    if (position < 0)
        refusePlace(file, key);
    if (block.count >= header.capacity())
        return split(file, descent, block, records, position, record);
    records.insert(position, record);
    const qint64 at = header.blockOffset(block.number);
    file.data.write(at + 4, le16(quint16(qint16((records.size() - 1) * header.recordSize))));
    for (int i = position; i < records.size(); ++i)
        file.data.write(at + 6 + i * header.recordSize, records[i]);
    if (position > 0) {
        countInPlace(file, descent, 1);
        return {block.number, {}, 0};
    }
    QList<ParadoxTable::IndexEntry> leaves = file.table.leafEntries(); // the block's first key changed
    for (ParadoxTable::IndexEntry &leafEntry : leaves)
        if (leafEntry.block == block.number)
            leafEntry = {key, block.number, int(records.size())};
    rebuildIndex(file, leaves);
    return {block.number, {}, 0};
}

Placed insertRecord(KeyedFile &file, const QByteArray &record)
{
    const std::optional<ParadoxTable::Descent> descent = descend(file, file.keyOf(record));
    if (!descent)
        refusePlace(file, file.keyOf(record));
    if (descent->dataBlock == 0) {
        if (file.found().firstBlock != 0 || file.found().recordCount != 0)
            refuse(file.table, QStringLiteral("der Index ist leer, die Datei nicht"));
        return insertIntoEmpty(file, record);
    }
    return insertIntoBlock(file, *descent, record);
}

// The X record of a table record found through the Y file, as it will be; its offset in the X file.
qint64 locateIndexRecord(const KeyedFile &file, const QByteArray &key)
{
    const std::optional<ParadoxTable::Descent> descent = descend(file, key);
    if (descent && descent->dataBlock != 0) {
        const ParadoxTable::Block block = readBlock(file, descent->dataBlock);
        for (int i = 0; i < block.count; ++i)
            if (file.keyOf(block.record(i, file.found().recordSize)) == key)
                return file.found().blockOffset(block.number) + 6 + qint64(i) * file.found().recordSize;
    }
    refuse(file.table, QStringLiteral("der Sekundärindex hat keinen Eintrag „%1“").arg(file.show(key)));
}

// Keeps one secondary index exact: the new table record's X record goes to its place, and the X
// records of table records a split moved get their new block number.
QList<PatchedFile> followInIndex(const ParadoxTable &table, const SecondaryIndex::Files &files, const QByteArray &record,
                                 const Placed &placed)
{
    const ParadoxTable x(files.x, files.y, QString());
    const TableHeader &xHeader = x.header();
    const SecondaryIndex::Layout layout = SecondaryIndex::layoutOf(table.header(), xHeader);
    checkSecondaryIndex(table, x, files.x, files.y);
    KeyedFile file{x, PatchedFile(files.x), PatchedFile(files.y), xHeader.bytes, layout.order.isComplete(),
                   layout.order.driverName(),
                   [&](const QByteArray &left, const QByteArray &right) { return layout.compare(xHeader, left, right); },
                   [&](const QByteArray &key) { return layout.show(xHeader, key); },
                   [&](const QByteArray &key) {
                       refuse(table, QStringLiteral("der Sekundärindex %1 hat den Eintrag „%2“ schon").arg(files.x, layout.show(xHeader, key)));
                   }};
    for (const QByteArray &moved : placed.moved) {
        const QByteArray movedRecord = layout.record(table.header(), xHeader, moved, placed.movedTo);
        file.data.write(locateIndexRecord(file, file.keyOf(movedRecord)) + xHeader.fields.last().offset,
                        movedRecord.right(2));
    }
    insertRecord(file, layout.record(table.header(), xHeader, record, placed.block));
    put32(file.header, TableHeader::RecordCount, xHeader.recordCount + 1);
    put8(file.header, TableHeader::TableStamp, addStamp(u8(file.header, TableHeader::TableStamp), 1));
    put8(file.header, TableHeader::PrimaryStampCopy, addStamp(u8(file.header, TableHeader::PrimaryStampCopy), 1));
    put32(file.header, TableHeader::UpdateTime, quint32(QDateTime::currentSecsSinceEpoch()));
    file.data.write(0, file.header);
    return changedFiles({&file.data, &file.index});
}

} // namespace

QList<PatchedFile> insert(const ParadoxTable &table, QVariantList values, const QList<SecondaryIndex::Files> &indexes)
{
    const TableHeader &header = table.header();
    if (header.fileType != 0 || header.keyFields != 1 || header.fields.first().letter != 'A' || table.indexPath().isEmpty())
        refuse(table, QStringLiteral("nur Tabellen mit einem Alpha-Schlüssel und Primärindex werden ergänzt"));
    const KeyOrder order(header);
    const QString key = values.value(0).toString();
    const auto keyText = [&table](const QByteArray &bytes) { return table.keyText(bytes); };
    KeyedFile file{table, dataFile(table), PatchedFile(table.indexPath()), touchedHeader(table), order.isComplete(),
                   order.driverName(),
                   [&](const QByteArray &left, const QByteArray &right) { return order.compare(keyText(left), keyText(right)); },
                   keyText,
                   [&](const QByteArray &) {
                       throw DuplicateRouteKey(QStringLiteral("Der Schlüssel %1 ist in %2 schon vergeben.").arg(key, table.path()));
                   }};
    std::optional<PatchedFile> memo;
    if (!table.memoPath().isEmpty())
        memo.emplace(table.memoPath());
    quint32 autoIncrement = u32(file.header, TableHeader::AutoIncrement);
    QByteArray record;
    for (int f = 0; f < header.fields.size(); ++f) {
        if (header.fields[f].letter == '+')
            values[f] = ++autoIncrement;
        record += encodeField(table, memo ? &*memo : nullptr, QByteArray(header.fields[f].width, '\0'), f, values.value(f));
    }
    if (!order.knows(key))
        refusePlace(file, file.keyOf(record));
    // A key outside the order all drivers share is looked for along the whole chain as well: the
    // same key stored at a place this program would not give it is never stored a second time.
    if (!KeyOrder::isShared(key) && locate(table, key))
        file.duplicate(file.keyOf(record));
    put32(file.header, TableHeader::AutoIncrement, autoIncrement);
    const Placed placed = insertRecord(file, record);
    put32(file.header, TableHeader::RecordCount, header.recordCount + 1);
    file.data.write(0, file.header);
    QList<PatchedFile> changes = changedFiles({memo ? &*memo : nullptr, &file.data, &file.index});
    for (const SecondaryIndex::Files &index : indexes)
        changes += followInIndex(table, index, record, placed);
    return changes;
}

} // namespace TableChange
