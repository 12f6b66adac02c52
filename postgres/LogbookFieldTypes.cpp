/*
 * Gives the statements for the zw_field_types table and turns values read back from a driver into
 * the Qt type each field letter expects. The three statement functions only return SQL text: the
 * caller creates the table, inserts one row per field with six positional values, and reads a
 * table's fields back with its name bound. normalized() is applied to each value read back, and
 * isKnownType() checks a stored letter.
 */
#include "postgres/LogbookFieldTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace LogbookFieldTypes {

QString createFieldsTableStatement()
{
    return QStringLiteral("CREATE TABLE zw_field_types (table_name TEXT NOT NULL, position INTEGER NOT NULL,"
                          " name TEXT NOT NULL, type TEXT NOT NULL, size INTEGER NOT NULL, key_fields INTEGER NOT NULL,"
                          " PRIMARY KEY (table_name, position))");
}

QString insertFieldStatement()
{
    return QStringLiteral("INSERT INTO zw_field_types (table_name, position, name, type, size, key_fields)"
                          " VALUES (?, ?, ?, ?, ?, ?)");
}

QString selectFieldsStatement()
{
    return QStringLiteral("SELECT name, type, size, key_fields FROM zw_field_types WHERE table_name = ? ORDER BY position");
}

bool isKnownType(char type)
{
    // The zero char is refused before the lookup; any other char passes only when it is one of the
    // letters in the list.
    return type != 0 && QByteArrayView("ANSI+$DT@L#MFBYGO").contains(type);
}

QVariant normalized(const LogbookField &field, const QVariant &value)
{
    if (value.isNull())
        return QVariant();
    switch (field.type) {
    case 'N':
    case '$':
        return value.toDouble();
    case 'S':
    case 'I':
    case '+':
        return value.toInt();
    case 'D':
        // A QDate is kept as it is; anything else is read as ISO text, so "2023-05-01" becomes
        // that QDate, and text that does not parse gives an invalid date rather than a null value.
        return value.typeId() == QMetaType::QDate ? value : QVariant(QDate::fromString(value.toString(), Qt::ISODate));
    case 'T':
        return value.typeId() == QMetaType::QTime ? value : QVariant(QTime::fromString(value.toString(), Qt::ISODateWithMs));
    case '@':
        return value.typeId() == QMetaType::QDateTime ? value
                                                      : QVariant(QDateTime::fromString(value.toString(), Qt::ISODateWithMs));
    case 'L':
        return value.toBool();
    case 'B':
    case 'Y':
    case 'G':
    case 'O':
        return value.toByteArray();
    default:
        // Every letter not named above, the text and memo types included, comes back as a string.
        return value.toString();
    }
}

} // namespace LogbookFieldTypes
