#pragma once

#include "logbook/LogbookTables.h"

#include <QString>
#include <QVariant>

// What every store needs to keep a logbook's field types when it copies tables: the store's own
// column types cannot tell every Paradox type apart (N and $ are both numbers, M and F both long
// texts), so each store keeps the fields in a table of its own, logbook_fields, beside the logbook.
namespace LogbookFieldTypes {

// The table that lists the fields of wege, gipfel and grade: one row per field, in field order.
inline const QString FieldsTable = QStringLiteral("logbook_fields");

// Columns: table_name, position (from 0), name, type (one letter), size, key_field (0/1).
QString createFieldsTableStatement();
QString insertFieldStatement();
QString selectFieldsStatement(); // bound: table_name; rows in field order

// A value as a driver hands it back, turned into the type LogbookTables gives for the field's
// type (a date read back as text becomes a QDate again). Null stays null.
QVariant normalized(const LogbookField &field, const QVariant &value);

// Whether the letter names one of the Paradox field types.
bool isKnownType(char type);

} // namespace LogbookFieldTypes
