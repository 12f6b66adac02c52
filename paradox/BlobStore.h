#pragma once

#include "paradox/PatchedFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// The memo/BLOB file (.MB) of a table: 4 KiB units, a header unit, BLOBs in blocks of their own
// (type 2) or in 16-byte chunks of shared blocks (type 3), freed space as type 4. A record's
// memo field holds a leading copy of the text and a 10-byte tail: block offset and slot, length,
// modification number. A value no longer than the leader lives in the record alone.
namespace BlobStore {

constexpr int Unit = 4096;
constexpr int SmallLimit = 2048; // longer BLOBs get a block of their own

struct Tail
{
    quint32 reference = 0; // block offset | slot (0xFF: block of its own)
    quint32 length = 0;
    quint16 modification = 0;
};

Tail tailOf(const QByteArray &field);

// The whole value of a memo/BLOB field (null when blank). `memoFile` is the open .MB, or null
// when the table has none. Throws EngineError naming the file when the reference is damaged.
QByteArray read(const QByteArray &field, QFile *memoFile);

// Plans storing `value` as the new content of a field whose current bytes are `oldField`: frees
// the old BLOB, writes the new one (reusing the old place when it fits, else at the end, so that
// repeated saves keep the file bounded) and returns the new field bytes.
QByteArray store(PatchedFile &memoFile, const QByteArray &oldField, const QByteArray &value);

// Plans freeing what a field whose bytes are `field` holds in the memo file, as for a record that
// is deleted; nothing when the value lives in the record alone.
void discard(PatchedFile &memoFile, const QByteArray &field);

// The bytes of a value no longer than the leader, which lives in the record alone (no memo file
// needed); `fieldWidth` is the whole field, leader and tail.
QByteArray inRecord(int fieldWidth, const QByteArray &value);

// A graphic (G) is stored behind an 8-byte prefix: 01 00 00 01 and the image's length.
QByteArray withGraphicPrefix(const QByteArray &image);
// The image behind the prefix; none when the stored bytes do not start with a matching prefix.
std::optional<QByteArray> graphicImage(const QByteArray &stored);

// The header unit of a new, empty memo file.
QByteArray newFileHeader();

} // namespace BlobStore
