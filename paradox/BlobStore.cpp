/*
 * Reads and writes the memo/BLOB values of a table's .MB file. read follows a field's 10-byte tail
 * either to a block of its own or to a slot of a shared block. A block of its own has a 9-byte
 * header before the data. A shared block holds a slot table of 64 five-byte entries at 0x0C,
 * pointing at 16-byte chunks from chunk 0x15 on. store frees the old value with release and then
 * places the new one: in the record when it fits the leader, in a shared block when no longer than
 * SmallLimit, else in a block of its own. All changes go through PatchedFile, and each value
 * written to the memo file advances the header's modification number.
 */
#include "paradox/BlobStore.h"

#include "logbook/Failure.h"
#include "paradox/ParadoxBytes.h"

using namespace ParadoxBytes;

namespace BlobStore {

namespace {

constexpr int SlotTable = 0x0C;
constexpr int Slots = 64;
constexpr int FirstChunk = 0x15;
constexpr int Chunks = 256;

[[noreturn]] void damaged(const QString &fileName, const QString &what)
{
    throw EngineError(QStringLiteral("Die Memo-Datei %1 ist beschädigt: %2.").arg(fileName, what));
}

QByteArray readAt(QFile *file, qint64 offset, qint64 length)
{
    // The range is checked against the file size first, so a reference past the end is reported as
    // damage rather than as a short read.
    if (offset < 0 || length < 0 || offset + length > file->size())
        damaged(file->fileName(), QStringLiteral("Verweis hinter das Dateiende"));
    if (!file->seek(offset))
        damaged(file->fileName(), file->errorString());
    const QByteArray bytes = file->read(length);
    if (bytes.size() != length)
        damaged(file->fileName(), QStringLiteral("Lesefehler"));
    return bytes;
}

QByteArray readSmall(QFile *file, qint64 block, int slot, const Tail &tail)
{
    const QByteArray unit = readAt(file, block, Unit);
    if (u8(unit, 0) != 3 || slot >= Slots)
        damaged(file->fileName(), QStringLiteral("kein Block für kleine Memos an %1").arg(block));
    // Each entry holds the first chunk, the chunk count, a modification number and the bytes used
    // in the last chunk. Example: slot 2 has its entry at 0x0C+10 = 0x16; start 0x15 and count 3
    // cover bytes 0x150 to 0x17F, enough for up to 48 bytes.
    const int entry = SlotTable + 5 * slot;
    const int start = u8(unit, entry) * 16;
    const int chunks = u8(unit, entry + 1);
    // Rejects a start inside the slot table region (below 0x15), an empty entry, a length beyond
    // the entry's chunks, and data running past the unit's end.
    if (u8(unit, entry) < FirstChunk || chunks == 0 || tail.length > quint32(chunks * 16)
        || start + qint64(tail.length) > Unit)
        damaged(file->fileName(), QStringLiteral("ungültiger Eintrag %1 in Block %2").arg(slot).arg(block));
    return unit.mid(start, int(tail.length));
}

QByteArray readLarge(QFile *file, qint64 block, const Tail &tail)
{
    const QByteArray head = readAt(file, block, 9);
    // The header must be type 2, repeat the record's length and span enough units for its 9 bytes
    // plus the data.
    if (u8(head, 0) != 2 || u32(head, 3) != tail.length
        || qint64(u16(head, 1)) * Unit < qint64(tail.length) + 9)
        damaged(file->fileName(), QStringLiteral("Memo-Block an %1 passt nicht zum Satz").arg(block));
    return readAt(file, block + 9, tail.length);
}

// Frees the old BLOB of a field; the unit offset it occupied for a block of its own, else -1.
qint64 release(PatchedFile &file, const Tail &old)
{
    // The low byte of the reference is the slot and the rest is the block offset; offset 0 means
    // the value lived in the record alone.
    const qint64 block = old.reference & 0xFFFFFF00u;
    if (block == 0)
        return -1;
    const QByteArray head = file.read(block, SlotTable + 5 * Slots);
    const int slot = int(old.reference & 0xFF);
    // A type 2 block becomes type 4 through its first byte only, keeping its unit count. Its
    // offset is returned so that store can reuse it.
    if (slot == 0xFF && u8(head, 0) == 2) {
        file.write(block, QByteArray(1, char(4)));
        return block;
    }
    // In a shared block only the slot entry is cleared. When no entry has a nonzero start chunk
    // any more, the block becomes a one-unit free block, but its offset is not returned.
    if (slot < Slots && u8(head, 0) == 3) {
        file.write(block + SlotTable + 5 * slot, QByteArray(5, '\0'));
        const QByteArray table = file.read(block + SlotTable, 5 * Slots);
        bool used = false;
        for (int i = 0; i < Slots; ++i)
            used = used || table.at(5 * i) != 0;
        if (!used)
            file.write(block, QByteArray::fromHex("040100"));
    }
    return -1;
}

quint16 nextModification(PatchedFile &file)
{
    const QByteArray header = file.read(0, 5);
    // The counter at offset 3 advances by one per stored value; 0xFFFF is followed by 1, not 0.
    const quint16 modification = u16(header, 3) == 0xFFFF ? 1 : quint16(u16(header, 3) + 1);
    file.write(3, le16(modification));
    return modification;
}

// Units free from `block` on (a run of freed blocks); a run reaching the end of the file can grow.
bool fitsAt(PatchedFile &file, qint64 block, int units)
{
    // Walks the chain of type 4 runs, each step being that run's own unit count; a used block or a
    // zero count ends the walk with false.
    qint64 at = block;
    while (at < block + qint64(units) * Unit) {
        // Reaching the file's end counts as room, since the run there can grow.
        if (at >= file.size())
            return true;
        const QByteArray head = file.read(at, 3);
        if (u8(head, 0) != 4 || u16(head, 1) == 0)
            return false;
        at += qint64(u16(head, 1)) * Unit;
    }
    // Example: 3 units wanted at a freed 2-unit block followed by a 4-unit free run; the walk ends
    // 6 units past block, so a 3-unit free run is written at block + 3 units.
    if (at > block + qint64(units) * Unit) // the rest of the last run stays free
        file.write(block + qint64(units) * Unit, QByteArray(1, char(4)) + le16(quint16((at - block) / Unit - units)));
    return true;
}

QByteArray placeLarge(PatchedFile &file, qint64 freedBlock, const QByteArray &value, quint16 modification)
{
    // Units are rounded up to hold the 9-byte header and the value: a 5000-byte value needs (5009
    // + 4095) / 4096 = 2 units.
    const int units = int((value.size() + 9 + Unit - 1) / Unit);
    if (units > 0xFFFF)
        throw EngineError(QStringLiteral("Der Text ist zu lang für die Memo-Datei %1.").arg(file.path()));
    qint64 block = freedBlock >= 0 && fitsAt(file, freedBlock, units) ? freedBlock : -1;
    if (block < 0) {
        // A memo that outgrew its place moves to the end with as much free room behind it, so
        // that it grows in place from then on and the file stays within twice its content.
        block = (file.size() + Unit - 1) / Unit * Unit;
        file.write(block + qint64(units) * Unit,
                   (QByteArray(1, char(4)) + le16(quint16(units))).leftJustified(qint64(units) * Unit, '\0'));
    }
    QByteArray bytes = QByteArray(1, char(2)) + le16(quint16(units)) + le32(quint32(value.size())) + le16(modification) + value;
    file.write(block, bytes.leftJustified(units * Unit, '\0'));
    // Block offsets are multiples of 4096, so the low byte is free for the slot 0xFF that marks a
    // block of its own.
    return le32(quint32(block) | 0xFF);
}

// A free slot and run of chunks in a shared block at `block`, or false.
bool placeSmallIn(PatchedFile &file, qint64 block, const QByteArray &value, quint16 modification, QByteArray *reference)
{
    // Offset 0 is the header unit and never a shared block; a block not wholly inside the file is
    // refused.
    if (block <= 0 || block + Unit > file.size())
        return false;
    QByteArray unit = file.read(block, Unit);
    // Only a single-unit free block is taken over; any type other than 3 or that is refused.
    if (u8(unit, 0) == 4 && u16(unit, 1) == 1)
        unit = QByteArray::fromHex("030100").leftJustified(Unit, '\0'); // a freed unit becomes shared again
    else if (u8(unit, 0) != 3)
        return false;
    QList<bool> taken(Chunks, false);
    int freeSlot = -1;
    // Scanning from slot 63 down keeps the highest free slot. Every chunk of each used entry is
    // marked taken, with counts clipped at chunk 256.
    for (int slot = Slots - 1; slot >= 0; --slot) {
        const int start = u8(unit, SlotTable + 5 * slot);
        if (start == 0 && freeSlot < 0)
            freeSlot = slot;
        for (int c = start; start != 0 && c < qMin(Chunks, start + u8(unit, SlotTable + 5 * slot + 1)); ++c)
            taken[c] = true;
    }
    const int needed = int((value.size() + 15) / 16);
    // First fit: the lowest run of needed free chunks from 0x15 on. If no slot or no run is free,
    // the block is refused.
    for (int start = FirstChunk; freeSlot >= 0 && start + needed <= Chunks; ++start) {
        bool free = true;
        for (int c = start; c < start + needed && free; ++c)
            free = !taken[c];
        if (!free)
            continue;
        unit.replace(start * 16, int(value.size()), value);
        // Example: a 40-byte value needs 3 chunks, and its last chunk holds 40 - 32 = 8 bytes.
        const int lastBytes = int(value.size()) - (needed - 1) * 16;
        unit.replace(SlotTable + 5 * freeSlot, 5,
                     QByteArray(1, char(start)) + QByteArray(1, char(needed)) + le16(modification) + QByteArray(1, char(lastBytes)));
        file.write(block, unit);
        *reference = le32(quint32(block) | quint32(freeSlot));
        return true;
    }
    return false;
}

QByteArray placeSmall(PatchedFile &file, qint64 oldBlock, const QByteArray &value, quint16 modification)
{
    QByteArray reference;
    // Tries the old block, then the file's last unit unless that is the old block, then a new
    // empty shared block at the next unit boundary. A value up to SmallLimit needs at most 128
    // chunks and a new block offers 235, so the last attempt finds room.
    const qint64 lastUnit = (file.size() / Unit - 1) * Unit;
    if (placeSmallIn(file, oldBlock, value, modification, &reference)
        || (lastUnit != oldBlock && placeSmallIn(file, lastUnit, value, modification, &reference)))
        return reference;
    const qint64 block = (file.size() + Unit - 1) / Unit * Unit;
    file.write(block, QByteArray::fromHex("030100").leftJustified(Unit, '\0'));
    placeSmallIn(file, block, value, modification, &reference);
    return reference;
}

} // namespace

Tail tailOf(const QByteArray &field)
{
    // The last 10 bytes of a field: reference, length and modification number, read in that order.
    const int at = int(field.size()) - 10;
    return {u32(field, at), u32(field, at + 4), u16(field, at + 8)};
}

QByteArray read(const QByteArray &field, QFile *memoFile)
{
    const Tail tail = tailOf(field);
    const int leader = int(field.size()) - 10;
    const qint64 block = tail.reference & 0xFFFFFF00u;
    // Without a block the value is the leader's first length bytes. An all-zero field with length
    // 0 reads as a null array, which the header calls blank.
    if (block == 0) {
        if (tail.length > quint32(leader))
            throw EngineError(QStringLiteral("Ein Memo-Feld verweist auf keinen Block, ist aber länger als sein Anfang."));
        return tail.length == 0 && field.count('\0') == field.size() ? QByteArray() : field.left(int(tail.length));
    }
    if (!memoFile)
        throw EngineError(QStringLiteral("Die Memo-Datei (.MB) der Tabelle fehlt."));
    const int slot = int(tail.reference & 0xFF);
    return slot == 0xFF ? readLarge(memoFile, block, tail) : readSmall(memoFile, block, slot, tail);
}

QByteArray store(PatchedFile &memoFile, const QByteArray &oldField, const QByteArray &value)
{
    const int leader = int(oldField.size()) - 10;
    const Tail old = tailOf(oldField);
    // The old value is freed before the new one is placed, so its block (freedBlock) or its slot
    // in oldBlock can take the new value.
    const qint64 freedBlock = release(memoFile, old);
    if (value.size() <= leader)
        return inRecord(int(oldField.size()), value);
    // The leader always keeps a zero-padded copy of the value's beginning.
    const QByteArray field = value.left(leader).leftJustified(leader, '\0');
    const quint16 modification = nextModification(memoFile);
    const qint64 oldBlock = old.reference & 0xFFFFFF00u;
    const QByteArray reference = value.size() <= SmallLimit ? placeSmall(memoFile, oldBlock, value, modification)
                                                            : placeLarge(memoFile, freedBlock, value, modification);
    // Field bytes: leader, reference, full length, modification number.
    return field + reference + le32(quint32(value.size())) + le16(modification);
}

void discard(PatchedFile &memoFile, const QByteArray &field)
{
    release(memoFile, tailOf(field));
}

QByteArray inRecord(int fieldWidth, const QByteArray &value)
{
    // Reference 0 marks a value held in the record alone. Example: width 20 gives a 10-byte leader
    // followed by the 10-byte tail.
    const int leader = fieldWidth - 10;
    return value.left(leader).leftJustified(leader, '\0') + le32(0) + le32(quint32(value.size())) + le16(0);
}

namespace {
const QByteArray GraphicMark = QByteArray::fromHex("01000001");
}

QByteArray withGraphicPrefix(const QByteArray &image)
{
    return GraphicMark + le32(quint32(image.size())) + image;
}

std::optional<QByteArray> graphicImage(const QByteArray &stored)
{
    // The stored length must equal exactly the number of bytes after the 8-byte prefix.
    if (stored.size() < 8 || !stored.startsWith(GraphicMark) || u32(stored, 4) != quint32(stored.size() - 8))
        return std::nullopt;
    return stored.mid(8);
}

QByteArray newFileHeader()
{
    QByteArray header(Unit, '\0');
    put16(header, 1, 1);
    // Offset 3 is the modification counter that nextModification advances from here.
    put16(header, 3, 1);
    header.replace(5, 6, QByteArray::fromHex("827302002900"));
    put16(header, 0x0B, 0x1000);
    put16(header, 0x0D, 0x1000);
    put8(header, 0x10, 0x10);
    put16(header, 0x11, 0x0040);
    put16(header, 0x13, 0x0800);
    put16(header, 0x29, 0x02A1);
    return header;
}

} // namespace BlobStore
