/*
 * Builds the pieces each planned table change is made of: refusals that stop a change before
 * anything is handed back, the byte images of headers, fields and data blocks, and the reading and
 * adjusting of keyed files through their primary index. A KeyedFile carries the planned data and
 * index bytes; readBlock and addEntryInPlace read those planned bytes, while descend reads the
 * index as found. Each index stamp is computed from the header as found, so writing it more than
 * once in one plan still leaves it one step on. descend gives the path that countInPlace and
 * addEntryInPlace change in place; rebuildIndex replaces the whole index where no usable path
 * exists.
 */
#include "paradox/TableChangeParts.h"

#include "logbook/Failure.h"
#include "paradox/BlobStore.h"
#include "paradox/CodePage.h"
#include "paradox/FieldCodec.h"
#include "paradox/IndexBuilder.h"
#include "paradox/ParadoxBytes.h"

#include <QDateTime>

using namespace ParadoxBytes;

namespace TableChange::Parts {

void refuse(const ParadoxTable &table, const QString &why)
{
    // The message names the table's path; since this throws, no PatchedFile of the refused plan
    // reaches the caller.
    throw EngineError(QStringLiteral("In die Tabelle %1 wird nicht geschrieben: %2.").arg(table.path(), why));
}

PatchedFile dataFile(const ParadoxTable &table)
{
    PatchedFile data(table.path());
    // The offset of the block after the last one is where the last block ends, so with fileBlocks
    // 5 a file that stops inside block 5 is padded with zeros to the end of block 5.
    const qint64 length = table.header().blockOffset(table.header().fileBlocks + 1);
    if (data.size() < length)
        data.resize(length);
    return data;
}

QByteArray touchedHeader(const ParadoxTable &table)
{
    QByteArray header = table.header().bytes;
    // The stamp is taken from the header as found and moved one step; the update time is only
    // written where hasDataHeader holds.
    put8(header, TableHeader::TableStamp, addStamp(u8(header, TableHeader::TableStamp), 1));
    if (table.header().hasDataHeader())
        put32(header, TableHeader::UpdateTime, quint32(QDateTime::currentSecsSinceEpoch()));
    return header;
}

QByteArray encodeField(const ParadoxTable &table, PatchedFile *memo, const QByteArray &oldField, int field, const QVariant &value)
{
    const ParadoxField &definition = table.header().fields.at(field);
    // A field other than a memo or graphic is encoded alone; no memo file is touched.
    if (!definition.isBlob())
        return FieldCodec::encode(definition, value, table.header().codePage);
    bool ok = true;
    // A string is converted to the table's code page, with ok cleared when a character has no code
    // there; any other value is taken as its raw bytes.
    QByteArray content = value.typeId() == QMetaType::QString ? CodePage::encode(table.header().codePage, value.toString(), &ok)
                                                              : value.toByteArray();
    if (!ok)
        refuse(table, QStringLiteral("ein Zeichen im Feld %1 fehlt in der Codepage %2").arg(definition.name).arg(table.header().codePage));
    // Only a non-empty graphic gets the prefix, so an empty value stays empty and can reach the
    // shortcut below.
    if (definition.letter == 'G' && !content.isEmpty())
        content = BlobStore::withGraphicPrefix(content);
    if (!memo) {
        // Without a memo file only values that fit in the record can be written, and only over
        // a value that did not lie in the memo file either.
        if ((BlobStore::tailOf(oldField).reference & 0xFFFFFF00u) != 0 || content.size() > definition.width - 10)
            refuse(table, QStringLiteral("die Memo-Datei %1 fehlt").arg(table.memoFileName()));
        return BlobStore::inRecord(definition.width, content);
    }
    // An empty value over a field that is all zeros returns the old bytes, so clearing a blank
    // memo changes neither the record nor the memo file.
    if (content.isEmpty() && oldField.count('\0') == oldField.size())
        return oldField;
    return BlobStore::store(*memo, oldField, content);
}

QList<PatchedFile> changedFiles(std::initializer_list<PatchedFile *> files)
{
    QList<PatchedFile> changed;
    // Absent (null) and unchanged files are left out, so the caller writes only what the plan
    // alters; the list holds copies of the plans.
    for (PatchedFile *file : files)
        if (file && file->isChanged())
            changed.append(*file);
    return changed;
}

QByteArray blockBytes(int next, int prev, const QList<QByteArray> &records, int blockSize, int recordSize)
{
    QByteArray block(blockSize, '\0');
    put16(block, 0, quint16(next));
    put16(block, 2, quint16(prev));
    // Offset 4 holds the offset of the last record, not a count: three records of 20 bytes give
    // 40, and an empty list gives -20, the mark of an empty block.
    put16(block, 4, quint16(qint16((records.size() - 1) * recordSize)));
    for (int i = 0; i < records.size(); ++i)
        block.replace(6 + i * recordSize, recordSize, records[i]);
    return block;
}

ParadoxTable::Block readBlock(const KeyedFile &file, int number)
{
    const TableHeader &header = file.found();
    // The bound is read from the planned header, so a block a planned split appended at the end
    // counts as inside the file.
    if (number < 1 || number > u16(file.header, TableHeader::FileBlocks))
        refuse(file.table, QStringLiteral("Block %1 liegt außerhalb der Datei").arg(number));
    ParadoxTable::Block block;
    block.number = number;
    // The bytes come from the planned data file, so earlier writes of the same plan are seen.
    block.bytes = file.data.read(header.blockOffset(number), header.blockSize);
    block.next = u16(block.bytes, 0);
    block.prev = u16(block.bytes, 2);
    const int lastOffset = i16(block.bytes, 4);
    // The last-record offset must be -recordSize (empty) or a non-negative multiple within
    // capacity: with recordSize 20, 40 gives count 3, while 30, -10 or an offset beyond capacity
    // is refused.
    if (lastOffset < -header.recordSize || (lastOffset + header.recordSize) % header.recordSize != 0
        || (lastOffset + header.recordSize) / header.recordSize > header.capacity())
        refuse(file.table, QStringLiteral("Block %1 hat eine ungültige Satzzahl").arg(number));
    block.count = (lastOffset + header.recordSize) / header.recordSize;
    return block;
}

namespace {

// Under an order that places every key: the last entry (after the first) whose key is not after
// `key`, else the first, found by halving, as ParadoxTable::entryFor finds it by walking. An
// index whose entries are out of order may lead elsewhere than the walk; the insert's checks of
// the keys around its place refuse such a table either way.
std::optional<int> lastNotAfter(const KeyedFile &file, const QList<ParadoxTable::IndexEntry> &entries, const QByteArray &key)
{
    qsizetype low = 1; // entries[low - 1] is taken unless a later one is not after the key
    qsizetype high = entries.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        // One key of unknown place stops the halving and the whole search falls back to the walk,
        // which decides how such entries are treated.
        const std::optional<int> compared = file.compare(entries[middle].key, key);
        if (!compared)
            return ParadoxTable::entryFor(entries, [&](const QByteArray &entryKey) { return file.compare(entryKey, key); });
        if (*compared > 0)
            high = middle;
        else
            low = middle + 1;
    }
    // With entry keys A, D, G and key E: G is after E, so high becomes 2; D is not, so low becomes
    // 2 and entry 1 (D) is taken. A key before A leaves low at 1 and takes entry 0.
    return int(low - 1);
}

} // namespace

