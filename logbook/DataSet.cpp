/*
 * Wraps SQLite connections of the Qt SQL module in two cursor-style data sets. DataSet resolves an
 * alias through EngineConfig to an existing absolute file and shares one named connection per
 * alias and file. It counts users in a process-wide hash, so the last detach closes the
 * connection. QueryObject runs its prepared statement once on Open, copies every row into memory
 * and moves a cursor over the copy. TableObject keeps only the current rowid and fetches rows on
 * demand; it buffers Edit and Insert changes and writes them in Post inside its own immediate
 * transaction.
 */
#include "logbook/DataSet.h"

#include "logbook/EngineConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <utility>

namespace {

// Open data sets per connection; a connection is closed and removed with its last data set, so
// that a later Open reads the configuration and the file afresh.
QHash<QString, int> &connectionUsers()
{
    // Keyed by connection name: attach adds one user, and detach takes one away, closing and
    // removing the connection at zero.
    static QHash<QString, int> users;
    return users;
}

QString engineMessage(const QSqlError &error)
{
    // The driver's database text is preferred; the general error text stands in when it is empty.
    const QString text = error.databaseText().trimmed();
    const QString engineText = text.isEmpty() ? error.text().trimmed() : text;
    // The faults a user can act on are said in words; the engine's own text follows.
    bool isCode = false;
    // The mask keeps the primary result code of an extended one: SQLITE_BUSY_SNAPSHOT, 517, gives
    // 517 & 0xFF = 5 and so reads as busy. A non-numeric code leaves isCode false, and only the
    // engine's text is given.
    const int code = error.nativeErrorCode().toInt(&isCode) & 0xFF;
    QString plain;
    if (isCode && (code == 5 || code == 6)) // SQLITE_BUSY, SQLITE_LOCKED
        plain = QStringLiteral("Das Logbuch ist gesperrt: ein anderes Programm arbeitet gerade damit. Bitte später noch einmal versuchen");
    else if (isCode && code == 8) // SQLITE_READONLY
        plain = QStringLiteral("Das Logbuch ist schreibgeschützt");
    else if (isCode && code == 13) // SQLITE_FULL
        plain = QStringLiteral("Der Datenträger des Logbuchs ist voll");
    else if (isCode && code == 10) // SQLITE_IOERR: a file that may not grow, a failing disk
        plain = QStringLiteral("Der Datenträger des Logbuchs meldet einen Fehler; ist er voll");
    else if (isCode && code == 19 && engineText.contains(QLatin1String("UNIQUE"))) // SQLITE_CONSTRAINT
        plain = QStringLiteral("Der Schlüssel ist schon vergeben");
    // The plain sentence comes first, with the engine's text in brackets after it.
    return plain.isEmpty() ? engineText : QStringLiteral("%1 (%2)").arg(plain, engineText);
}

QString textOf(const QVariant &value)
{
    // A null field gives a null text, which compares equal to the empty text, so a search for an
    // empty value also finds null fields.
    return value.isNull() ? QString() : value.toString();
}

QVariant plainValue(const QVariant &value)
{
    // A null value of a typed variant becomes an invalid QVariant, so callers test for null
    // without regard to the column's type.
    return value.isNull() ? QVariant() : value;
}

// Identifiers put into statement texts are only ever names read from the database itself.
QString quoted(const QString &identifier)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', QLatin1String("\"\"")) + u'"';
}

