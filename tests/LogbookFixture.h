#pragma once

#include "PostgresFixture.h"

#include "logbook/EngineConfig.h"
#include "sqlite/LogbookSchema.h"
#include "postgres/PostgresLogbook.h"
#include "sqlite/SqliteLogbook.h"

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

// Makes a fresh SQLite logbook in a temporary directory, registers it as HEFTBASIS in a temporary
// engine configuration and points LOGBOOK_ENGINE_CONFIG at it (restoring the old value on destruction).
// Its own reads and writes go through a connection of their own, not through the engine layer.
//
// With ZW_TEST_LOGBOOK=postgresql the logbook is a fresh database on the test server instead
// (see PostgresFixture.h), and HEFTBASIS names it: the same tests then run on the server store.
class LogbookFixture
{
public:
    static constexpr int SkippedWithoutServer = 77;

    // Empty logbook with grade filled.
    LogbookFixture()
        : m_hadConfig(qEnvironmentVariableIsSet("LOGBOOK_ENGINE_CONFIG"))
        , m_oldConfig(qgetenv("LOGBOOK_ENGINE_CONFIG"))
    {
        if (!m_dir.isValid())
            throw std::runtime_error("LogbookFixture: no temporary directory");
        qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(configPath()));
        LogbookSchema::createEmpty(path());
        EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), path());
        if (qEnvironmentVariable("ZW_TEST_LOGBOOK") == QLatin1String("postgresql")) {
            if (!testServer()) {
                if (qEnvironmentVariableIsSet("ZW_TEST_PG_REQUIRED"))
                    throw std::runtime_error("LogbookFixture: ZW_TEST_LOGBOOK=postgresql, but no test server is configured");
                // The server variants of the tests are registered with this as their skip code.
                std::fprintf(stderr, "No PostgreSQL server configured: this server variant is skipped\n");
                std::exit(SkippedWithoutServer);
            }
            m_server = std::make_unique<ScratchDatabase>();
            m_server->createEmpty();
            EngineConfig::registerServerAlias(m_server->alias());
        }
    }

    ~LogbookFixture()
    {
        if (m_hadConfig)
            qputenv("LOGBOOK_ENGINE_CONFIG", m_oldConfig);
        else
            qunsetenv("LOGBOOK_ENGINE_CONFIG");
    }

    LogbookFixture(const LogbookFixture &) = delete;
    LogbookFixture &operator=(const LogbookFixture &) = delete;

    // The logbook as the program opens it, on a connection of its own.
    std::unique_ptr<Logbook> open() const
    {
        if (m_server)
            return std::make_unique<PostgresLogbook>(m_server->alias());
        return std::make_unique<SqliteLogbook>(path());
    }

    // The SQLite file.
    QString path() const { return m_dir.filePath(QStringLiteral("logbook.sqlite")); }
    QString dir() const { return m_dir.path(); }
    // The engine configuration that LOGBOOK_ENGINE_CONFIG names while the fixture lives.
    QString configPath() const { return m_dir.filePath(QStringLiteral("aliases.ini")); }

    void addSummit(const QString &gipfel, const QString &key, const QString &regRg = QStringLiteral("SSBI"))
    {
        exec(QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (?, ?, ?)"), {gipfel, key, regRg});
    }

    // A null tipp is stored as null, an empty one as the empty text.
    void addRoute(const QString &reg, const QString &weg, const QString &summitKey, const QString &tipp = {})
    {
        exec(QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, Tipp) VALUES (?, ?, ?, ?)"),
             {reg, weg, summitKey, tipp.isNull() ? QVariant() : QVariant(tipp)});
    }

    // Read back with a separate connection; a missing row or null reads as the empty text.
    QString tipp(const QString &reg) const { return route(reg).value(QStringLiteral("Tipp")).toString(); }

    // All REG in key order.
    QStringList routeKeys() const
    {
        QStringList keys;
        withConnection([&](QSqlDatabase &database) {
            QSqlQuery query(database);
            run(query, QStringLiteral("SELECT REG FROM wege ORDER BY REG"), {});
            while (query.next())
                keys.append(query.value(0).toString());
        });
        return keys;
    }

    // All fields of one row; empty when there is no such row.
    QVariantMap route(const QString &reg) const
    {
        QVariantMap fields;
        withConnection([&](QSqlDatabase &database) {
            QSqlQuery query(database);
            run(query, QStringLiteral("SELECT * FROM wege WHERE REG = ?"), {reg});
            if (!query.next())
                return;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                fields.insert(fieldName(record.fieldName(i)), query.value(i));
        });
        return fields;
    }

    // A statement on any SQLite file, through a connection of its own.
    static void execOn(const QString &file, const QString &statement)
    {
        withConnectionTo(file, [&](QSqlDatabase &database) {
            QSqlQuery query(database);
            run(query, statement, {});
        });
    }

    // The tables of an SQLite file, by name.
    static QStringList tablesOf(const QString &file)
    {
        QStringList tables;
        withConnectionTo(file, [&](QSqlDatabase &database) {
            QSqlQuery query(database);
            run(query, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), {});
            while (query.next())
                tables.append(query.value(0).toString());
        });
        return tables;
    }

    // Any statement on the logbook file, for cases the helpers above do not cover.
    void exec(const QString &statement, const QVariantList &values = {}) const
    {
        withConnection([&](QSqlDatabase &database) {
            QSqlQuery query(database);
            run(query, statement, values);
        });
    }

private:
    static void run(QSqlQuery &query, const QString &statement, const QVariantList &values)
    {
        // PostgreSQL prepares no DDL: statements without values run as they are.
        if (values.isEmpty()) {
            if (!query.exec(statement))
                throw std::runtime_error(("LogbookFixture: " + query.lastError().text()).toStdString());
            return;
        }
        if (!query.prepare(statement))
            throw std::runtime_error(("LogbookFixture: " + query.lastError().text()).toStdString());
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw std::runtime_error(("LogbookFixture: " + query.lastError().text()).toStdString());
    }

    void withConnection(const std::function<void(QSqlDatabase &)> &use) const
    {
        if (m_server)
            m_server->withDatabase(use);
        else
            withConnectionTo(path(), use);
    }

    // The server spells column names in lower case; tests name fields as the logbook file does.
    QString fieldName(const QString &column) const
    {
        if (!m_server)
            return column;
        for (const char *field : {"REG", "Weg", "REG_RGGNr", "GRD", "GRDoU", "GRDRP", "GRDSprung", "Tipp"}) {
            if (column.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return QLatin1String(field);
        }
        return column;
    }

    static void withConnectionTo(const QString &file, const std::function<void(QSqlDatabase &)> &use)
    {
        const QString name = QStringLiteral("logbook-fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(file);
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            if (!database.open())
                throw std::runtime_error(("LogbookFixture: " + database.lastError().text()).toStdString());
            try {
                use(database);
            } catch (...) {
                database.close();
                database = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw;
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScratchDatabase> m_server;
    bool m_hadConfig;
    QByteArray m_oldConfig;
};
