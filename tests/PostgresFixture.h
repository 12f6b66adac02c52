/*
 * Test support for PostgreSQL. testServer reads the server's alias from the environment.
 * ZW_REQUIRE_TEST_SERVER stops a test that has no server. ScratchDatabase creates a database with
 * a unique name through a short connection to the server's own database. For its setup and
 * read-back helpers it then keeps one named session connection to the new database, opened on
 * first use. On destruction it closes that session and drops the database through another short
 * connection. Every short connection goes through withConnectionTo, which always unregisters its
 * connection and rethrows any failure as std::runtime_error.
 */
#pragma once

#include "logbook/EngineConfig.h"
#include "postgres/PostgresSchema.h"
#include "stores/LogbookStores.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtTest>

#include <functional>
#include <optional>
#include <stdexcept>

// The PostgreSQL server the tests use, as scripts/pg-cluster.sh describes it in the environment
// (ZW_TEST_PG_HOST, ZW_TEST_PG_PORT, ZW_TEST_PG_USER, ZW_TEST_PG_DBNAME; the password only in
// the file PGPASSFILE names). None when no server is configured.
inline std::optional<EngineConfig::Alias> testServer()
{
    // Only the host decides whether a server is configured; an unset port, user or database name
    // passes on as an empty string.
    if (qEnvironmentVariable("ZW_TEST_PG_HOST").isEmpty())
        return std::nullopt;
    EngineConfig::Alias alias;
    // The alias name is fixed here, and alias() below copies it, changing only the database name.
    alias.name = QStringLiteral("HEFTBASIS");
    alias.driver = QStringLiteral("postgresql");
    alias.host = qEnvironmentVariable("ZW_TEST_PG_HOST");
    alias.port = qEnvironmentVariable("ZW_TEST_PG_PORT");
    alias.user = qEnvironmentVariable("ZW_TEST_PG_USER");
    alias.dbname = qEnvironmentVariable("ZW_TEST_PG_DBNAME");
    return alias;
}

// Skips the test when no server is configured; fails instead when the test command promised one
// (ZW_TEST_PG_REQUIRED), so that CI never passes by skipping.
#define ZW_REQUIRE_TEST_SERVER()                                                                                      \
    do {                                                                                                              \
        if (!testServer()) {                                                                                          \
            if (qEnvironmentVariableIsSet("ZW_TEST_PG_REQUIRED"))                                                     \
                QFAIL("ZW_TEST_PG_REQUIRED is set, but ZW_TEST_PG_HOST is not");                                      \
            QSKIP("No PostgreSQL server configured: run scripts/test.sh, or source the env.sh of "                    \
                  "scripts/pg-cluster.sh start DIR");                                                                 \
        }                                                                                                             \
    } while (false)