// Values bind to the ? marks in order. A failed prepare or exec throws with the context in front
// of the engine's message.
void prepareAndRun(QSqlQuery &query, const QString &statement, const QVariantList &values, const QString &context)
{
    if (!query.prepare(statement))
        throw EngineError(QStringLiteral("%1: %2").arg(context, engineMessage(query.lastError())));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EngineError(QStringLiteral("%1: %2").arg(context, engineMessage(query.lastError())));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DataSet

DataSet::DataSet(QString alias)
    : m_alias(std::move(alias))
{
}

// Releases this data set's share of the connection; the connection closes only with its last user.
DataSet::~DataSet()
{
    detach();
}

// Passing false keeps Qt from opening the connection again, since attach opened it already. Throws
// while not attached, rather than giving an invalid connection.
QSqlDatabase DataSet::database() const
{
    if (m_connection.isEmpty())
        throw EngineError(QStringLiteral("%1 ist nicht geöffnet").arg(description()));
    return QSqlDatabase::database(m_connection, false);
}

// Does nothing when attached already. The alias is resolved anew on each attach, and only the
// sqlite driver with an absolute path to an existing file is accepted.
void DataSet::attach()
{
    if (!m_connection.isEmpty())
        return;
    const EngineConfig::Alias entry = EngineConfig::lookup(m_alias);
    if (entry.driver.compare(u"sqlite", Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("Alias %1: Treiber %2 wird nicht unterstützt (Konfiguration: %3)")
                              .arg(m_alias, entry.driver, EngineConfig::configFilePath()));
    if (!QDir::isAbsolutePath(entry.path))
        throw EngineError(QStringLiteral("Alias %1: Pfad %2 ist kein absoluter Pfad (Konfiguration: %3)")
                              .arg(m_alias, entry.path, EngineConfig::configFilePath()));
    const QString file = QDir::cleanPath(entry.path);
    // SQLite would create a missing file on open.
    if (!QFileInfo(file).isFile())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert nicht (Alias %2)").arg(file, m_alias));

    // One connection per alias and file, so that a changed configuration opens the new file.
    const QString name = QStringLiteral("logbook-engine:%1:%2").arg(m_alias.toUpper(), file);
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // mode=rw: never create the file, even if it vanished since the check above.
        connection.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        // QSQLITE_OPEN_URI makes the driver honour the ?mode=rw query. The busy timeout lets a
        // statement wait up to 2000 ms for another program's lock before it fails as busy.
        connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!connection.open()) {
            const QString message = engineMessage(connection.lastError());
            // The handle is dropped before removeDatabase, as Qt warns of a connection still in
            // use while a QSqlDatabase handle to it exists.
            connection = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht geöffnet werden: %2").arg(file, message));
        }
    }
    // The user is counted only after a successful open, so a failed attach leaves no count behind.
    ++connectionUsers()[name];
    m_connection = name;
    m_databaseFile = file;
}

