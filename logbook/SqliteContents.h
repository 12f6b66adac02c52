#pragma once

#include "logbook/LogbookTables.h"

#include <QString>

// A logbook file (SQLite) read or written whole, for copying logbooks between stores.
namespace SqliteContents {

// Every field and row of wege, gipfel and grade, rows in the file's own order. Field types come
// from the file's logbook_fields table when it has one, else from the declared column types
// (TEXT: A without width, INTEGER: I, REAL: N, BLOB: B); the primary key gives the key fields.
// Throws EngineError naming the file and a missing table.
LogbookContents read(const QString &path);

// Writes a new logbook file holding the contents, with logbook_fields. The file appears whole or
// not at all; throws EngineError when it exists or cannot be written.
void write(const QString &path, const LogbookContents &contents);

} // namespace SqliteContents