std::optional<ParadoxTable::Descent> descend(const KeyedFile &file, const QByteArray &key)
{
    const TableHeader &indexHeader = file.table.indexHeader();
    ParadoxTable::Descent descent;
    // An index without levels yields an empty path, so the in-place updates are not used for it
    // (removeRecord needs a path, addEntryInPlace returns false).
    if (indexHeader.indexLevels == 0)
        return descent;
    int number = indexHeader.indexRoot;
    for (int level = indexHeader.indexLevels; level >= 1; --level) {
        // Entries come from the primary index as found, so the path reflects the index before this
        // plan changes it.
        const QList<ParadoxTable::IndexEntry> entries = file.table.indexEntries(number);
        if (entries.isEmpty())
            refuse(file.table, QStringLiteral("der Index hat einen leeren Block %1").arg(number));
        const std::optional<int> taken = file.completeOrder ? lastNotAfter(file, entries, key)
                                                            : ParadoxTable::entryFor(entries, [&](const QByteArray &entryKey) {
                                                                  return file.compare(entryKey, key);
                                                              });
        // No certain place: the caller searches the chain instead.
        if (!taken)
            return std::nullopt;
        descent.path.append({number, *taken});
        // The chosen entry names the block one level down; after level 1 it is the data block.
        number = entries[*taken].block;
    }
    descent.dataBlock = number;
    return descent;
}

void rebuildIndex(KeyedFile &file, const QList<ParadoxTable::IndexEntry> &leaves)
{
    QByteArray indexHeader = file.table.indexHeader().bytes;
    // The stamp starts from the found header, so the rebuilt index is one step past the index as
    // found.
    put8(indexHeader, TableHeader::IndexStamp, addStamp(u8(indexHeader, TableHeader::IndexStamp), 1));
    const QByteArray bytes = IndexBuilder::build(indexHeader, file.table.indexHeader().blockSize, leaves);
    file.index.write(0, bytes);
    // Resizing after the write cuts off the old blocks beyond the new image when the rebuilt index
    // is shorter.
    file.index.resize(bytes.size());
}

