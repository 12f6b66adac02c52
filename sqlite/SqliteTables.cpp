/*
 * Converts whole logbook tables between LogbookContents and an SQLite file. read looks for
 * zw_field_types to decide whether stored Paradox types exist. readTable then takes each table's
 * columns and rows, gets field types from that table or from guessedFields, and passes every value
 * through fromColumn. write builds a new file beside the target: one transaction creates
 * zw_field_types, and writeTable records each field there, creates the table with columnType and
 * inserts the rows through toColumn, the counterpart of fromColumn.
 */
#include "sqlite/SqliteTables.h"

#include "sqlite/SqliteConnection.h"

#include "logbook/Failure.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTime>

#include <algorithm>

namespace SqliteTables {

namespace {

// The fields the program reads by name are always TEXT columns, whatever their Paradox type.
// usualWidths holds their alpha widths in the same order, so the two lists must stay aligned index
// for index.
const QStringList namedFields = {
    QStringLiteral("REG"), QStringLiteral("Weg"), QStringLiteral("REG_RGGNr"), QStringLiteral("GRD"),
    QStringLiteral("GRDoU"), QStringLiteral("GRDRP"), QStringLiteral("GRDSprung"), QStringLiteral("Tipp"),
    QStringLiteral("Gipfel"), QStringLiteral("REG_RG"),
};

const int usualWidths[] = {10, 60, 7, 10, 10, 10, 1, 0, 60, 10};

using Connection = SqliteConnection;

// Identifiers come from the tables' own schema; quoted, so any field name stays one identifier.
QString quoted(const QString &identifier)
{
    // Embedded quotes are doubled, so a field named a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool isNamed(const QString &field)
{
    return namedFields.contains(field, Qt::CaseInsensitive);
}

QString columnType(const LogbookField &field)
{
    // A named field stays TEXT even with a logical or numeric type; for example, GRDSprung of type
    // 'L' becomes a TEXT column. Other types map to a column type by their letter, and unknown
    // letters map to TEXT.
    if (isNamed(field.name))
        return QStringLiteral("TEXT");
    switch (field.type) {
    case 'N': case '$':
        return QStringLiteral("REAL");
    case 'S': case 'I': case '+': case 'L':
        return QStringLiteral("INTEGER");
    case 'B': case 'Y': case 'G': case 'O':
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

QVariant toColumn(const LogbookField &field, const QVariant &value)
{
    // A null value becomes a typed null string, which is bound as NULL whatever the column's type.
    if (value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    switch (field.type) {
    case 'D':
        return value.toDate().toString(Qt::ISODate);
    case 'T':
        // Times keep their milliseconds, so 14:05:09.250 is stored as the text 14:05:09.250, the
        // same format fromColumn parses.
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case '@':
        // Stamps are stored in UTC with milliseconds, so reading them back gives the same instant
        // whatever the local time zone.
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case 'L':
        // Named columns are TEXT, so a logical value there is stored as the text 1 or 0; in any
        // other column it is stored as the integer 1 or 0.
        return isNamed(field.name) ? QVariant(value.toBool() ? QStringLiteral("1") : QStringLiteral("0")) : QVariant(value.toBool() ? 1 : 0);
    default:
        return isNamed(field.name) && value.typeId() != QMetaType::QByteArray ? QVariant(value.toString()) : value;
    }
}

QVariant fromColumn(const LogbookField &field, const QVariant &value)
{
    if (value.isNull())
        return QVariant();
    switch (field.type) {
    case 'A': case 'M': case 'F': case '#':
        return value.toString();
    case 'N': case '$':
        return value.toDouble();
    case 'S': case 'I': case '+':
        return value.toInt();
    case 'L':
        return value.toInt() != 0;
    case 'D':
        return QDate::fromString(value.toString(), Qt::ISODate);
    case 'T':
        return QTime::fromString(value.toString(), QStringLiteral("HH:mm:ss.zzz"));
    case '@': {
        QDateTime stamp = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return stamp.toUTC();
    }
    default:
        return value.toByteArray();
    }
}

void writeTable(Connection &connection, const QString &name, const LogbookTable &table)
{
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < table.fields.size(); ++i) {
        const LogbookField &field = table.fields[i];
        QString column = quoted(field.name) + u' ' + columnType(field);
        // Only the first field of wege, and only when the table has exactly one key field, becomes
        // the primary key; other tables and composite keys get no key constraint.
        if (name == QLatin1String("wege") && i == 0 && table.keyFields == 1)
            column += QStringLiteral(" NOT NULL PRIMARY KEY");
        columns.append(column);
        marks.append(QStringLiteral("?"));
        // Each field gets one zw_field_types row holding its position, type letter, width and key
        // count, so readTable can restore the fields in order.
        connection.exec(QStringLiteral("INSERT INTO zw_field_types (table_name, position, name, type, size, key_fields) VALUES (?, ?, ?, ?, ?, ?)"),
                        {name, i, field.name, QString(QChar::fromLatin1(field.type)), field.size, table.keyFields});
    }
    connection.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), columns.join(QStringLiteral(", "))));
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(name), marks.join(QStringLiteral(", ")));
    for (const QVariantList &row : table.rows) {
        QVariantList values;
        for (int i = 0; i < table.fields.size(); ++i)
            values.append(toColumn(table.fields[i], row.value(i)));
        connection.exec(insert, values);
    }
}

// A table of a file without field types: text columns as alpha fields or memos.
QList<LogbookField> guessedFields(const QList<QVariantList> &rows, const QStringList &columns, const QStringList &types)
{
    QList<LogbookField> fields;
    for (int c = 0; c < columns.size(); ++c) {
        // Declared types are matched by substring in upper case, so INTEGER or BIGINT become
        // integers and DOUBLE PRECISION becomes a number.
        const QString type = types[c].toUpper();
        LogbookField field{columns[c], 'A', 1};
        const int named = int(namedFields.indexOf(columns[c]));
        // Named columns start at their usual width and other columns at 1. A plain text column
        // then widens to its longest value in UTF-8 bytes; for example, a Weg column whose longest
        // entry is 72 bytes gets width 72.
        field.size = named >= 0 ? usualWidths[named] : 1;
        int longest = 0;
        for (const QVariantList &row : rows)
            longest = qMax(longest, int(row[c].toString().toUtf8().size()));
        if (type.contains(QLatin1String("INT")))
            field = {columns[c], 'I', 0};
        else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
            field = {columns[c], 'N', 0};
        else if (type.contains(QLatin1String("BLOB")))
            field = {columns[c], 'B', 10};
        else if (columns[c] == QLatin1String("Tipp") || longest > 255)
            field = {columns[c], 'M', 40};
        else
            field.size = qMax(field.size, longest);
        fields.append(field);
    }
    return fields;
}

LogbookTable readTable(Connection &connection, const QString &name, bool typed)
{
    LogbookTable table;
    table.name = name;
    QStringList columns;
    QStringList types;
    QSqlQuery info = connection.exec(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), {name});
    int keyColumn = -1;
    while (info.next()) {
        // pk is the column's position in the primary key. The value 1 marks its first column,
        // which is remembered to decide the key of an untyped wege table.
        if (info.value(2).toInt() == 1)
            keyColumn = int(columns.size());
        columns.append(info.value(0).toString());
        types.append(info.value(1).toString());
    }
    if (columns.isEmpty())
        throw EngineError(QStringLiteral("Die Tabelle %1 fehlt in der Logbuch-Datei.").arg(name));
    QStringList quotedColumns;
    for (const QString &column : columns)
        quotedColumns.append(quoted(column));
    // Rows come back in rowid order, so a file written by writeTable returns its rows in the order
    // they were inserted.
    QSqlQuery rows = connection.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(quotedColumns.join(u','), quoted(name)));
    while (rows.next()) {
        QVariantList row;
        for (int c = 0; c < columns.size(); ++c)
            row.append(rows.value(c));
        table.rows.append(row);
    }
    if (typed) {
        QSqlQuery fields = connection.exec(QStringLiteral("SELECT name, type, size, key_fields FROM zw_field_types WHERE table_name = ? ORDER BY position"), {name});
        while (fields.next()) {
            table.fields.append({fields.value(0).toString(), fields.value(1).toString().at(0).toLatin1(), fields.value(2).toInt()});
            // In a file written by writeTable, every field row carries the same key count, so the
            // value from the last row read stands for the whole table.
            table.keyFields = fields.value(3).toInt();
        }
        // The stored types must match the table's columns one for one, because fromColumn below
        // looks them up by column position.
        if (table.fields.size() != columns.size())
            throw EngineError(QStringLiteral("Die Feldtypen der Tabelle %1 passen nicht zu ihren Spalten.").arg(name));
    } else {
        table.fields = guessedFields(table.rows, columns, types);
        if (keyColumn == 0 && name == QLatin1String("wege"))
            table.keyFields = 1;
    }
    for (QVariantList &row : table.rows)
        for (int c = 0; c < row.size(); ++c)
            row[c] = fromColumn(table.fields[c], row[c]);
    return table;
}

} // namespace

