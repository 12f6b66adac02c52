#include "stores/OpenLogbook.h"

#include "logbook/EngineConfig.h"
#include "paradox/ParadoxLogbook.h"
#include "postgres/PostgresLogbook.h"
#include "sqlite/SqliteLogbook.h"
#include "stores/LogbookStores.h"

#include <QDir>

namespace {

// A relative path would name another logbook in every folder the program is started from.
const QString &absolutePath(const QString &alias, const EngineConfig::Alias &entry)
{
    if (!QDir::isAbsolutePath(entry.path))
        throw EngineError(QStringLiteral("Alias %1: Pfad %2 ist kein absoluter Pfad (Konfiguration: %3)")
                              .arg(alias, entry.path, EngineConfig::configFilePath()));
    return entry.path;
}

} // namespace

std::unique_ptr<Logbook> openLogbook(const QString &alias, std::optional<InterruptedSave> *setAside)
{
    const EngineConfig::Alias entry = EngineConfig::lookup(alias);
    EngineConfig::Alias named = entry; // messages name the alias as the caller wrote it
    named.name = alias;
    switch (LogbookStores::kindOf(named)) {
    case StoreKind::Sqlite:
        return std::make_unique<SqliteLogbook>(absolutePath(alias, entry));
    case StoreKind::Paradox:
        return openParadoxLogbook(absolutePath(alias, entry), setAside);
    case StoreKind::Postgres:
        return openPostgresLogbook(entry);
    }
    Q_UNREACHABLE();
    return nullptr;
}
