/*
 * Maps aliases and command-line locations to one of three stores and routes whole-logbook work to
 * that store's code. kindOf reads the driver of a configured alias, while kindOfLocation
 * classifies a raw location, and aliasFor builds its entry from that classification. read and
 * write dispatch on the location. createOnServer builds a new SQLite file first and copies its
 * tables to the server.
 */
#include "stores/LogbookStores.h"

#include "logbook/Failure.h"
#include "paradox/ParadoxContents.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresSchema.h"
#include "postgres/ServerLocation.h"
#include "sqlite/LogbookSchema.h"
#include "sqlite/SqliteTables.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace LogbookStores {

StoreKind kindOf(const EngineConfig::Alias &alias)
{
    if (alias.driver.compare(u"sqlite", Qt::CaseInsensitive) == 0)
        return StoreKind::Sqlite;
    if (alias.driver.compare(u"paradox", Qt::CaseInsensitive) == 0)
        return StoreKind::Paradox;
    // This is checked after the two file stores, so any driver that isPostgres accepts and that is
    // neither sqlite nor paradox counts as a server.
    if (EngineConfig::isPostgres(alias))
        return StoreKind::Postgres;
    throw EngineError(QStringLiteral("Alias %1: Treiber %2 wird nicht unterstützt (Konfiguration: %3)")
                          .arg(alias.name, alias.driver, EngineConfig::configFilePath()));
}

QString driverName(StoreKind kind)
{
    switch (kind) {
    case StoreKind::Sqlite:
        return QStringLiteral("sqlite");
    case StoreKind::Paradox:
        return QStringLiteral("paradox");
    case StoreKind::Postgres:
        return QStringLiteral("postgresql");
    }
    Q_UNREACHABLE();
    return QString();
}

StoreKind kindOfLocation(const QString &location)
{
    if (ServerLocation::isServerLocation(location))
        return StoreKind::Postgres;
    // A trailing slash counts even when the folder does not exist yet: logs/ names Paradox tables,
    // while logs.db names an SQLite file.
    if (QFileInfo(location).isDir() || location.endsWith(u'/'))
        return StoreKind::Paradox;
    return StoreKind::Sqlite;
}

EngineConfig::Alias aliasFor(const QString &alias, const QString &location)
{
    const StoreKind kind = kindOfLocation(location);
    EngineConfig::Alias entry;
    // Locations other than servers are stored as absolute paths, so the alias keeps naming one
    // file or folder whatever folder the program starts in later.
    if (kind == StoreKind::Postgres)
        entry = ServerLocation::parse(location);
    else
        entry.path = QFileInfo(location).absoluteFilePath();
    entry.name = alias;
    entry.driver = driverName(kind);
    return entry;
}

bool exists(const EngineConfig::Alias &alias)
{
    switch (kindOf(alias)) {
    case StoreKind::Sqlite:
        // A relative path counts as absent rather than being resolved against the current folder.
        return QDir::isAbsolutePath(alias.path) && QFileInfo(alias.path).isFile();
    case StoreKind::Paradox:
        return QDir::isAbsolutePath(alias.path) && QFileInfo(alias.path).isDir();
    case StoreKind::Postgres: {
        // The server counts as holding a logbook only when all three tables are found; the first
        // missing table returns false.
        PostgresConnection server(alias);
        for (const char *table : {"wege", "gipfel", "grade"})
            if (!server.findTable(QLatin1String(table)))
                return false;
        return true;
    }
    }
    return false;
}

void createFile(const QString &path, NewLogbook contents)
{
    if (contents == NewLogbook::Demo)
        LogbookSchema::createDemo(path);
    else
        LogbookSchema::createEmpty(path);
}

void createOnServer(const EngineConfig::Alias &server, NewLogbook contents)
{
    // The logbook file form first, copied: a server logbook holds exactly what a new file holds.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EngineError(QStringLiteral("Kein temporäres Verzeichnis für das neue Logbuch"));
    // The file lives inside the temporary folder, which is removed with its contents when scratch
    // goes out of scope, also after a throw.
    const QString path = scratch.filePath(QStringLiteral("logbook.sqlite"));
    createFile(path, contents);
    PostgresSchema::create(server, SqliteTables::read(path));
}

LogbookContents read(const QString &location)
{
    switch (kindOfLocation(location)) {
    case StoreKind::Postgres:
        return PostgresSchema::read(ServerLocation::parse(location));
    case StoreKind::Paradox:
        return ParadoxContents::read(location);
    case StoreKind::Sqlite:
        break;
    }
    return SqliteTables::read(location);
}

void write(const QString &location, const LogbookContents &contents)
{
    switch (kindOfLocation(location)) {
    case StoreKind::Postgres:
        PostgresSchema::create(ServerLocation::parse(location), contents);
        return;
    case StoreKind::Paradox:
        ParadoxContents::write(location, contents);
        return;
    case StoreKind::Sqlite:
        SqliteTables::write(location, contents);
        return;
    }
}

} // namespace LogbookStores
