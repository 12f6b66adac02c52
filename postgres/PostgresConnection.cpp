/*
 * Wraps one QPSQL connection, registered under a name made unique with a UUID, so that several
 * instances can coexist. run(), runDirect() and begin() open the connection on demand; run() keeps
 * one prepared query per statement text until close(). Every failure goes through fail(), which
 * rolls back any open transaction, checks the line with SELECT 1 and throws either ConnectionLost
 * (after closing) or StatementFailed. m_inTransaction follows begin, commit and rollback, and
 * m_successes counts calls that succeeded.
 */
#include "postgres/PostgresConnection.h"

#include "postgres/LoginFailure.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUuid>

Q_LOGGING_CATEGORY(lcPostgres, "zackenwelt.logbook.postgres")

namespace {

// libpq's texts run over several indented lines; a message box shows them as one.
QString engineText(const QSqlError &error)
{
    const QString text = error.databaseText().simplified();
    return text.isEmpty() ? error.text().simplified() : text;
}

const QStringList &sslModes()
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

} // namespace

PostgresConnection::PostgresConnection(EngineConfig::Alias settings, QString password)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_connectionName(QStringLiteral("logbook-postgres-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

PostgresConnection::~PostgresConnection()
{
    // close() drops the cached queries before the connection is removed from Qt's registry.
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString PostgresConnection::location() const
{
    // The host is shown as localhost only in this text: host "db", port "5432", dbname "logbuch"
    // and user "anna" give "Datenbank logbuch auf db:5432 (Benutzer anna)".
    QString server = m_settings.host.isEmpty() ? QStringLiteral("localhost") : m_settings.host;
    if (!m_settings.port.isEmpty())
        server += u':' + m_settings.port;
    QString text = QStringLiteral("Datenbank %1 auf %2").arg(m_settings.dbname, server);
    if (!m_settings.user.isEmpty())
        text += QStringLiteral(" (Benutzer %1)").arg(m_settings.user);
    return text;
}

bool PostgresConnection::isOpen() const
{
    // False before the first open(), when the name is not registered yet.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void PostgresConnection::open()
{
    if (isOpen())
        return;
    // After close() the registered connection is reused rather than added a second time.
    QSqlDatabase database = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    // Invalid when Qt cannot load the QPSQL driver.
    if (!database.isValid())
        throw EngineError(QStringLiteral("Der PostgreSQL-Treiber von Qt (QPSQL) fehlt; %1 kann nicht geöffnet werden")
                              .arg(location()));
    database.setHostName(m_settings.host);
    database.setDatabaseName(m_settings.dbname);
    database.setUserName(m_settings.user);
    // With no password set, libpq is left to find one itself, for instance in its password file.
    if (!m_password.isEmpty())
        database.setPassword(m_password);
    if (!m_settings.port.isEmpty()) {
        bool isNumber = false;
        const int port = m_settings.port.toInt(&isNumber);
        // "0", "70000" and "abc" are refused; an empty port leaves the driver's default.
        if (!isNumber || port <= 0 || port > 65535)
            throw EngineError(QStringLiteral("Ungültiger Port %1 für %2").arg(m_settings.port, location()));
        database.setPort(port);
    }
    // Connect options are pasted into libpq's connection string, so only known values pass.
    QString options = QStringLiteral("connect_timeout=10;application_name=zackenwelt");
    if (!m_settings.sslmode.isEmpty()) {
        if (!sslModes().contains(m_settings.sslmode))
            throw EngineError(QStringLiteral("Ungültiger sslmode %1 für %2 (erlaubt: %3)")
                                  .arg(m_settings.sslmode, location(), sslModes().join(QStringLiteral(", "))));
        options += QStringLiteral(";sslmode=") + m_settings.sslmode;
    }
    database.setConnectOptions(options);

    if (database.open()) {
        // A fresh session has no transaction open.
        m_inTransaction = false;
        return;
    }
    const QString cause = engineText(database.lastError());
    qCWarning(lcPostgres) << "connection failed:" << location() << cause;
    // Throws the LoginFailed that loginFailure() builds from libpq's text.
    throw loginFailure(location(), m_settings.user, cause);
}

void PostgresConnection::close()
{
    m_prepared.clear();
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

QSqlQuery &PostgresConnection::run(const QString &statement, const QVariantList &values)
{
    open();
    // operator[] adds an empty slot for a new statement, and that slot is filled below.
    std::shared_ptr<QSqlQuery> &query = m_prepared[statement];
    if (!query) {
        auto prepared = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
        prepared->setForwardOnly(true);
        if (!prepared->prepare(statement)) {
            const QSqlError error = prepared->lastError();
            // The empty slot is removed so the cache holds only prepared queries; fail() then
            // throws.
            m_prepared.remove(statement);
            fail(statement, error);
        }
        query = prepared;
    }
    QSqlQuery &prepared = *query;
    // Values bind by position, matching the "?" placeholders in order.
    for (int i = 0; i < values.size(); ++i)
        prepared.bindValue(i, values[i]);
    if (!prepared.exec())
        fail(statement, prepared.lastError());
    ++m_successes;
    // The same cached query comes back each time the statement text repeats, so its rows must be
    // read, or finish() called, before the statement runs again.
    return prepared;
}

void PostgresConnection::runDirect(const QString &statement)
{
    open();
    // Runs the statement unprepared, and it is not cached.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(statement))
        fail(statement, query.lastError());
    ++m_successes;
}

void PostgresConnection::begin()
{
    open();
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    if (!database.transaction())
        fail(QStringLiteral("BEGIN"), database.lastError());
    m_inTransaction = true;
    ++m_successes;
}

void PostgresConnection::commit()
{
    // Unlike begin(), commit() does not open the connection.
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    if (!database.commit())
        fail(QStringLiteral("COMMIT"), database.lastError());
    m_inTransaction = false;
    ++m_successes;
}

void PostgresConnection::rollback() noexcept
{
    if (!m_inTransaction)
        return;
    // The flag is cleared first, so a rollback that fails is only logged and never retried; this
    // is what lets rollback() stay noexcept.
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        if (database.isOpen() && !database.rollback())
            qCWarning(lcPostgres) << "rollback failed:" << location() << engineText(database.lastError());
    }
}

std::optional<PostgresConnection::TableColumns> PostgresConnection::findTable(const QString &name)
{
    QSqlQuery &query = run(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns"
                                          " WHERE table_schema = current_schema() AND lower(table_name) = lower(?)"
                                          " ORDER BY table_name, ordinal_position"),
                           {name});
    std::optional<TableColumns> found;
    // Rows arrive sorted by table name and then column position, so the columns of one table are
    // contiguous and in order.
    while (query.next()) {
        const QString table = query.value(0).toString();
        if (found && found->table != table)
            break; // two tables that differ in case only: the first counts
        if (!found)
            found = TableColumns{table, {}};
        found->columns.append(query.value(1).toString());
    }
    // Releases the result of the cached query so the statement can run again.
    query.finish();
    // Empty when no table in the current schema has the name in any case.
    return found;
}

QString PostgresConnection::quoted(const QString &identifier)
{
    QString escaped = identifier;
    // Quotes inside the name are doubled: a"b becomes "a""b".
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

bool PostgresConnection::alive()
{
    // Runs without open(), so a connection that has gone makes the probe fail.
    QSqlQuery probe(QSqlDatabase::database(m_connectionName, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

void PostgresConnection::fail(const QString &what, const QSqlError &error)
{
    const QString cause = engineText(error);
    qCWarning(lcPostgres) << "statement failed:" << location() << what << cause << error.nativeErrorCode();
    // A failed statement leaves the transaction unusable; roll it back before probing the line.
    rollback();
    if (!alive()) {
        // Closing clears the cached queries, and the next run() opens a new connection.
        close();
        throw ConnectionLost(QStringLiteral("Verbindung zur Logbuch-%1 abgebrochen: %2").arg(location(), cause));
    }
    throw StatementFailed(QStringLiteral("Fehler in der Logbuch-%1: %2").arg(location(), cause), error.nativeErrorCode());
}
