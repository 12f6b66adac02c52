/*
 * Implements the Logbook interface over one PostgresConnection. Each public operation runs inside
 * call(), which connects when the connection is closed and retries once when a connection that was
 * open turns out dead before anything of the call succeeded. Changes run in a transaction that
 * first locks the route row with FOR UPDATE. Statement texts come from statement(), which builds
 * them on first use from the column spellings found in the server's catalogue and caches them,
 * along with each table's Columns, in Schema; reconnect() throws that cache away. A text holding
 * NUL makes a lookup answer "nothing found" and makes a write throw EngineError, both before any
 * statement is sent.
 */
#include "postgres/PostgresLogbook.h"

#include "logbook/CaseSensitivePrefix.h"
#include "logbook/NewRouteRow.h"

#include <map>

namespace {

// The comments of a route as the logbook passes them on: NULL as a null text, the empty text as
// an empty one that is not null.
QString commentsOf(const QVariant &value)
{
    // A NULL field yields a null QString. A value that is not NULL but whose text converts to a
    // null QString becomes an empty, non-null one, so callers can always tell NULL apart from ''.
    if (value.isNull())
        return QString();
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// The hidden column that keeps the order in which rows were stored.
const QString RowPosition = QStringLiteral("row_position");

// A unique key of the table is taken (SQLSTATE unique_violation).
const QString UniqueViolation = QStringLiteral("23505");

// The server's texts cannot hold the character NUL, so no stored text equals or begins with one
// that has it; asking would only fail.
bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// Used on values about to be written. It throws before any statement runs, and the message names
// the logbook's location.
void refuseNul(const QString &text, const QString &location)
{
    if (holdsNul(text))
        throw EngineError(QStringLiteral("Ein Text mit dem Zeichen NUL kann in der Logbuch-%1 nicht gespeichert werden").arg(location));
}

} // namespace

namespace {

// Quoted column names of one table, found without regard to case; the hidden row position when
// the table has it.
class Columns
{
public:
    // Reads the table once through findTable, which matches the name without regard to case.
    // m_table holds the server's own spelling, quoted, for use in statements; m_tableName keeps
    // the name as asked, for messages.
    Columns(PostgresConnection &connection, const QString &table)
        : m_tableName(table)
        , m_location(connection.location())
    {
        const std::optional<PostgresConnection::TableColumns> found = connection.findTable(table);
        if (!found)
            throw EngineError(QStringLiteral("Tabelle %1 fehlt in der Logbuch-%2").arg(table, m_location));
        m_table = PostgresConnection::quoted(found->table);
        m_columns = found->columns;
    }

    const QString &table() const { return m_table; }

    // Linear search that takes the first column equal to `field` without regard to case and
    // returns its own spelling, quoted. For example, "REG_RGGNr" finds a column reg_rggnr. An
    // unknown field throws an error naming the field, the table and the logbook.
    QString operator[](const QString &field) const
    {
        for (const QString &column : m_columns) {
            if (column.compare(field, Qt::CaseInsensitive) == 0)
                return PostgresConnection::quoted(column);
        }
        throw EngineError(QStringLiteral("Feld %1 fehlt in Tabelle %2 der Logbuch-%3").arg(field, m_tableName, m_location));
    }