void countInPlace(KeyedFile &file, const ParadoxTable::Descent &descent, int delta)
{
    const TableHeader &indexHeader = file.table.indexHeader();
    // Each entry is the key followed by six bytes; the count is the 2-byte integer starting two
    // bytes after the key.
    const int keyLength = indexHeader.recordSize - 6;
    for (const auto &[number, entry] : descent.path) {
        const qint64 at = indexHeader.blockOffset(number) + 6 + qint64(entry) * indexHeader.recordSize + keyLength + 2;
        // Read from the planned index, so deltas of the same plan add up.
        const qint64 count = FieldCodec::decodeInteger(file.index.read(at, 2).constData(), 2);
        file.index.write(at, FieldCodec::encodeInteger(count + delta, 2));
    }
    // The stamp comes from the found header, so repeated calls still leave it one step on.
    file.index.write(TableHeader::IndexStamp, QByteArray(1, char(addStamp(u8(indexHeader.bytes, TableHeader::IndexStamp), 1))));
}

bool addEntryInPlace(KeyedFile &file, const ParadoxTable::Descent &descent, int keptCount, const ParadoxTable::IndexEntry &added)
{
    if (descent.path.isEmpty())
        return false;
    const TableHeader &indexHeader = file.table.indexHeader();
    const int recordSize = indexHeader.recordSize;
    const int keyLength = recordSize - 6;
    const auto [leaf, at] = descent.path.last();
    const qint64 offset = indexHeader.blockOffset(leaf);
    QByteArray block = file.index.read(offset, indexHeader.blockSize);
    const int lastOffset = i16(block, 4);
    // An empty or malformed leaf block is left to the rebuild.
    if (lastOffset < 0 || lastOffset % recordSize != 0)
        return false;
    const int count = lastOffset / recordSize + 1;
    // The leaf needs room for one more entry: where 10 fit, a leaf holding 9 takes the new one as
    // its tenth and a leaf holding 10 is left to the rebuild.
    if (at < 0 || at >= count || count >= (indexHeader.blockSize - 6) / recordSize)
        return false;
    const int entryAt = 6 + at * recordSize;
    block.replace(entryAt + keyLength + 2, 2, FieldCodec::encodeInteger(keptCount, 2));
    // The local copy grows by one entry; only bytes inside the block are written back below.
    block.insert(entryAt + recordSize, IndexBuilder::entryBytes(added));
    put16(block, 4, quint16(qint16(count * recordSize)));
    file.index.write(offset + 4, block.mid(4, 2));
    // Entries at through the new last one are written: count - at + 1 entries, e.g. with 3 entries
    // and at 1 the updated entry 1, the added one and the old entry 2.
    file.index.write(offset + entryAt, block.mid(entryAt, (count - at + 1) * recordSize));
    // Every entry on the path above the leaf counts one record more.
    for (qsizetype level = 0; level + 1 < descent.path.size(); ++level) {
        const auto [number, entry] = descent.path[level];
        const qint64 countAt = indexHeader.blockOffset(number) + 6 + qint64(entry) * recordSize + keyLength + 2;
        const qint64 below = FieldCodec::decodeInteger(file.index.read(countAt, 2).constData(), 2);
        file.index.write(countAt, FieldCodec::encodeInteger(below + 1, 2));
    }
    const QByteArray header = file.index.read(0, TableHeader::RecordCount + 4);
    // The index header's total is read from the planned index and grows by one for the added leaf
    // entry.
    file.index.write(TableHeader::RecordCount, le32(u32(header, TableHeader::RecordCount) + 1));
    file.index.write(TableHeader::IndexStamp, QByteArray(1, char(addStamp(u8(indexHeader.bytes, TableHeader::IndexStamp), 1))));
    return true;
}

void checkSecondaryIndex(const ParadoxTable &table, const ParadoxTable &x, const QString &xPath, const QString &yPath)
{
    const TableHeader &xHeader = x.header();
    // X files of type 6 or 8 need a Y file of type 7, any other X type one of type 4; an X file
    // without a Y path is refused the same way.
    if (x.indexPath().isEmpty() || x.indexHeader().fileType != (xHeader.fileType == 8 || xHeader.fileType == 6 ? 7 : 4))
        refuse(table, QStringLiteral("zum Sekundärindex %1 gehört keine passende Datei %2").arg(xPath, yPath));
    // The X file must count exactly as many records as the table before anything of it is planned.
    if (xHeader.recordCount != table.header().recordCount)
        refuse(table, QStringLiteral("der Sekundärindex %1 nennt %2 Sätze, die Tabelle %3")
                          .arg(xPath)
                          .arg(xHeader.recordCount)
                          .arg(table.header().recordCount));
}

} // namespace TableChange::Parts
