/*
 * Copies the logbook tables wege, gipfel and grade between a SQLite file and LogbookContents in
 * memory. Each file is opened through its own FileConnection under a unique name. Every statement
 * goes through exec, which prepares it, binds the values by position and throws EngineError on
 * failure. read opens the file read-only and builds each table with readTable, preferring the
 * field list kept in the file's fields table. write fills a scratch file with writeTable inside
 * one transaction and then renames it onto the target.
 */
#include "logbook/SqliteContents.h"

#include "logbook/Failure.h"
#include "logbook/LogbookFieldTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>
#include <QUuid>

namespace SqliteContents {

namespace {

// Doubles every double quote and wraps the result in double quotes, so any table or field name can
// be spliced into SQL as an identifier: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// A connection of its own to one file, removed again when done.
class FileConnection
{
public:
    // The UUID-based name keeps this connection apart from any other one open at the same time. A
    // failed open throws, so a constructed object always holds an opened database.
    FileConnection(const QString &path, bool readOnly)
        : m_name(QStringLiteral("logbook-contents-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_path(path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        if (readOnly)
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!database.open())
            throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht geöffnet werden: %2").arg(path, database.lastError().text()));
    }
    ~FileConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    FileConnection(const FileConnection &) = delete;
    FileConnection &operator=(const FileConnection &) = delete;

    // Values bind in order to the ? placeholders. Forward-only fits the single next() passes made
    // by every caller. A failing prepare or exec throws with the file path and the driver's
    // message.
    QSqlQuery exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        if (!query.prepare(statement))
            throw EngineError(QStringLiteral("Logbuch-Datei %1: %2").arg(m_path, query.lastError().text()));
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw EngineError(QStringLiteral("Logbuch-Datei %1: %2").arg(m_path, query.lastError().text()));
        return query;
    }

private:
    QString m_name;
    QString m_path;
};

// Picks a field type letter by substring, tested in this order: anything containing INT (BIGINT
// included) gives I; REAL, FLOA or DOUB give N; BLOB gives B; everything else, TEXT or an empty
// declaration included, gives A.
char typeOfDeclared(const QString &declared)
{
    const QString upper = declared.toUpper();
    if (upper.contains(QLatin1String("INT")))
        return 'I';
    if (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOA")) || upper.contains(QLatin1String("DOUB")))
        return 'N';
    if (upper.contains(QLatin1String("BLOB")))
        return 'B';
    return 'A';
}

// The mapping used for writing: N and $ become REAL; S, I, + and L become INTEGER; B, Y, G and O
// become BLOB; every other letter becomes TEXT.
QString columnType(char type)
{
    switch (type) {
    case 'N':
    case '$':
        return QStringLiteral("REAL");
    case 'S':
    case 'I':
    case '+':
    case 'L':
        return QStringLiteral("INTEGER");
    case 'B':
    case 'Y':
    case 'G':
    case 'O':
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

LogbookTable readTable(FileConnection &connection, const QString &path, const QString &name, bool hasFieldsTable)
{
    LogbookTable table;
    table.name = name;
    // Table names come from the file's own catalogue.
    QSqlQuery found = connection.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"), {name});
    if (!found.next())
        throw EngineError(QStringLiteral("Tabelle %1 fehlt in %2").arg(name, path));
    // The catalogue is searched without regard to case, and actual keeps the file's own spelling
    // for the later statements.
    const QString actual = found.value(0).toString();

    // Columns arrive in declaration order with width 0; each column with a nonzero pk counts as
    // one key field.
    QSqlQuery columns = connection.exec(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), {actual});
    while (columns.next()) {
        table.fields.append({columns.value(0).toString(), typeOfDeclared(columns.value(1).toString()), 0});
        if (columns.value(2).toInt() > 0)
            ++table.keyFields;
    }
    if (hasFieldsTable) {
        // Each kept row gives name, type letter, size and key flag; a stored type that is not
        // exactly one character falls back to A.
        QSqlQuery kept = connection.exec(LogbookFieldTypes::selectFieldsStatement(), {name});
        QList<LogbookField> fields;
        int keyFields = 0;
        while (kept.next()) {
            const QByteArray type = kept.value(1).toString().toLatin1();
            fields.append({kept.value(0).toString(), type.size() == 1 ? type[0] : 'A', kept.value(2).toInt()});
            keyFields += kept.value(3).toInt() != 0 ? 1 : 0;
        }
        // The kept list replaces the derived one only when it has as many fields as the table has
        // columns; otherwise the declared types stand.
        if (fields.size() == table.fields.size()) {
            table.fields = fields;
            table.keyFields = keyFields;
        }
    }

    QStringList selected;
    for (const LogbookField &field : std::as_const(table.fields))
        selected.append(quoted(field.name));
    // Columns are named rather than selected with *, so value i of each row belongs to
    // table.fields[i]. ORDER BY rowid keeps the file's row order.
    QSqlQuery rows = connection.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(selected.join(u','), quoted(actual)));
    while (rows.next()) {
        QVariantList row;
        for (int i = 0; i < table.fields.size(); ++i)
            row.append(LogbookFieldTypes::normalized(table.fields[i], rows.value(i)));
        table.rows.append(row);
    }
    return table;
}

void writeTable(FileConnection &connection, const LogbookTable &table)
{
    QStringList columns;
    QStringList keys;
    QStringList placeholders;
    for (int i = 0; i < table.fields.size(); ++i) {
        const LogbookField &field = table.fields[i];
        // The first keyFields fields form the key: NOT NULL and listed in the PRIMARY KEY.
        // Example: fields A, B, C with keyFields 2 give PRIMARY KEY ("A","B").
        columns.append(quoted(field.name) + u' ' + columnType(field.type) + (i < table.keyFields ? QStringLiteral(" NOT NULL") : QString()));
        if (i < table.keyFields)
            keys.append(quoted(field.name));
        placeholders.append(QStringLiteral("?"));
        // Each field is also recorded in the fields table with its position, letter, size and key
        // flag, so a later read restores these exact types instead of deriving them from the
        // SQLite declarations.
        connection.exec(LogbookFieldTypes::insertFieldStatement(),
                        {table.name, i, field.name, QString(QChar::fromLatin1(field.type)), field.size, i < table.keyFields ? 1 : 0});
    }
    if (!keys.isEmpty())
        columns.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(u',')));
    connection.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), columns.join(QStringLiteral(", "))));
    for (const LogbookField &field : table.fields) {
        // The import looks routes up by summit and summits by region.
        if (field.name.compare(QLatin1String("REG_RGGNr"), Qt::CaseInsensitive) == 0 || field.name.compare(QLatin1String("REG_RG"), Qt::CaseInsensitive) == 0)
            connection.exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                .arg(quoted(table.name + u'_' + field.name), quoted(table.name), quoted(field.name)));
    }
    // One placeholder per field; every row must hold its values in field order.
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table.name), placeholders.join(u','));
    for (const QVariantList &row : table.rows)
        connection.exec(insert, row);
}

} // namespace