    // ORDER BY the logbook's own row order, or nothing when the table does not keep one.
    QString rowOrder() const
    {
        // QStringList::contains compares with case here, so only a column spelled exactly
        // row_position counts. The leading space lets the result be appended straight to a
        // statement.
        return m_columns.contains(RowPosition) ? QStringLiteral(" ORDER BY ") + PostgresConnection::quoted(RowPosition)
                                               : QString();
    }

private:
    QString m_table;
    QString m_tableName;
    QString m_location;
    QStringList m_columns;
};

} // namespace

// Statement texts are made on first use from the column names the tables really have, so that a
// missing table or field fails only the calls that need it, naming it.
struct PostgresLogbook::Schema
{
    // Keyed by the table name as asked ("wege", "gipfel", "grade"), so each table's catalogue is
    // read at most once per Schema. statements holds the finished texts, one per Statement.
    std::map<QString, Columns> tables;
    std::map<Statement, QString> statements;
};

// Connecting at once means a failure to connect throws from the constructor. No logbook object
// exists without a connection that was once open.
PostgresLogbook::PostgresLogbook(const EngineConfig::Alias &settings)
    : m_connection(settings)
    , m_schema(std::make_unique<Schema>())
{
    m_connection.open();
}

PostgresLogbook::~PostgresLogbook() = default;

// Returns the cached text when there is one. Otherwise it builds the text, stores it and returns a
// reference into the map. std::map entries stay put while others are added, so the reference is
// valid until reconnect() replaces the whole Schema.
const QString &PostgresLogbook::statement(Statement which)
{
    const auto known = m_schema->statements.find(which);
    if (known != m_schema->statements.end())
        return known->second;
    // Builds a table's Columns only on first need. If the table is missing, Columns throws before
    // emplace, so nothing is stored and a later call asks the catalogue again.
    const auto columns = [&](const QString &table) -> const Columns & {
        auto found = m_schema->tables.find(table);
        if (found == m_schema->tables.end())
            found = m_schema->tables.emplace(table, Columns(m_connection, table)).first;
        return found->second;
    };
    QString text;
    switch (which) {
    case Statement::SummitsOfLength: {
        const Columns &gipfel = columns(QStringLiteral("gipfel"));
        // Case folding keeps a name's number of characters, so the server may narrow by length (a
        // null name reads as empty), through an index on it where the logbook has one. "SS" is compared with case; left() knows no wildcards.
        text = QStringLiteral("SELECT %1, %2 FROM %3 WHERE left(%4, 2) = 'SS' AND char_length(coalesce(%1, '')) = ?")
                   .arg(gipfel[QStringLiteral("Gipfel")], gipfel[QStringLiteral("REG_RGGNr")], gipfel.table(),
                        gipfel[QStringLiteral("REG_RG")])
            + gipfel.rowOrder();
        break;
    }
    case Statement::RoutesOfSummit: {
        const Columns &wege = columns(QStringLiteral("wege"));
        // COLLATE "C" orders the keys by bytes, whatever collation the column or the server has.
        text = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? ORDER BY %1 COLLATE \"C\"")
                   .arg(wege[QStringLiteral("REG")], wege[QStringLiteral("Weg")], wege.table(), wege[QStringLiteral("REG_RGGNr")]);
        break;
    }
    case Statement::RouteKeysNamed: {
        const Columns &wege = columns(QStringLiteral("wege"));
        text = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? ORDER BY %1 COLLATE \"C\"")
                   .arg(wege[QStringLiteral("REG")], wege.table(), wege[QStringLiteral("REG_RGGNr")], wege[QStringLiteral("Weg")]);
        break;
    }
    case Statement::RouteKeys: {
        const Columns &wege = columns(QStringLiteral("wege"));
        text = QStringLiteral("SELECT %1 FROM %2 ORDER BY %1 COLLATE \"C\"").arg(wege[QStringLiteral("REG")], wege.table());
        break;
    }
    // Both share one text. LockComments adds FOR UPDATE, which keeps the row locked until the
    // transaction ends, so a second writer waits for the first.
    case Statement::StoredComments:
    case Statement::LockComments: {
        const Columns &wege = columns(QStringLiteral("wege"));
        text = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(wege[QStringLiteral("Tipp")], wege.table(), wege[QStringLiteral("REG")]);
        if (which == Statement::LockComments)
            text += QStringLiteral(" FOR UPDATE");
        break;
    }
    case Statement::AppendComments: {
        const Columns &wege = columns(QStringLiteral("wege"));
        // COALESCE makes appending to NULL yield just the new text. The concatenation happens on
        // the server, on the row already locked in the same transaction.
        text = QStringLiteral("UPDATE %1 SET %2 = COALESCE(%2, '') || ? WHERE %3 = ?")
                   .arg(wege.table(), wege[QStringLiteral("Tipp")], wege[QStringLiteral("REG")]);
        break;
    }
    case Statement::GreatestKeyInRange:
    case Statement::GreatestKey: {
        // Ranges and orders of keys name collation "C" (byte order), whatever the column has.
        const Columns &wege = columns(QStringLiteral("wege"));
        // The collation is attached to every use of the key, so both the bounds comparison and
        // max() follow byte order.
        const QString reg = wege[QStringLiteral("REG")] + QStringLiteral(" COLLATE \"C\"");
        text = QStringLiteral("SELECT max(%1) FROM %2").arg(reg, wege.table());
        if (which == Statement::GreatestKeyInRange)
            text += QStringLiteral(" WHERE %1 >= ? AND %1 < ?").arg(reg);
        break;
    }
    // Column names follow NewRouteRow::fieldNames(). The placeholders are bound in that same order
    // from NewRouteRow::values(route).
    case Statement::InsertRoute: {
        const Columns &wege = columns(QStringLiteral("wege"));
        QStringList names;
        for (const QString &field : NewRouteRow::fieldNames())
            names.append(wege[field]);
        text = QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(wege.table(), names.join(QStringLiteral(", ")));
        break;
    }
    case Statement::ReplaceComments: {
        const Columns &wege = columns(QStringLiteral("wege"));
        text = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(wege.table(), wege[QStringLiteral("Tipp")], wege[QStringLiteral("REG")]);
        break;
    }
    // Selects the same fields in the same order as InsertRoute, so deleteRoute can read them by
    // index and rebuild a NewRouteRecord.
    case Statement::LockRoute: {
        const Columns &wege = columns(QStringLiteral("wege"));
        QStringList names;
        for (const QString &field : NewRouteRow::fieldNames())
            names.append(wege[field]);
        text = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? FOR UPDATE")
                   .arg(names.join(QStringLiteral(", ")), wege.table(), wege[QStringLiteral("REG")]);
        break;
    }
    case Statement::DeleteRoute: {
        const Columns &wege = columns(QStringLiteral("wege"));
        text = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(wege.table(), wege[QStringLiteral("REG")]);
        break;
    }
    // Grades come back in stored order when the table has row_position; otherwise in whatever
    // order the server returns them.
    case Statement::Grades: {
        const Columns &grade = columns(QStringLiteral("grade"));
        text = QStringLiteral("SELECT %1 FROM %2").arg(grade[QStringLiteral("GRD")], grade.table()) + grade.rowOrder();
        break;
    }
    }
    return m_schema->statements.emplace(which, text).first->second;
}

