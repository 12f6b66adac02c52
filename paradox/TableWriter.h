#pragma once

#include "logbook/LogbookTables.h"

#include <QString>

// Creates a new table family (.DB, and .PX when keyed, .MB when it has memo/BLOB fields) from a
// whole table, as the engine lays it out. Only the logbook tool and tests create tables; the
// import program never does.
namespace TableWriter {

struct Options
{
    int level = 7;          // 3, 4, 5 or 7
    int blockKilobytes = 4; // 1, 2, 3, 4, 8, 16, 32
    int indexBlockKilobytes = 2;
    int codePage = 1252;
    quint8 sortCode = 0x62; // ANSIINTL
    QString sortName = QStringLiteral("ANSIINTL");
    int recordsPerBlock = 0; // 0: blocks filled completely
};

// Writes `baseName` + ".DB"/".PX"/".MB" (the suffixes in `suffixCase`'s case, e.g. "DB" or
// "db") into `folder`, replacing files of those names. A keyed table's rows are put in key
// order; keys whose order under the driver is not certain are refused. Throws EngineError.
void write(const QString &folder, const QString &baseName, const LogbookTable &table, const Options &options = {},
           const QString &suffixCase = QStringLiteral("DB"));

} // namespace TableWriter