// A fresh database of its own on the test server, dropped again on destruction, with a
// connection of the test's own for setting up rows and reading them back.
class ScratchDatabase
{
public:
    // Dereferences testServer() unchecked, so a test must pass ZW_REQUIRE_TEST_SERVER first. The
    // CREATE runs on the server's own database because the new one does not exist yet, and the
    // fixed prefix keeps the name a plain identifier that needs no quoting.
    ScratchDatabase()
        : m_server(*testServer())
        , m_name(QStringLiteral("zwt_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // The name is made here from hex digits only.
        withConnection(m_server.dbname, [&](QSqlQuery &query) { run(query, QStringLiteral("CREATE DATABASE %1").arg(m_name)); });
    }

    ~ScratchDatabase()
    {
        // The test's session connection is registered under m_name; it is closed and unregistered
        // first so it does not hold the database open during the drop.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        // The drop is wrapped because a destructor must not throw; a failed drop is only reported
        // as a warning.
        try {
            withConnection(m_server.dbname, [&](QSqlQuery &query) {
                // WITH (FORCE) makes PostgreSQL end any connections still open on the database,
                // such as ones left by the code under test, instead of refusing the drop.
                run(query, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
            });
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    }

    // A copy would drop the same database a second time when destroyed.
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // The alias of this database.
    EngineConfig::Alias alias() const
    {
        // The server's alias with only the database name swapped, so code under test reaches the
        // scratch database with the same host, port and user.
        EngineConfig::Alias alias = m_server;
        alias.dbname = m_name;
        return alias;
    }
    // The same text also names the session's Qt connection.
    const QString &name() const { return m_name; }

    // Builds the logbook's tables on the scratch database through the stores; addSummit and
    // addRoute insert into those tables, so this comes first.
    void createEmpty() const { LogbookStores::createOnServer(alias(), LogbookStores::NewLogbook::Empty); }

    // Values bind by position to the three ? placeholders in column order.
    void addSummit(const QString &gipfel, const QString &key, const QString &regRg = QStringLiteral("SSBI"))
    {
        exec(QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (?, ?, ?)"), {gipfel, key, regRg});
    }

    void addRoute(const QString &reg, const QString &weg, const QString &summitKey, const QString &tipp = {})
    {
        // The default tipp is a null QString and is bound as a null QVariant, so the column holds
        // SQL NULL; an empty but non-null text is stored as an empty string.
        exec(QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, Tipp) VALUES (?, ?, ?, ?)"),
             {reg, weg, summitKey, tipp.isNull() ? QVariant() : QVariant(tipp)});
    }

    // The first column of every row.
    QStringList column(const QString &statement, const QVariantList &values = {})
    {
        // Rows are read on the session connection, so they include uncommitted changes made there
        // in an open transaction.
        QStringList result;
        session([&](QSqlQuery &query) {
            run(query, statement, values);
            while (query.next())
                result.append(query.value(0).toString());
        });
        return result;
    }

    QString tipp(const QString &reg)
    {
        const QStringList values = column(QStringLiteral("SELECT Tipp FROM wege WHERE REG = ?"), {reg});
        // With no matching route the list is empty and value(0) gives a default-constructed
        // QString.
        return values.value(0);
    }

    void exec(const QString &statement, const QVariantList &values = {})
    {
        // Runs on the session so the statement joins any transaction the test began there.
        session([&](QSqlQuery &query) { run(query, statement, values); });
    }

    // A connection of its own to this database, for one use.
    void withDatabase(const std::function<void(QSqlDatabase &)> &use) const { withConnectionTo(m_name, use); }

    // The test's own connection to this database, kept open (a transaction can span calls).
    void session(const std::function<void(QSqlQuery &)> &use)
    {
        // The session opens lazily on the first call and stays registered until the destructor.
        if (!QSqlDatabase::contains(m_name)) {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
            configure(database, m_name);
            if (!database.open())
                throw std::runtime_error(("ScratchDatabase: " + database.lastError().text()).toStdString());
        }
        // false: do not reopen here; the connection was opened when it was added above.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        use(query);
    }

private:
    // No password is set; libpq looks it up itself, through the PGPASSFILE the environment names.
    void configure(QSqlDatabase &database, const QString &dbname) const
    {
        database.setHostName(m_server.host);
        database.setPort(m_server.port.toInt());
        database.setUserName(m_server.user);
        database.setDatabaseName(dbname);
        // Marks these connections on the server side under one application name.
        database.setConnectOptions(QStringLiteral("application_name=zw-test"));
    }

    static void run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
    {
        // The server prepares no DDL; statements without values run as they are.
        if (values.isEmpty()) {
            if (!query.exec(statement))
                throw std::runtime_error(("ScratchDatabase: " + query.lastError().text() + " in " + statement).toStdString());
            return;
        }
        if (!query.prepare(statement))
            throw std::runtime_error(("ScratchDatabase: " + query.lastError().text() + " in " + statement).toStdString());
        for (const QVariant &value : values)
            query.addBindValue(value);
        // Every failure throws, with the driver's text and the statement, so a test stops at the
        // first bad setup step.
        if (!query.exec())
            throw std::runtime_error(("ScratchDatabase: " + query.lastError().text() + " in " + statement).toStdString());
    }

    void withConnection(const QString &dbname, const std::function<void(QSqlQuery &)> &use) const
    {
        // Wraps withConnectionTo so the callback gets a ready query on that connection.
        withConnectionTo(dbname, [&](QSqlDatabase &database) {
            QSqlQuery query(database);
            use(query);
        });
    }

    void withConnectionTo(const QString &dbname, const std::function<void(QSqlDatabase &)> &use) const
    {
        // A fresh connection name per call keeps these short connections apart from the session
        // and from each other.
        const QString connection = QStringLiteral("scratch-") + QUuid::createUuid().toString(QUuid::Id128);
        // A failure is recorded, not thrown at once, so the QSqlDatabase handle leaves its scope
        // before removeDatabase and the connection is still unregistered when opening or the
        // callback fails.
        QString failure;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            configure(database, dbname);
            if (!database.open()) {
                failure = database.lastError().text();
            } else {
                try {
                    use(database);
                } catch (const std::exception &error) {
                    failure = QString::fromUtf8(error.what());
                }
            }
            database.close();
        }
        // Qt requires that no QSqlDatabase object still refers to a connection when it is removed,
        // hence the closed block above.
        QSqlDatabase::removeDatabase(connection);
        // The first error, from opening or from the callback, is rethrown only after cleanup.
        if (!failure.isEmpty())
            throw std::runtime_error(("ScratchDatabase: " + failure).toStdString());
    }

    // The server alias as configured, including the server's own database, used for CREATE and
    // DROP.
    EngineConfig::Alias m_server;
    QString m_name;
};
