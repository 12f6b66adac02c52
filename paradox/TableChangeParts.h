#pragma once

#include "paradox/ParadoxTable.h"
#include "paradox/PatchedFile.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <initializer_list>

// Pieces shared by the planned changes of TableChange (not for other callers).
namespace TableChange::Parts {

// Throws EngineError: the table is not written, and why.
[[noreturn]] void refuse(const ParadoxTable &table, const QString &why);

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

} // namespace TableChange::Parts