// Three cases. If the connection was closed beforehand, it reconnects and runs once, and a
// ConnectionLost then propagates. If the connection was open and the operation throws
// ConnectionLost with successes() unchanged, the dead connection failed the very first step, so
// the call reconnects and runs the operation a second time, and a failure then propagates. If
// successes() moved, part of the work had reached the server, so the error propagates.
template <typename Operation>
auto PostgresLogbook::call(Operation operation) -> decltype(operation())
{
    const bool wasOpen = m_connection.isOpen();
    const quint64 before = m_connection.successes();
    try {
        if (!wasOpen)
            reconnect();
        return operation();
    } catch (const ConnectionLost &) {
        // Only a connection that died while idle is tried again: nothing of this call reached
        // the server then.
        if (!wasOpen || m_connection.successes() != before)
            throw;
    }
    reconnect();
    return operation();
}

// begin() sits outside the try, so a failed begin has nothing to roll back. A normal return relies
// on `work` having committed or rolled back itself.
template <typename Work>
auto PostgresLogbook::inTransaction(Work work) -> decltype(work())
{
    m_connection.begin();
    try {
        return work();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
}

// After ConnectionLost the connection has closed itself, so open() connects anew and the Schema is
// built again from the new catalogue on first use.
void PostgresLogbook::reconnect()
{
    // The tables may have changed while the connection was gone.
    m_schema = std::make_unique<Schema>();
    m_connection.open();
}

QString PostgresLogbook::location() const
{
    return m_connection.location();
}

// A name with NUL cannot be stored, so the answer is "not found" without asking the server.
std::optional<QString> PostgresLogbook::findSummit(const QString &name)
{
    if (holdsNul(name))
        return std::nullopt;
    return call([&]() -> std::optional<QString> {
        // The length bound is counted in code points to match the server's char_length. For
        // example, "Kleiner Bär" binds 11. A character outside the Basic Multilingual Plane counts
        // once, not as two UTF-16 units.
        QSqlQuery &query = m_connection.run(statement(Statement::SummitsOfLength), {int(name.toUcs4().size())});
        std::optional<QString> found;
        // The server only narrows the rows by length. The comparison without regard to case
        // happens here, and the first match in returned order wins.
        while (!found && query.next()) {
            if (query.value(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                found = query.value(1).toString();
        }
        // finish() frees the result, so the kept prepared query can be run again on this
        // connection.
        query.finish();
        return found;
    });
}

QList<RouteRow> PostgresLogbook::routesOfSummit(const QString &summitKey)
{
    if (holdsNul(summitKey))
        return {};
    return call([&] {
        QSqlQuery &query = m_connection.run(statement(Statement::RoutesOfSummit), {summitKey});
        QList<RouteRow> routes;
        while (query.next())
            routes.append({query.value(0).toString(), query.value(1).toString()});
        query.finish();
        return routes;
    });
}

QStringList PostgresLogbook::routeKeysNamed(const QString &summitKey, const QString &name)
{
    if (holdsNul(summitKey) || holdsNul(name))
        return {};
    return call([&] {
        QSqlQuery &query = m_connection.run(statement(Statement::RouteKeysNamed), {summitKey, name});
        QStringList keys;
        while (query.next())
            keys.append(query.value(0).toString());
        query.finish();
        return keys;
    });
}

QStringList PostgresLogbook::routeKeys()
{
    return call([&] {
        QSqlQuery &query = m_connection.run(statement(Statement::RouteKeys), {});
        QStringList keys;
        while (query.next())
            keys.append(query.value(0).toString());
        query.finish();
        return keys;
    });
}

// nullopt means no route has that key. A route whose comments are NULL yields a null QString
// inside the optional.
std::optional<QString> PostgresLogbook::storedComments(const QString &reg)
{
    if (holdsNul(reg))
        return std::nullopt;
    return call([&]() -> std::optional<QString> {
        QSqlQuery &query = m_connection.run(statement(Statement::StoredComments), {reg});
        std::optional<QString> comments;
        if (query.next())
            comments = commentsOf(query.value(0));
        query.finish();
        return comments;
    });
}

// Returns false when no route has the key. Otherwise `decide` gets the stored comments and returns
// the text to append. An empty text writes nothing, but the transaction still commits and true is
// returned.
bool PostgresLogbook::appendComments(const QString &reg, const std::function<QString(const QString &)> &decide)
{
    if (holdsNul(reg))
        return false;
    return call([&] {
        return inTransaction([&] {
            QSqlQuery &locked = m_connection.run(statement(Statement::LockComments), {reg});
            if (!locked.next()) {
                locked.finish();
                // The rollback ends the transaction here because inTransaction rolls back only on
                // an exception, not on a normal return.
                m_connection.rollback();
                return false;
            }
            const QString stored = commentsOf(locked.value(0));
            locked.finish();
            const QString text = decide(stored);
            // Throwing here, after `decide`, leaves the rollback to inTransaction, and nothing is
            // written.
            refuseNul(text, location());
            if (!text.isEmpty())
                m_connection.run(statement(Statement::AppendComments), {text, reg});
            m_connection.commit();
            return true;
        });
    });
}

std::optional<QString> PostgresLogbook::greatestRouteKey(const QString &summitKey)
{
    if (holdsNul(summitKey))
        return std::nullopt;
    // An empty summit key asks for the greatest key of all routes. max() over no rows still
    // returns one row holding NULL, which becomes nullopt below.
    return call([&]() -> std::optional<QString> {
        // A range, not LIKE: LIKE would read % and _ in a key as wildcards.
        QSqlQuery &query = summitKey.isEmpty()
            ? m_connection.run(statement(Statement::GreatestKey))
            : m_connection.run(statement(Statement::GreatestKeyInRange), CaseSensitivePrefix::bounds(summitKey));
        std::optional<QString> greatest;
        if (query.next() && !query.value(0).isNull())
            greatest = query.value(0).toString();
        query.finish();
        return greatest;
    });
}

// The key and NUL checks run before call(), so a refused route never touches the server or the
// retry logic.
void PostgresLogbook::storeNewRoute(const NewRouteRecord &route)
{
    NewRouteRow::refuseWithoutKeys(route);
    const QVariantList values = NewRouteRow::values(route);
    for (const QVariant &value : values)
        refuseNul(value.toString(), location());
    // Uses its own begin/try instead of inTransaction so that a unique violation, whether from the
    // insert or from the commit, can be rolled back and turned into DuplicateRouteKey. If the
    // connection is lost after begin() succeeded, the rollback still runs, successes() has moved,
    // and call() passes the error on without retrying.
    call([&] {
        m_connection.begin();
        try {
            m_connection.run(statement(Statement::InsertRoute), values);
            m_connection.commit();
        } catch (const StatementFailed &failure) {
            m_connection.rollback();
            if (failure.sqlState() == UniqueViolation)
                throw DuplicateRouteKey(QStringLiteral("Der Wegschlüssel %1 ist in der Logbuch-%2 schon vergeben")
                                            .arg(route.reg, location()));
            throw;
        } catch (...) {
            m_connection.rollback();
            throw;
        }
    });
}

QStringList PostgresLogbook::grades()
{
    return call([&] {
        QSqlQuery &query = m_connection.run(statement(Statement::Grades));
        QStringList values;
        while (query.next())
            values.append(query.value(0).toString());
        query.finish();
        return values;
    });
}

// `decide` returns nullopt when the stored comments are no longer what the caller expects. That
// rolls back and gives ChangedSince; a missing route gives RouteGone.
ConditionalChange PostgresLogbook::replaceComments(const QString &reg,
                                                   const std::function<std::optional<QString>(const QString &)> &decide)
{
    if (holdsNul(reg))
        return ConditionalChange::RouteGone;
    return call([&] {
        return inTransaction([&] {
            QSqlQuery &locked = m_connection.run(statement(Statement::LockComments), {reg});
            if (!locked.next()) {
                locked.finish();
                m_connection.rollback();
                return ConditionalChange::RouteGone;
            }
            const QString stored = commentsOf(locked.value(0));
            locked.finish();
            const std::optional<QString> text = decide(stored);
            if (!text) {
                m_connection.rollback();
                return ConditionalChange::ChangedSince;
            }
            refuseNul(*text, location());
            // A null text writes NULL, the empty text the empty text: the field gets back what it held.
            m_connection.run(statement(Statement::ReplaceComments),
                             {text->isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(*text), reg});
            m_connection.commit();
            return ConditionalChange::Done;
        });
    });
}

// The whole locked row is handed to `decide` as a NewRouteRecord. The route is deleted only when
// `decide` accepts it, all within the transaction that holds the lock.
ConditionalChange PostgresLogbook::deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &)> &decide)
{
    if (holdsNul(reg))
        return ConditionalChange::RouteGone;
    return call([&] {
        return inTransaction([&] {
            QSqlQuery &locked = m_connection.run(statement(Statement::LockRoute), {reg});
            if (!locked.next()) {
                locked.finish();
                m_connection.rollback();
                return ConditionalChange::RouteGone;
            }
            QVariantList values;
            // Index i matches the i-th column of LockRoute, which follows
            // NewRouteRow::fieldNames().
            for (int i = 0; i < NewRouteRow::fieldNames().size(); ++i)
                values.append(locked.value(i));
            locked.finish();
            if (!decide(NewRouteRow::record(values))) {
                m_connection.rollback();
                return ConditionalChange::ChangedSince;
            }
            m_connection.run(statement(Statement::DeleteRoute), {reg});
            m_connection.commit();
            return ConditionalChange::Done;
        });
    });
}

// Connection failures from the constructor propagate to the caller.
std::unique_ptr<Logbook> openPostgresLogbook(const EngineConfig::Alias &settings)
{
    return std::make_unique<PostgresLogbook>(settings);
}