LogbookContents read(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert nicht.").arg(path));
    Connection connection(path);
    // The presence of zw_field_types decides, for all three tables at once, whether stored types
    // or guessed ones are used.
    const bool typed = connection.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'zw_field_types'")).next();
    LogbookContents contents;
    contents.wege = readTable(connection, QStringLiteral("wege"), typed);
    contents.gipfel = readTable(connection, QStringLiteral("gipfel"), typed);
    contents.grade = readTable(connection, QStringLiteral("grade"), typed);
    return contents;
}

void write(const QString &path, const LogbookContents &contents)
{
    const QFileInfo target(path);
    if (target.exists())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert bereits").arg(target.absoluteFilePath()));
    // The scratch file is created in the target's folder so that the final rename stays within one
    // folder. Until that rename, any failure leaves only the scratch file, which QTemporaryFile
    // removes.
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.logbook-XXXXXX.sqlite"));
    if (!scratch.open())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden: %2").arg(target.absoluteFilePath(), scratch.errorString()));
    scratch.close();
    {
        Connection connection(scratch.fileName());
        // All tables, types and rows go into one transaction, so the scratch file is filled in a
        // single commit.
        connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
        connection.exec(QStringLiteral("CREATE TABLE zw_field_types (table_name TEXT, position INTEGER, name TEXT, type TEXT, size INTEGER, key_fields INTEGER)"));
        writeTable(connection, QStringLiteral("wege"), contents.wege);
        writeTable(connection, QStringLiteral("gipfel"), contents.gipfel);
        writeTable(connection, QStringLiteral("grade"), contents.grade);
        // The lookup of the import, as in a logbook made by the tool.
        const bool hasSummitKey = std::any_of(contents.wege.fields.begin(), contents.wege.fields.end(),
                                              [](const LogbookField &field) { return field.name == QLatin1String("REG_RGGNr"); });
        if (hasSummitKey)
            connection.exec(QStringLiteral("CREATE INDEX wege_REG_RGGNr ON wege (REG_RGGNr)"));
        connection.exec(QStringLiteral("COMMIT"));
    }
    // QFile::rename refuses to overwrite an existing file, so if a file has appeared at the target
    // since the check above, it is left as it is and this throws.
    if (!QFile::rename(scratch.fileName(), target.absoluteFilePath()))
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden").arg(target.absoluteFilePath()));
    // Auto-removal is turned off only after the rename succeeds; on every earlier throw, the
    // scratch file is deleted.
    scratch.setAutoRemove(false);
}

} // namespace SqliteTables
