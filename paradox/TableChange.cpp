#include "paradox/TableChange.h"

#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/TableChangeParts.h"

#include <QDateTime>

using namespace ParadoxBytes;
using namespace TableChange::Parts;

namespace TableChange {

std::optional<Location> locate(const ParadoxTable &table, const QString &key)
{
    const int recordSize = table.header().recordSize;
    if (const std::optional<ParadoxTable::Descent> descent = table.descend(key)) {
        if (descent->dataBlock == 0)
            return std::nullopt;
        const ParadoxTable::Block block = table.readBlock(descent->dataBlock);
        for (int i = 0; i < block.count; ++i)
            if (table.text(block.record(i, recordSize), 0) == key)
                return Location{block, i};
        // The driver's order of plain keys is the same everywhere; a key with lower-case letters or
        // umlauts the index did not lead to is looked for along the chain too, in case the table
        // orders it otherwise than this program does.
        if (KeyOrder::isShared(key))
            return std::nullopt;
    }
    for (int number = table.header().firstBlock, steps = 0; number != 0; ++steps) {
        if (steps > table.header().fileBlocks)
            refuse(table, QStringLiteral("die Blockkette hat einen Zyklus"));
        const ParadoxTable::Block block = table.readBlock(number);
        for (int i = 0; i < block.count; ++i)
            if (table.text(block.record(i, recordSize), 0) == key)
                return Location{block, i};
        number = block.next;
    }
    return std::nullopt;
}

QList<PatchedFile> replaceField(const ParadoxTable &table, const Location &location, int field, const QVariant &value,
                                const QList<SecondaryIndex::Files> &indexes)
{
    const TableHeader &header = table.header();
    PatchedFile data = dataFile(table);
    std::optional<PatchedFile> memo;
    if (!table.memoPath().isEmpty())
        memo.emplace(table.memoPath());
    const QByteArray record = location.block.record(location.index, header.recordSize);
    const QByteArray encoded = encodeField(table, memo ? &*memo : nullptr, table.rawField(record, field), field, value);
    data.write(header.blockOffset(location.block.number) + 6 + location.index * header.recordSize
                   + header.fields[field].offset,
               encoded);
    if (header.hasDataHeader())
        data.write(TableHeader::UpdateTime, le32(quint32(QDateTime::currentSecsSinceEpoch())));
    // The stamps move as the engine moves them for an update that changes no key.
    data.write(TableHeader::TableStamp, QByteArray(1, char(addStamp(u8(header.bytes, TableHeader::TableStamp), 1))));
    std::optional<PatchedFile> index;
    if (!table.indexPath().isEmpty()) {
        index.emplace(table.indexPath());
        index->write(TableHeader::IndexStamp,
                     QByteArray(1, char(addStamp(u8(table.indexHeader().bytes, TableHeader::IndexStamp), 1))));
    }
    QList<PatchedFile> changes = changedFiles({memo ? &*memo : nullptr, &data, index ? &*index : nullptr});
    for (const SecondaryIndex::Files &files : indexes) {
        const ParadoxTable x(files.x, files.y, QString());
        if (!x.header().isSecondary())
            refuse(table, QStringLiteral("%1 ist kein Sekundärindex").arg(files.x));
        // No index holds a memo; any other field is checked against the index's fields.
        if (!header.fields[field].isBlob())
            for (const int held : SecondaryIndex::layoutOf(header, x.header()).tableFields)
                if (held == field)
                refuse(table, QStringLiteral("das Feld %1 steht im Sekundärindex %2").arg(header.fields[field].name, files.x));
        PatchedFile stamped(files.x);
        stamped.write(TableHeader::PrimaryStampCopy,
                      QByteArray(1, char(addStamp(u8(x.header().bytes, TableHeader::PrimaryStampCopy), 1))));
        changes.append(stamped);
    }
    return changes;
}
} // namespace TableChange