void DataSet::detach()
{
    if (m_connection.isEmpty())
        return;
    // Clearing the name first makes a second detach a no-op. This matters because the destructor
    // detaches after TableObject's Close has done so already.
    const QString name = std::exchange(m_connection, QString());
    m_databaseFile.clear();
    if (--connectionUsers()[name] > 0)
        return;
    connectionUsers().remove(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void DataSet::requireActive(const char *operation) const
{
    if (!Active())
        throw EngineError(QStringLiteral("%1 nicht möglich: %2 ist nicht geöffnet")
                              .arg(QString::fromLatin1(operation), description()));
}

QString DataSet::description() const
{
    return QStringLiteral("Datenmenge (Alias %1)").arg(m_alias);
}

// ---------------------------------------------------------------------------------------------
// QueryObject

QueryObject::QueryObject(QString alias)
    : DataSet(std::move(alias))
{
}

QString QueryObject::description() const
{
    return QStringLiteral("Abfrage (Alias %1)").arg(alias());
}

void QueryObject::SetStatement(const QString &statement, const QVariantList &values)
{
    // Closing first drops any open result, so the new statement and values take effect only on the
    // next Open.
    Close();
    m_statement = statement;
    m_values = values;
}

void QueryObject::Open()
{
    if (m_active)
        return;
    // An all-blank statement is refused before any connection is taken.
    if (m_statement.trimmed().isEmpty())
        throw EngineError(QStringLiteral("%1 hat keine Anweisung").arg(description()));
    attach();
    try {
        QSqlQuery query(database());
        // Forward-only is enough: every row is copied into memory in one pass and the query is
        // then dropped.
        query.setForwardOnly(true);
        prepareAndRun(query, m_statement, m_values, description());
        QList<QList<QVariant>> rows;
        const QSqlRecord columns = query.record();
        while (query.next()) {
            QList<QVariant> row;
            row.reserve(columns.count());
            for (int i = 0; i < columns.count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
        // next() also returns false on a failed step, so the end of the loop is checked for an
        // error before the rows are taken.
        if (query.lastError().isValid())
            throw EngineError(QStringLiteral("%1: %2").arg(description(), engineMessage(query.lastError())));
        m_columns = columns;
        m_rows = std::move(rows);
    } catch (...) {
        // Undoes the attach, so a failed Open holds no connection; the columns and rows are
        // replaced only after success.
        detach();
        throw;
    }
    m_active = true;
    m_current = 0;
    // An empty result starts at Eof.
    m_eof = m_rows.isEmpty();
}

void QueryObject::Close()
{
    if (!m_active)
        return;
    m_active = false;
    m_rows.clear();
    m_columns = QSqlRecord();
    m_current = 0;
    m_eof = true;
    detach();
}

bool QueryObject::Active() const
{
    return m_active;
}

int QueryObject::fieldIndex(const QString &field) const
{
    // Names match without regard to case, and the first such column wins.
    for (int i = 0; i < m_columns.count(); ++i) {
        if (m_columns.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw EngineError(QStringLiteral("Feld %1 gibt es in der Abfrage nicht (Alias %2)").arg(field, alias()));
}

bool QueryObject::Locate(const QString &field, const QString &value, Qt::CaseSensitivity cs)
{
    requireActive("Locate");
    const int column = fieldIndex(field);
    // Walks the copied rows from the first, where a null field reads as empty text. On no match,
    // the cursor and Eof stay where they were.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (textOf(m_rows[row][column]).compare(value, cs) == 0) {
            m_current = row;
            m_eof = false;
            return true;
        }
    }
    return false;
}

QString QueryObject::FieldAsText(const QString &field) const
{
    return textOf(ColumnValue(field));
}

QVariant QueryObject::ColumnValue(const QString &column) const
{
    requireActive("Feld lesen");
    const int index = fieldIndex(column);
    // An empty result reads as null instead of indexing a row that does not exist.
    if (m_rows.isEmpty())
        return QVariant();
    return plainValue(m_rows[m_current][index]);
}

int QueryObject::RecordCount()
{
    requireActive("RecordCount");
    return int(m_rows.size());
}

void QueryObject::First()
{
    requireActive("First");
    m_current = 0;
    m_eof = m_rows.isEmpty();
}

void QueryObject::Next()
{
    requireActive("Next");
    // On the last row Eof turns true and the cursor stays, so fields still read from the last row.
    if (m_current + 1 < m_rows.size())
        ++m_current;
    else
        m_eof = true;
}

void QueryObject::Last()
{
    requireActive("Last");
    m_current = m_rows.isEmpty() ? 0 : int(m_rows.size()) - 1;
    // Eof is true right after Last, also when rows exist, while fields read from the last row.
    m_eof = true;
}

bool QueryObject::Eof() const
{
    requireActive("Eof");
    return m_eof;
}

// ---------------------------------------------------------------------------------------------
// TableObject

struct TableObject::Impl
{
    bool active = false;
    QString table; // the name as the database spells it
    // Column names in the table's declared order (cid); fieldIndex returns positions into this
    // list, pending, modified and row.
    QStringList columns;
    // The quoted column names joined by commas, for the SELECT statements.
    QString columnList;

    // None when the table had no row to stand on.
    std::optional<qint64> rowid; // the current row
    bool eof = true;
    // Reset on every move, on Post and on Cancel.
    mutable std::optional<QVariantList> row; // the current row's values, fetched on demand

    // In Edit or Insert, one value per column; modified marks the columns SetFieldText has set,
    // which are the only ones Post writes.
    QVariantList pending;
    QList<bool> modified;
    // Where the cursor stood before Insert, which Cancel restores.
    std::optional<qint64> rowidBeforeInsert;
    bool eofBeforeInsert = true;

    QString from() const { return QStringLiteral(" FROM ") + quoted(table); }

    void clearPending()
    {
        // Leaves rowid and eof alone; the callers reposition the cursor themselves.
        pending.clear();
        modified.clear();
        rowidBeforeInsert.reset();
    }
};

TableObject::TableObject(QString alias, QString table)
    : DataSet(std::move(alias))
    , m_table(std::move(table))
    , m_impl(new Impl)
{
}

TableObject::~TableObject()
{
    Close();
    delete m_impl;
}

QString TableObject::description() const
{
    return QStringLiteral("Tabelle %1").arg(m_table);
}

void TableObject::Open()
{
    if (m_impl->active)
        return;
    attach();
    try {
        QSqlQuery query(database());
        // The table is looked up without regard to case, and the database's own spelling of its
        // name is kept, so statements name it exactly.
        prepareAndRun(query,
                      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                      {m_table}, description());
        if (!query.next())
            throw EngineError(QStringLiteral("Tabelle %1 fehlt in %2").arg(m_table, databaseFile()));
        m_impl->table = query.value(0).toString();

        prepareAndRun(query, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {m_impl->table},
                      description());
        m_impl->columns.clear();
        while (query.next())
            m_impl->columns.append(query.value(0).toString());
        QStringList quotedColumns;
        for (const QString &column : std::as_const(m_impl->columns))
            quotedColumns.append(quoted(column));
        m_impl->columnList = quotedColumns.join(QLatin1String(", "));

        // Starts on the smallest rowid; an empty table opens at Eof.
        m_impl->rowid = firstRowid(QStringLiteral("SELECT rowid") + m_impl->from() + QStringLiteral(" ORDER BY rowid LIMIT 1"), {});
    } catch (...) {
        // Clears the columns and undoes the attach, so a failed Open leaves the object closed and
        // holding no connection.
        m_impl->columns.clear();
        detach();
        throw;
    }
    m_impl->active = true;
    m_impl->eof = !m_impl->rowid;
    m_impl->row.reset();
    m_state = State::Browse;
}

void TableObject::Close()
{
    if (!m_impl->active)
        return;
    // Unposted changes are discarded, not written. The destructor closes too, so changes left in
    // Edit or Insert are lost.
    m_impl->clearPending();
    m_state = State::Browse;
    m_impl->active = false;
    m_impl->rowid.reset();
    m_impl->row.reset();
    m_impl->eof = true;
    detach();
}

bool TableObject::Active() const
{
    return m_impl->active;
}

int TableObject::fieldIndex(const QString &field) const
{
    for (int i = 0; i < m_impl->columns.size(); ++i) {
        if (m_impl->columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw EngineError(QStringLiteral("Feld %1 gibt es in Tabelle %2 nicht").arg(field, m_table));
}

// Reads the first column of the first row as a rowid. No row gives none, but a step that failed
// throws.
std::optional<qint64> TableObject::firstRowid(const QString &statement, const QVariantList &values) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    prepareAndRun(query, statement, values, description());
    if (!query.next()) {
        if (query.lastError().isValid())
            throw EngineError(QStringLiteral("%1: %2").arg(description(), engineMessage(query.lastError())));
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

const QVariantList &TableObject::currentRow() const
{
    // Fetches the row by rowid on first use and caches it until the next move. A rowid whose row
    // has vanished, e.g. because another program deleted it, throws. Without a rowid the row is a
    // list of nulls, one per column.
    if (!m_impl->row) {
        QVariantList values;
        if (m_impl->rowid) {
            QSqlQuery query(database());
            query.setForwardOnly(true);
            prepareAndRun(query,
                          QStringLiteral("SELECT ") + m_impl->columnList + m_impl->from() + QStringLiteral(" WHERE rowid = ?"),
                          {*m_impl->rowid}, description());
            if (!query.next())
                throw EngineError(QStringLiteral("Der aktuelle Datensatz der %1 existiert nicht mehr").arg(description()));
            for (int i = 0; i < m_impl->columns.size(); ++i)
                values.append(plainValue(query.value(i)));
        } else {
            values = QVariantList(m_impl->columns.size());
        }
        m_impl->row = values;
    }
    return *m_impl->row;
}

// Every move, and Insert, calls this first: changes with any field set are posted, and others are
// cancelled. If Post throws, the move does not happen.
void TableObject::leaveRow()
{
    if (m_state == State::Browse)
        return;
    if (m_impl->modified.contains(true))
        Post();
    else
        Cancel();
}

bool TableObject::Locate(const QString &field, const QString &value, Qt::CaseSensitivity cs)
{
    requireActive("Locate");
    // The column is resolved before leaveRow, so an unknown field throws while pending changes are
    // still unposted.
    const QString column = quoted(m_impl->columns[fieldIndex(field)]);
    leaveRow();

    std::optional<qint64> found;
    if (cs == Qt::CaseSensitive) {
        // An index on the field serves this; an empty value also finds a null field, which reads
        // as empty.
        const QString where = value.isEmpty() ? QStringLiteral(" WHERE (%1 = ? OR %1 IS NULL)").arg(column)
                                              : QStringLiteral(" WHERE %1 = ?").arg(column);
        // The smallest matching rowid wins.
        found = firstRowid(QStringLiteral("SELECT rowid") + m_impl->from() + where + QStringLiteral(" ORDER BY rowid LIMIT 1"),
                           {value});
    } else {
        // Umlauts are case pairs too, which SQLite's own case folding does not know: compare here.
        QSqlQuery query(database());
        query.setForwardOnly(true);
        prepareAndRun(query, QStringLiteral("SELECT rowid, ") + column + m_impl->from() + QStringLiteral(" ORDER BY rowid"),
                      {}, description());
        // Reads every row in rowid order until the first match; Qt's case folding pairs ä with Ä,
        // ö with Ö and ü with Ü.
        while (query.next()) {
            if (textOf(query.value(1)).compare(value, Qt::CaseInsensitive) == 0) {
                found = query.value(0).toLongLong();
                break;
            }
        }
        if (!found && query.lastError().isValid())
            throw EngineError(QStringLiteral("%1: %2").arg(description(), engineMessage(query.lastError())));
    }
    // On no match the cursor stays where leaveRow left it, and Eof is unchanged.
    if (!found)
        return false;
    m_impl->rowid = found;
    m_impl->row.reset();
    m_impl->eof = false;
    return true;
}

QString TableObject::FieldAsText(const QString &field) const
{
    return textOf(ColumnValue(field));
}

QVariant TableObject::ColumnValue(const QString &column) const
{
    requireActive("Feld lesen");
    const int index = fieldIndex(column);
    // Outside Browse the pending values are read, so unposted changes show; a field not yet set
    // during Insert reads as null.
    if (m_state != State::Browse)
        return plainValue(m_impl->pending[index]);
    return currentRow()[index];
}

int TableObject::RecordCount()
{
    requireActive("RecordCount");
    // Counted in the database on each call, so rows that other programs added count too.
    QSqlQuery query(database());
    prepareAndRun(query, QStringLiteral("SELECT COUNT(*)") + m_impl->from(), {}, description());
    if (!query.next())
        throw EngineError(QStringLiteral("%1: %2").arg(description(), engineMessage(query.lastError())));
    return query.value(0).toInt();
}

void TableObject::First()
{
    requireActive("First");
    leaveRow();
    m_impl->rowid = firstRowid(QStringLiteral("SELECT rowid") + m_impl->from() + QStringLiteral(" ORDER BY rowid LIMIT 1"), {});
    m_impl->row.reset();
    m_impl->eof = !m_impl->rowid;
}

void TableObject::Next()
{
    requireActive("Next");
    leaveRow();
    std::optional<qint64> next;
    // Without a current row, as in an empty table, Next only sets Eof.
    if (m_impl->rowid)
        next = firstRowid(QStringLiteral("SELECT rowid") + m_impl->from() + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT 1"),
                          {*m_impl->rowid});
    if (!next) {
        m_impl->eof = true;
        return;
    }
    m_impl->rowid = next;
    m_impl->row.reset();
    m_impl->eof = false;
}

void TableObject::Last()
{
    requireActive("Last");
    leaveRow();
    m_impl->rowid = firstRowid(QStringLiteral("SELECT rowid") + m_impl->from() + QStringLiteral(" ORDER BY rowid DESC LIMIT 1"), {});
    m_impl->row.reset();
    // Eof is true right after Last, while the cursor stands on the last row.
    m_impl->eof = true;
}

bool TableObject::Eof() const
{
    requireActive("Eof");
    return m_impl->eof;
}

void TableObject::Edit()
{
    requireActive("Edit");
    // Already in Edit or Insert: nothing changes, and the pending values stay.
    if (m_state != State::Browse)
        return;
    if (!m_impl->rowid)
        throw EngineError(QStringLiteral("Edit nicht möglich: %1 hat keinen Datensatz").arg(description()));
    // pending starts as the stored row, so a field read during Edit gives its stored value until
    // it is set.
    m_impl->pending = currentRow();
    m_impl->modified = QList<bool>(m_impl->columns.size(), false);
    m_state = State::Edit;
}

void TableObject::Insert()
{
    requireActive("Insert");
    leaveRow();
    // Saved after leaveRow, so Cancel returns to the row as it stands at that point.
    m_impl->rowidBeforeInsert = m_impl->rowid;
    m_impl->eofBeforeInsert = m_impl->eof;
    m_impl->pending = QVariantList(m_impl->columns.size());
    m_impl->modified = QList<bool>(m_impl->columns.size(), false);
    m_state = State::Insert;
}

void TableObject::SetFieldText(const QString &field, const QString &text)
{
    requireActive("Feld setzen");
    const int index = fieldIndex(field);
    if (m_state == State::Browse)
        throw EngineError(QStringLiteral("Feld %1 setzen nicht möglich: %2 ist nicht im Bearbeitungsmodus")
                              .arg(field, description()));
    // A null text would store null; the field is set, so it holds the empty text.
    m_impl->pending[index] = text.isNull() ? QStringLiteral("") : text;
    m_impl->modified[index] = true;
}

void TableObject::Post()
{
    requireActive("Post");
    if (m_state == State::Browse)
        return;

    // Only the columns set since Edit or Insert are written; an Edit with none set amounts to a
    // Cancel.
    QStringList names;
    QVariantList values;
    for (int i = 0; i < m_impl->columns.size(); ++i) {
        if (!m_impl->modified[i])
            continue;
        names.append(quoted(m_impl->columns[i]));
        values.append(m_impl->pending[i]);
    }
    if (m_state == State::Edit && names.isEmpty()) {
        Cancel();
        return;
    }

    QString statement;
    if (m_state == State::Edit) {
        // E.g. columns a and b give UPDATE "T" SET "a" = ?, "b" = ? WHERE rowid = ?, with the
        // rowid bound after the values.
        statement = QStringLiteral("UPDATE ") + quoted(m_impl->table) + QStringLiteral(" SET ")
            + names.join(QLatin1String(" = ?, ")) + QStringLiteral(" = ? WHERE rowid = ?");
        values.append(*m_impl->rowid);
    } else if (names.isEmpty()) {
        // An Insert with nothing set still adds a row, filled with the columns' defaults.
        statement = QStringLiteral("INSERT INTO ") + quoted(m_impl->table) + QStringLiteral(" DEFAULT VALUES");
    } else {
        statement = QStringLiteral("INSERT INTO ") + quoted(m_impl->table) + QStringLiteral(" (") + names.join(QLatin1String(", "))
            + QStringLiteral(") VALUES (") + QStringList(values.size(), QStringLiteral("?")).join(QLatin1String(", "))
            + QStringLiteral(")");
    }

    const QString refused = QStringLiteral("Datensatz der Tabelle %1 nicht gespeichert: %2");
    QSqlDatabase connection = database();
    QSqlQuery control(connection);
    // IMMEDIATE takes the write lock at once, so a locked logbook fails here after the busy timeout.
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw EngineError(refused.arg(m_table, engineMessage(control.lastError())));
    const auto rollBack = [&] {
        // Fails harmlessly when SQLite has rolled back by itself already.
        control.exec(QStringLiteral("ROLLBACK"));
    };
    std::optional<qint64> written;
    try {
        QSqlQuery write(connection);
        if (!write.prepare(statement))
            throw EngineError(refused.arg(m_table, engineMessage(write.lastError())));
        for (const QVariant &value : std::as_const(values))
            write.addBindValue(value);
        if (!write.exec())
            throw EngineError(refused.arg(m_table, engineMessage(write.lastError())));
        if (m_state == State::Edit) {
            // No row affected means the row was deleted after Edit began; the throw rolls the
            // transaction back.
            if (write.numRowsAffected() != 1)
                throw EngineError(refused.arg(m_table, QStringLiteral("der Datensatz existiert nicht mehr")));
            written = m_impl->rowid;
        } else {
            // The new row's rowid; the cursor moves to it once the write has committed.
            written = write.lastInsertId().toLongLong();
        }
        // Finishing the write first means no statement of this connection is still in progress at
        // COMMIT.
        write.finish();
        if (!control.exec(QStringLiteral("COMMIT")))
            throw EngineError(refused.arg(m_table, engineMessage(control.lastError())));
    } catch (...) {
        // Any failure rolls back and rethrows with the state, pending values and cursor unchanged,
        // so the caller can retry Post or Cancel.
        rollBack();
        throw;
    }

    // Only after COMMIT does the cursor move to the written row, back in Browse.
    m_impl->clearPending();
    m_state = State::Browse;
    m_impl->rowid = written;
    m_impl->row.reset();
    m_impl->eof = false;
}

void TableObject::Cancel()
{
    // An Insert returns to the row saved before it; an Edit keeps its rowid and only drops its
    // changes.
    if (m_state == State::Insert) {
        m_impl->rowid = m_impl->rowidBeforeInsert;
        m_impl->eof = m_impl->eofBeforeInsert;
    }
    m_impl->clearPending();
    m_impl->row.reset();
    m_state = State::Browse;
}

QStringList TableObject::FieldValues(const QString &field)
{
    // Gives every value of the column in rowid order, null as empty text, read in one query. The
    // cursor and any pending changes are left untouched.
    requireActive("FieldValues");
    const QString column = quoted(m_impl->columns[fieldIndex(field)]);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    prepareAndRun(query, QStringLiteral("SELECT ") + column + m_impl->from() + QStringLiteral(" ORDER BY rowid"), {},
                  description());
    QStringList values;
    while (query.next())
        values.append(textOf(query.value(0)));
    if (query.lastError().isValid())
        throw EngineError(QStringLiteral("%1: %2").arg(description(), engineMessage(query.lastError())));
    return values;
}