LogbookContents read(const QString &path)
{
    // A missing path is reported as such instead of surfacing as an open failure of the read-only
    // connection.
    if (!QFileInfo(path).isFile())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert nicht").arg(path));
    FileConnection connection(path, true);
    QSqlQuery fieldsTable = connection.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                            {LogbookFieldTypes::FieldsTable});
    // Checked once and passed to all three table reads.
    const bool hasFieldsTable = fieldsTable.next();
    return {readTable(connection, path, QStringLiteral("wege"), hasFieldsTable),
            readTable(connection, path, QStringLiteral("gipfel"), hasFieldsTable),
            readTable(connection, path, QStringLiteral("grade"), hasFieldsTable)};
}

void write(const QString &path, const LogbookContents &contents)
{
    const QFileInfo target(path);
    // Never overwrites: an existing target is an error.
    if (target.exists())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert bereits").arg(target.absoluteFilePath()));
    if (!target.absoluteDir().exists())
        throw EngineError(QStringLiteral("Verzeichnis %1 existiert nicht").arg(target.absolutePath()));
    // Built beside the target and renamed into place: a failure leaves no half-made logbook.
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.logbook-XXXXXX.sqlite"));
    if (!scratch.open())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden: %2").arg(target.absoluteFilePath(), scratch.errorString()));
    // Only the unique name is needed. The file is closed at once and stays empty until SQLite
    // opens it as a new database.
    scratch.close();
    {
        FileConnection connection(scratch.fileName(), false);
        // All tables are written in one transaction. A throw skips COMMIT, the connection closes
        // without it, and the scratch file, still set to auto-remove, is deleted.
        connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
        connection.exec(LogbookFieldTypes::createFieldsTableStatement());
        for (const LogbookTable *table : {&contents.wege, &contents.gipfel, &contents.grade})
            writeTable(connection, *table);
        connection.exec(QStringLiteral("COMMIT"));
    }
    // The rename happens only after the connection's scope has closed the database.
    if (!QFile::rename(scratch.fileName(), target.absoluteFilePath()))
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden").arg(target.absoluteFilePath()));
    // Once renamed, the scratch object must not delete the path it still names.
    scratch.setAutoRemove(false);
}

} // namespace SqliteContents
