/*
 * Sends each set-up step for an alias entry to the store its driver names. LogbookStores::kindOf
 * picks the store, and check, open and registerAlias then call that store's own function. The
 * password functions go straight to PgPassFile.
 */
#include "stores/LogbookSetup.h"

#include "paradox/ParadoxLogbook.h"
#include "paradox/ParadoxLogbookCheck.h"
#include "postgres/PgPassFile.h"
#include "postgres/PostgresLogbook.h"
#include "postgres/PostgresLogbookCheck.h"
#include "sqlite/SqliteLogbook.h"
#include "sqlite/SqliteLogbookCheck.h"
#include "stores/LogbookStores.h"

namespace LogbookSetup {

void check(const EngineConfig::Alias &entry, const QString &password)
{
    // kindOf throws for an unknown driver, so this switch only ever sees the three stores.
    switch (LogbookStores::kindOf(entry)) {
    case StoreKind::Sqlite:
        checkSqliteLogbook(entry.path);
        return;
    case StoreKind::Paradox:
        checkParadoxLogbook(entry.path);
        return;
    case StoreKind::Postgres:
        checkPostgresLogbook(entry, password);
        return;
    }
}

QString passwordFile()
{
    return PgPassFile::path();
}

void storePassword(const EngineConfig::Alias &server, const QString &password)
{
    PgPassFile::storePassword(server.host, server.port, server.user, password);
}

std::unique_ptr<Logbook> open(const EngineConfig::Alias &entry, std::optional<InterruptedSave> *setAside)
{
    switch (LogbookStores::kindOf(entry)) {
    case StoreKind::Sqlite:
        // SqliteLogbook takes no setAside; that argument is passed on only for Paradox.
        return std::make_unique<SqliteLogbook>(entry.path);
    case StoreKind::Paradox:
        return openParadoxLogbook(entry.path, setAside);
    case StoreKind::Postgres:
        return openPostgresLogbook(entry);
    }
    Q_UNREACHABLE();
    return nullptr;
}

void registerAlias(const EngineConfig::Alias &entry)
{
    // A server entry is registered whole, with its server settings; files and folders need only a
    // name, a driver and a path.
    if (LogbookStores::kindOf(entry) == StoreKind::Postgres)
        EngineConfig::registerServerAlias(entry);
    else
        EngineConfig::registerAlias(entry.name, entry.driver, entry.path);
}

} // namespace LogbookSetup
