#pragma once

#include "paradox/ParadoxTable.h"
#include "paradox/PatchedFile.h"
#include "paradox/SecondaryIndex.h"

#include <QList>
#include <QVariantList>

#include <optional>

// The changes the program makes to a keyed table, planned as byte changes of its files (the
// caller applies them through SaveJournal while it holds the table locks): a memo field of one
// record replaced, a new record inserted at its place in key order, and one record deleted.
namespace TableChange {

struct Location
{
    ParadoxTable::Block block;
    int index = 0;
};

// The record whose single alpha key equals `key` exactly; by the primary index where the key's
// place is known, else by walking the chain.
std::optional<Location> locate(const ParadoxTable &table, const QString &key);

// Replaces field `field` (a memo, or an alpha field no index holds) of the located record with
// `value`. As the engine does for such an update, the table's stamp and its primary index's stamp
// move one step and every X file of `indexes` takes the primary index's new stamp; nothing else
// of the indexes changes.
QList<PatchedFile> replaceField(const ParadoxTable &table, const Location &location, int field, const QVariant &value,
                                const QList<SecondaryIndex::Files> &indexes = {});

// Inserts a record with `values` (one per field; null for blank; autoincrement fields are
// assigned) at its key's place: into its block when there is room, else the block is split (a
// new block from the free list or at the end of the file). The primary index follows: counts
// updated in place, or rebuilt when a block was added or a block's first key changed. Throws
// EngineError when the key's place under the table's driver is not known, the stored keys around
// it contradict the driver's order, the index does not match the table, or a
// value does not fit; DuplicateRouteKey when the key is stored already.
// Each secondary index of `indexes` follows in the same change: the new record's X record goes to
// its place, X records of records a split moved get their new block number, the Y file follows,
// and the stamps move one step.
QList<PatchedFile> insert(const ParadoxTable &table, QVariantList values, const QList<SecondaryIndex::Files> &indexes = {});

// Deletes the located record: the records after it in its block move up; a block it leaves empty
// leaves the chain and goes onto the free list; its memo values are freed in the memo file. The
// primary index follows (counts in place, or rebuilt when a block's first key changed or a block
// left the chain), every secondary index of `indexes` loses the record's X record the same way,
// and the stamps move one step as for an insert. Throws EngineError, and nothing is to be
// written, where the outcome is not certainly what the engine would make: when block 1 would
// become empty (the engine's rule for that block was not confirmed on these table levels), when
// the table or an X file would become empty, when an index does not match its file, or when the
// memo file a value lies in is missing.
QList<PatchedFile> remove(const ParadoxTable &table, const Location &location, const QList<SecondaryIndex::Files> &indexes = {});

} // namespace TableChange
