#pragma once

#include "logbook/LogbookTables.h"

#include <QString>
#include <QVariant>

// What a server logbook needs to keep a logbook's field types when it copies tables: the server's
// column types cannot tell every Paradox type apart (N and $ are both numbers, M and F both long
// texts), so the fields are kept in a table of their own beside the logbook, zw_field_types, as in
// a logbook file (see SqliteTables).
namespace LogbookFieldTypes {

// The table that lists the fields of wege, gipfel and grade: one row per field, in field order.
inline const QString FieldsTable = QStringLiteral("zw_field_types");

// Columns: table_name, position (from 0), name, type (one letter), size, key_fields (the table's
// number of key fields, on each of its rows).
QString createFieldsTableStatement();
QString insertFieldStatement();
QString selectFieldsStatement(); // bound: table_name; rows in field order

// A value as a driver hands it back, turned into the type LogbookTables gives for the field's
// type (a date read back as text becomes a QDate again). Null stays null.
QVariant normalized(const LogbookField &field, const QVariant &value);

// Whether the letter names one of the Paradox field types.
bool isKnownType(char type);

} // namespace LogbookFieldTypes
