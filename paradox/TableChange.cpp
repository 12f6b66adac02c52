#include "paradox/TableChange.h"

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

QList<PatchedFile> replaceField(const ParadoxTable &table, const Location &location, int field, const QVariant &value)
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
    return changedFiles({memo ? &*memo : nullptr, &data});
}
} // namespace TableChange
