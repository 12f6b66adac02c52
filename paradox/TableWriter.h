#pragma once

#include "logbook/LogbookTables.h"

#include <QString>
#include <QStringList>

#include <utility>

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

struct SecondaryOptions
{
    QStringList fields;     // the indexed fields, by name
    QList<bool> descending; // per field; missing: ascending
    bool composite = false; // .XG0/.YG0 instead of .Xnn/.Ynn (nn: the field's number)
    bool maintained = true;
    int recordsPerBlock = 0; // 0: X blocks filled completely
    int indexBlockKilobytes = 1;
};

// Writes a secondary index of the keyed table `baseName`.DB in `folder` as the engine lays it out:
// the X file (a keyed table of the indexed fields, the table's key fields and "Blk Num", in the
// order of the table's driver) and its Y file, with the stamps the engine gives them. Returns
// the paths of the X and the Y file. Throws EngineError.
std::pair<QString, QString> writeSecondaryIndex(const QString &folder, const QString &baseName, const SecondaryOptions &options);

} // namespace TableWriter
