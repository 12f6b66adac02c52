#pragma once

#include "logbook/LogbookTables.h"

#include <QString>

// An SQLite logbook file's three tables whole, for the logbook tool's convert.
//
// Written files are logbooks the program reads as usual: wege, gipfel and grade with the named
// fields as TEXT columns (REG TEXT NOT NULL PRIMARY KEY), every other field as a column of its
// own, and the Paradox field types in the table zw_field_types, so that reading the file back
// gives the same types, widths and values.
//
// Files without that table (made by "create" or "demo") have only TEXT columns; they are read as
// alpha fields of the usual widths (REG 10, Weg 60, REG_RGGNr 7, GRD/GRDoU/GRDRP 10, GRDSprung 1,
// Gipfel 60, REG_RG 10; other columns as wide as their longest value), widened to the longest
// value, and Tipp (and any text longer than 255 bytes) as a memo with a 40-byte leader.
namespace SqliteTables {

// Throws EngineError when the file cannot be read or lacks a table.
LogbookContents read(const QString &path);

// Writes a new file; it appears whole or not at all. Throws EngineError when it exists already.
void write(const QString &path, const LogbookContents &contents);

} // namespace SqliteTables
