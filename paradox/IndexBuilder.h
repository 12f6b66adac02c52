#pragma once

#include "paradox/ParadoxTable.h"

#include <QByteArray>
#include <QList>

// Builds a whole primary index (.PX) from its level-1 entries, one per data block in chain
// order: full index blocks keep one slot free as the engine's rebuilt indexes do, upper levels
// carry the first key and the summed counts of each block below, the root is block 1 and the
// levels follow it top down in one chain. `header` is the existing index header (or a new one);
// its counts, blocks, root and levels are set, everything else is kept.
namespace IndexBuilder {

QByteArray build(QByteArray header, int blockSize, const QList<ParadoxTable::IndexEntry> &leaves);

// The bytes of one index record.
QByteArray entryBytes(const ParadoxTable::IndexEntry &entry);

} // namespace IndexBuilder
