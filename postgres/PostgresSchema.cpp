/*
 * Creates and reads a whole logbook in a PostgreSQL database. create() runs inside one
 * transaction: it makes the field-type table, then wege, gipfel and grade with their indexes and
 * rows, and rolls everything back if any step throws. read() takes one read-only snapshot and
 * builds each table's fields from information_schema. It prefers the types kept in the field-type
 * table when the column names still match, and reads rows in row_position order.
 */
#include "postgres/PostgresSchema.h"

#include "postgres/LogbookFieldTypes.h"
#include "postgres/PostgresConnection.h"

#include <QSqlQuery>
#include <QStringList>

namespace PostgresSchema {

namespace {

const QString RowPosition = QStringLiteral("row_position");

// Column names in lower case, as the server folds names written without quotes: a statement
// written by hand may then name a field as `REG_RGGNR` or `reg_rggnr`, as in the logbook file.
// zw_field_types keeps each field's own spelling.
QString columnName(const QString &field)
{
    // Only ASCII A–Z are lowered; every other character is kept as it is. For example, "REG_RGGNr"
    // becomes reg_rggnr.
    QString name = field;
    for (QChar &c : name) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return PostgresConnection::quoted(name);
}

QString columnType(const LogbookField &field)
{
    // Every text column gets collation "C", so keys compare byte-wise. Unknown type letters fall
    // back to unbounded text.
    switch (field.type) {
    case 'A':
        // The width is kept: a longer text is refused whole, never cut.
        return field.size > 0 ? QStringLiteral("varchar(%1) COLLATE \"C\"").arg(field.size) : QStringLiteral("text COLLATE \"C\"");
    case 'N':
    case '$':
        return QStringLiteral("double precision");
    case 'S':
        return QStringLiteral("smallint");
    case 'I':
    case '+':
        return QStringLiteral("integer");
    case 'D':
        return QStringLiteral("date");
    case 'T':
        return QStringLiteral("time");
    case '@':
        // The moment itself, whatever time zone the server or the session is in.
        return QStringLiteral("timestamptz");
    case 'L':
        return QStringLiteral("boolean");
    case '#':
        return QStringLiteral("numeric");
    case 'B':
    case 'Y':
    case 'G':
    case 'O':
        return QStringLiteral("bytea");
    default:
        return QStringLiteral("text COLLATE \"C\"");
    }
}

// A server's column type read back as a field, for tables made without zw_field_types.
LogbookField fieldOfColumn(const QString &name, const QString &dataType, int width)
{
    // The mapping back loses detail. 'N' and '$' both read back as 'N', '+' and 'I' as 'I', and
    // every bytea as 'B'. "time without" matches "time without time zone". The "timestamp" prefix
    // covers both timestamp types, while "time with time zone" falls through to text. width is 0
    // when the catalogue has no maximum length.
    if (dataType == QLatin1String("character varying") || dataType == QLatin1String("character"))
        return {name, 'A', width};
    if (dataType == QLatin1String("double precision") || dataType == QLatin1String("real"))
        return {name, 'N', 0};
    if (dataType == QLatin1String("smallint"))
        return {name, 'S', 0};
    if (dataType == QLatin1String("integer") || dataType == QLatin1String("bigint"))
        return {name, 'I', 0};
    if (dataType == QLatin1String("date"))
        return {name, 'D', 0};
    if (dataType.startsWith(QLatin1String("time without")))
        return {name, 'T', 0};
    if (dataType.startsWith(QLatin1String("timestamp")))
        return {name, '@', 0};
    if (dataType == QLatin1String("boolean"))
        return {name, 'L', 0};
    if (dataType == QLatin1String("numeric"))
        return {name, '#', 0};
    if (dataType == QLatin1String("bytea"))
        return {name, 'B', 0};
    return {name, 'A', 0};
}

// Key fields are the first keyFields fields: NOT NULL and together the primary key. Each field's
// name, type letter, size and the table's keyFields are written to the field-type table before
// CREATE TABLE, in the caller's transaction.
void createTable(PostgresConnection &connection, const LogbookTable &table)
{
    if (connection.findTable(table.name))
        throw EngineError(QStringLiteral("Tabelle %1 existiert bereits in der Logbuch-%2").arg(table.name, connection.location()));
    QStringList columns;
    QStringList keys;
    QStringList names;
    QStringList placeholders;
    for (int i = 0; i < table.fields.size(); ++i) {
        const LogbookField &field = table.fields[i];
        columns.append(columnName(field.name) + u' ' + columnType(field)
                       + (i < table.keyFields ? QStringLiteral(" NOT NULL") : QString()));
        if (i < table.keyFields)
            keys.append(columnName(field.name));
        names.append(columnName(field.name));
        placeholders.append(QStringLiteral("?"));
        connection.run(LogbookFieldTypes::insertFieldStatement(),
                       {table.name, i, field.name, QString(QChar::fromLatin1(field.type)), field.size, table.keyFields});
    }
    // Added last and generated by the server, so the insert below names only the fields, and rows
    // are numbered in the order they are inserted.
    columns.append(PostgresConnection::quoted(RowPosition) + QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY"));
    if (!keys.isEmpty())
        columns.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(u',')));
    const QString tableName = PostgresConnection::quoted(table.name);
    connection.runDirect(QStringLiteral("CREATE TABLE %1 (%2)").arg(tableName, columns.join(QStringLiteral(", "))));
    // Index names join table and field, lowered. For example, wege and REG_RGGNr give
    // wege_reg_rggnr.
    for (const LogbookField &field : table.fields) {
        // The import looks routes up by summit and summits by region.
        if (field.name.compare(QLatin1String("REG_RGGNr"), Qt::CaseInsensitive) == 0
            || field.name.compare(QLatin1String("REG_RG"), Qt::CaseInsensitive) == 0)
            connection.runDirect(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                     .arg(columnName(table.name + u'_' + field.name), tableName, columnName(field.name)));
    }
    // The indexed expression is the same one the SummitsOfLength statement filters on, which lets
    // the server use the index.
    for (const LogbookField &field : table.fields) {
        // Summits are looked up by the length of their name (see PostgresLogbook).
        if (table.name == QLatin1String("gipfel") && field.name.compare(QLatin1String("Gipfel"), Qt::CaseInsensitive) == 0)
            connection.runDirect(QStringLiteral("CREATE INDEX gipfel_name_length ON %1 (char_length(coalesce(%2, '')))")
                                     .arg(tableName, columnName(field.name)));
    }
    // One statement text for all rows. run() prepares it once per connection, and each row's
    // values are bound in field order.
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tableName, names.join(u','), placeholders.join(u','));
    for (const QVariantList &row : table.rows)
        connection.run(insert, row);
}

