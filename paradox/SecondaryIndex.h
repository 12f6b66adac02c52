#pragma once

#include "paradox/KeyOrder.h"
#include "paradox/TableHeader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The secondary indexes of a keyed table: per index an X file, itself a keyed table with one
// record per table record (the indexed fields, the table's key fields and the number of the table
// block that holds the record, "Blk Num"), and a Y file, the X file's primary index. Composite
// indexes (.XGn/.YGn) have the same layout with several indexed fields.
namespace SecondaryIndex {

struct Files
{
    QString x;
    QString y;
};

// What lies beside a table besides its .PX and .MB.
struct Beside
{
    QList<Files> indexes;  // X files with their Y file
    QStringList validity;  // .VAL
    QStringList unpaired;  // an X file without its Y file or the other way round
    QStringList all() const;
};

// Lists the folder of `dbPath` for NAME.Xnn/.Ynn/.XGn/.YGn and NAME.VAL (any case).
Beside find(const QString &dbPath);

// How the records of one X file follow from the table's records.
struct Layout
{
    QList<int> tableFields;  // the table field of each indexed field
    QList<bool> descending;  // per indexed field
    int keyFields = 0;       // of the X file: indexed fields and the table's key fields
    KeyOrder order;

    // The X record of `tableRecord`, which lies in table block `block`.
    QByteArray record(const TableHeader &table, const TableHeader &x, const QByteArray &tableRecord, int block) const;
    // Order of two X keys (the records without Blk Num); none when an alpha part has no known place.
    std::optional<int> compare(const TableHeader &x, const QByteArray &left, const QByteArray &right) const;
    // An X key for messages.
    QString show(const TableHeader &x, const QByteArray &key) const;
};

// The layout of X file `x` of `table`; throws EngineError naming the file when its header does not
// describe an index of this table in the layout above.
Layout layoutOf(const TableHeader &table, const TableHeader &x);

} // namespace SecondaryIndex
