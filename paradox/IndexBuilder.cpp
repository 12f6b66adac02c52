/*
 * Lays out a whole index tree as a run of blocks. build packs the leaf entries into blocks, then
 * adds parent levels of first keys and summed counts until only one block is left. It numbers the
 * levels from the top down, writes every block and sets the header's counts. entryBytes gives the
 * record form used on every level.
 */
#include "paradox/IndexBuilder.h"

#include "paradox/FieldCodec.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/TableHeader.h"

using namespace ParadoxBytes;
using Entry = ParadoxTable::IndexEntry;

namespace IndexBuilder {

namespace {

// Splits the entries into consecutive runs of perBlock, the last run possibly shorter; no entries
// give no groups.
QList<QList<Entry>> groups(const QList<Entry> &entries, int perBlock)
{
    QList<QList<Entry>> result;
    for (int i = 0; i < entries.size(); i += perBlock)
        result.append(entries.mid(i, perBlock));
    return result;
}

} // namespace

// The key bytes are followed by block, count and a zero, each 2 bytes in the sign-flip form rather
// than little-endian, so a record is the key plus 6 bytes.
QByteArray entryBytes(const Entry &entry)
{
    return entry.key + FieldCodec::encodeInteger(entry.block, 2) + FieldCodec::encodeInteger(entry.count, 2)
        + FieldCodec::encodeInteger(0, 2);
}

QByteArray build(QByteArray header, int blockSize, const QList<Entry> &leaves)
{
    const int recordSize = u16(header, 0x00);
    // Records start after the 6-byte block header. Example: blocks of 2048 bytes and records of 16
    // give capacity 127, of which 126 are filled.
    const int capacity = (blockSize - 6) / recordSize;
    const int perBlock = capacity > 2 ? capacity - 1 : capacity;
    // Levels bottom up; each level's blocks as groups of entries.
    QList<QList<QList<Entry>>> levels;
    if (!leaves.isEmpty())
        levels.append(groups(leaves, perBlock));
    while (!levels.isEmpty() && levels.last().size() > 1) {
        QList<Entry> parents;
        for (const QList<Entry> &group : levels.last()) {
            int sum = 0;
            for (const Entry &entry : group)
                sum += entry.count;
            parents.append({group.first().key, 0, sum});
        }
        levels.append(groups(parents, perBlock));
    }
    // Block numbers top down: the root is block 1.
    QList<int> firstNumber(levels.size(), 0);
    int next = 1;
    // Example: 300 leaves at 126 per block make 3 leaf blocks under one root, so the root is block
    // 1 and the leaves are blocks 2 to 4.
    for (int level = int(levels.size()) - 1; level >= 0; --level) {
        firstNumber[level] = next;
        next += int(levels[level].size());
    }
    const int blockCount = next - 1;
    QByteArray blocks;
    quint32 entryCount = 0;
    for (int level = int(levels.size()) - 1; level >= 0; --level) {
        for (int g = 0; g < levels[level].size(); ++g) {
            QList<Entry> group = levels[level][g];
            if (level > 0) // point each parent entry at its block on the level below
                for (int i = 0; i < group.size(); ++i)
                    group[i].block = firstNumber[level - 1] + g * perBlock + i;
            const int number = firstNumber[level] + g;
            QByteArray block(blockSize, '\0');
            // The block header holds the next block (0 for the very last), the previous block (0
            // for the root), and the last record's offset from the first record.
            put16(block, 0, quint16(number == blockCount ? 0 : number + 1));
            put16(block, 2, quint16(number - 1));
            put16(block, 4, quint16(qint16((group.size() - 1) * recordSize)));
            for (int i = 0; i < group.size(); ++i)
                block.replace(6 + i * recordSize, recordSize, entryBytes(group[i]));
            blocks += block;
            entryCount += quint32(group.size());
        }
    }
    // The record count covers the entries of every level, not only the leaves.
    put32(header, TableHeader::RecordCount, entryCount);
    put16(header, TableHeader::UsedBlocks, quint16(blockCount));
    put16(header, TableHeader::FileBlocks, quint16(blockCount));
    put16(header, TableHeader::MaxBlocks, quint16(blockCount));
    put16(header, TableHeader::FirstBlock, quint16(blockCount > 0 ? 1 : 0));
    put16(header, TableHeader::LastBlock, quint16(blockCount));
    put16(header, TableHeader::IndexRoot, 1);
    put8(header, TableHeader::IndexLevels, quint8(levels.size()));
    put16(header, TableHeader::FirstFreeBlock, 0);
    return header + blocks;
}

} // namespace IndexBuilder
