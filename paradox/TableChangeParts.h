#pragma once

#include "paradox/ParadoxTable.h"
#include "paradox/PatchedFile.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>

// Pieces shared by the planned changes of TableChange (not for other callers).
namespace TableChange::Parts {

// Throws EngineError: the table is not written, and why.
[[noreturn]] void refuse(const ParadoxTable &table, const QString &why);

// Refuses a secondary index (X file `xPath` read as `x`, its Y file `yPath`) that has no fitting
// Y file or counts other records than the table.
void checkSecondaryIndex(const ParadoxTable &table, const ParadoxTable &x, const QString &xPath, const QString &yPath);

// The planned change of the table's .DB. A file that ends inside its last block gets that block
// completed first (with zeros, as the bytes after a block's last record mean nothing).
PatchedFile dataFile(const ParadoxTable &table);

// The table header after one modifying operation: stamp advanced, update time now.
QByteArray touchedHeader(const ParadoxTable &table);

// The bytes of field `field` for `value`; a memo goes into `memo` (freeing what `oldField` held).
QByteArray encodeField(const ParadoxTable &table, PatchedFile *memo, const QByteArray &oldField, int field, const QVariant &value);

// The files among `files` that the plan changes.
QList<PatchedFile> changedFiles(std::initializer_list<PatchedFile *> files);

// A whole data block holding `records`.
QByteArray blockBytes(int next, int prev, const QList<QByteArray> &records, int blockSize, int recordSize);

// One keyed file a change plans: the table, or the X file of a secondary index (whose Y file
// is its primary index). Blocks are read as they will be, so planned changes are seen.
struct KeyedFile
{
    const ParadoxTable &table; // headers and the primary index as found
    PatchedFile data;
    PatchedFile index;
    QByteArray header; // the data file's header as it will be
    bool completeOrder = true; // every key has a known place under the driver
    QString driver;
    std::function<std::optional<int>(const QByteArray &left, const QByteArray &right)> compare; // two keys
    std::function<QString(const QByteArray &key)> show;
    std::function<void(const QByteArray &key)> duplicate; // throws

    const TableHeader &found() const { return table.header(); }
    int keyLength() const { return found().keyLength(); }
    QByteArray keyOf(const QByteArray &record) const { return record.left(keyLength()); }
};

// Block `number` of the file as it will be; refuses a number outside the file or a bad count.
ParadoxTable::Block readBlock(const KeyedFile &file, int number);

// The path through the primary index to the data block for `key`: per level the last entry not
// greater than the key. Entries of unknown place between that one and the first greater one leave
// the way open: none.
std::optional<ParadoxTable::Descent> descend(const KeyedFile &file, const QByteArray &key);

// The primary index built anew from its level-1 entries, its stamp one step on.
void rebuildIndex(KeyedFile &file, const QList<ParadoxTable::IndexEntry> &leaves);

// The counts along `descent` changed by `delta` in place, the index stamp one step on.
void countInPlace(KeyedFile &file, const ParadoxTable::Descent &descent, int delta);

// After the data block at the end of `descent` was split for one new record: the level-1 entry
// of the new block (`added`) put right after the split block's entry, which now counts
// `keptCount` records, in place in the leaf index block; the counts above it one record more,
// the index's entry total one more, its stamp one step on. The leaf block's first key stays, so
// nothing above it changes but counts. Only where the leaf block has a free slot; false
// otherwise, and then nothing is changed (the caller rebuilds the index).
bool addEntryInPlace(KeyedFile &file, const ParadoxTable::Descent &descent, int keptCount, const ParadoxTable::IndexEntry &added);

} // namespace TableChange::Parts
