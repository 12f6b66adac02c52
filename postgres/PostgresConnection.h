#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/Failure.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

// The connection to a logbook on a PostgreSQL server was lost (server gone, connection killed).
// An open transaction died with it on the server, so nothing of it was written.
class ConnectionLost : public EngineError
{
public:
    using EngineError::EngineError;
};

// The server refused a statement; sqlState() is the server's SQLSTATE code (23505: a unique key
// is taken).
class StatementFailed : public EngineError
{
public:
    StatementFailed(const QString &message, QString sqlState)
        : EngineError(message)
        , m_sqlState(std::move(sqlState))
    {
    }
    const QString &sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};

// One connection of its own (Qt's QPSQL driver over libpq) to the database that the settings
// name. The password is not part of the settings: libpq takes it from ~/.pgpass, $PGPASSFILE or a
// service file. Only a login being checked before its password is stored is given the password
// directly, for that connection alone. Every failure is an EngineError naming the server and
// database, never the password.
//
// A statement that fails because the connection is gone throws ConnectionLost and closes the
// connection; the next open() connects again.
class PostgresConnection
{
public:
    explicit PostgresConnection(EngineConfig::Alias settings, QString password = {});
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // "Datenbank logbuch auf db.example.org:5432 (Benutzer anna)", for messages.
    QString location() const;
    const EngineConfig::Alias &settings() const { return m_settings; }

    // Connects unless connected. Throws EngineError saying whether the server was not reachable,
    // the login was refused or the database does not exist.
    void open();
    bool isOpen() const;
    void close();

    // Runs a constant statement with the values bound in order and yields the query positioned
    // before its first row. Statements are prepared once per connection and kept.
    QSqlQuery &run(const QString &statement, const QVariantList &values = {});
    // Runs a statement that cannot be prepared (DDL, SET ...), with no values.
    void runDirect(const QString &statement);

    void begin();
    void commit();
    // Never throws: a rollback on a lost connection has nothing left to roll back.
    void rollback() noexcept;

    // Counts the statements (and transaction steps) that succeeded on this object, so that a
    // caller can tell whether a lost connection failed its very first step.
    quint64 successes() const { return m_successes; }

    // The table of the connection's current schema whose name equals `name` without regard to
    // case, with its columns in their order; none when there is no such table.
    struct TableColumns
    {
        QString table;
        QStringList columns;
    };
    std::optional<TableColumns> findTable(const QString &name);

    // Identifier quoting for names read from the database's own schema.
    static QString quoted(const QString &identifier);

private:
    [[noreturn]] void fail(const QString &what, const QSqlError &error);
    bool alive();

    EngineConfig::Alias m_settings;
    QString m_password;
    QString m_connectionName;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    bool m_inTransaction = false;
    quint64 m_successes = 0;
};