LogbookTable readTable(PostgresConnection &connection, const QString &name, bool hasFieldsTable)
{
    const std::optional<PostgresConnection::TableColumns> found = connection.findTable(name);
    if (!found)
        throw EngineError(QStringLiteral("Tabelle %1 fehlt in der Logbuch-%2").arg(name, connection.location()));
    LogbookTable table;
    table.name = name;
    QSqlQuery &columns = connection.run(QStringLiteral("SELECT column_name, data_type, coalesce(character_maximum_length, 0)"
                                                       " FROM information_schema.columns WHERE table_schema = current_schema()"
                                                       " AND table_name = ? ORDER BY ordinal_position"),
                                        {found->table});
    QStringList selected;
    while (columns.next()) {
        // The exact spelling row_position is skipped so that it never becomes a logbook field.
        if (columns.value(0).toString() == RowPosition)
            continue;
        selected.append(PostgresConnection::quoted(columns.value(0).toString()));
        table.fields.append(fieldOfColumn(columns.value(0).toString(), columns.value(1).toString(), columns.value(2).toInt()));
    }
    columns.finish();
    if (hasFieldsTable) {
        QSqlQuery &kept = connection.run(LogbookFieldTypes::selectFieldsStatement(), {name});
        QList<LogbookField> fields;
        int keyFields = 0;
        while (kept.next()) {
            const QByteArray type = kept.value(1).toString().toLatin1();
            // A kept type that is not exactly one character reads as 'A'.
            fields.append({kept.value(0).toString(), type.size() == 1 ? type[0] : 'A', kept.value(2).toInt()});
            // Each kept row repeats the table's keyFields, so the last one read is as good as any.
            keyFields = kept.value(3).toInt();
        }
        kept.finish();
        // The kept spelling and type, as long as the table still has those fields.
        const auto sameNames = [&] {
            for (int i = 0; i < fields.size(); ++i) {
                if (fields[i].name.compare(table.fields[i].name, Qt::CaseInsensitive) != 0)
                    return false;
            }
            return true;
        };
        // The kept fields are used only when their count matches and the names agree in order
        // without regard to case. Otherwise the types read from the catalogue stay, and keyFields
        // keeps LogbookTable's default. The size test runs first, so sameNames never indexes past
        // table.fields.
        if (fields.size() == table.fields.size() && sameNames()) {
            table.fields = fields;
            table.keyFields = keyFields;
        }
    }

    const QString order = found->columns.contains(RowPosition) ? QStringLiteral(" ORDER BY ") + PostgresConnection::quoted(RowPosition) : QString();
    QSqlQuery &rows = connection.run(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(u','), PostgresConnection::quoted(found->table)) + order);
    while (rows.next()) {
        QVariantList row;
        for (int i = 0; i < table.fields.size(); ++i)
            row.append(LogbookFieldTypes::normalized(table.fields[i], rows.value(i)));
        table.rows.append(row);
    }
    rows.finish();
    return table;
}

} // namespace

void create(const EngineConfig::Alias &settings, const LogbookContents &contents)
{
    PostgresConnection connection(settings);
    connection.begin();
    try {
        // An existing field-type table means a logbook was already made in this schema, so nothing
        // is created.
        if (connection.findTable(LogbookFieldTypes::FieldsTable))
            throw EngineError(QStringLiteral("Tabelle %1 existiert bereits in der Logbuch-%2").arg(LogbookFieldTypes::FieldsTable, connection.location()));
        connection.runDirect(LogbookFieldTypes::createFieldsTableStatement());
        for (const LogbookTable *table : {&contents.wege, &contents.gipfel, &contents.grade})
            createTable(connection, *table);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

LogbookContents read(const EngineConfig::Alias &settings)
{
    PostgresConnection connection(settings);
    // One snapshot for all three tables, while other programs go on saving.
    connection.begin();
    // This has to be the first statement after BEGIN, before any query fixes the snapshot.
    connection.runDirect(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const bool hasFieldsTable = connection.findTable(LogbookFieldTypes::FieldsTable).has_value();
    LogbookContents contents{readTable(connection, QStringLiteral("wege"), hasFieldsTable),
                             readTable(connection, QStringLiteral("gipfel"), hasFieldsTable),
                             readTable(connection, QStringLiteral("grade"), hasFieldsTable)};
    connection.commit();
    return contents;
}

} // namespace PostgresSchema
