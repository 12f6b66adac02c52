/*
 * Wraps one named Qt SQLite connection. The constructor registers it under a unique name and opens
 * the file, exec prepares, binds and runs statements on it, and the destructor closes and
 * unregisters it. Failures become EngineError carrying the driver's message.
 */
#include "sqlite/SqliteConnection.h"

#include "logbook/Failure.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

// A fresh name per object, so several connections, even to the same file, can exist side by side.
SqliteConnection::SqliteConnection(const QString &path)
    : m_name(QStringLiteral("sqlite-file-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    database.setDatabaseName(path);
    if (!database.open()) {
        const QString message = database.lastError().text();
        // The handle is dropped before removeDatabase, which expects no QSqlDatabase copy of the
        // connection still in use.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht geöffnet werden: %2").arg(path, message));
    }
}

SqliteConnection::~SqliteConnection()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery SqliteConnection::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw EngineError(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EngineError(query.lastError().text());
    return query;
}
