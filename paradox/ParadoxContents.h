#pragma once

#include "logbook/LogbookTables.h"
#include "paradox/TableWriter.h"

#include <QString>

// A Paradox logbook folder's three tables whole, for the logbook tool's convert: read every
// field and row, or write them as new tables (wege.DB keyed on its first field, gipfel.db and
// grade.DB as they come).
namespace ParadoxContents {

LogbookTable readTable(const QString &dbPath);
LogbookContents read(const QString &folder);

// Writes new tables into `folder` (which must exist); existing table files of the same names
// are replaced. Throws EngineError.
void write(const QString &folder, const LogbookContents &contents, const TableWriter::Options &options = {});

} // namespace ParadoxContents
