/*
 * Opens the logbook an alias names. EngineConfig::lookup first finds the alias's entry, then its
 * driver picks the store; the driver name is compared without regard to case, so "SQLite" and
 * "sqlite" match alike. File stores must have an absolute path.
 */
#include "logbook/OpenLogbook.h"

#include "logbook/EngineConfig.h"
#include "logbook/PostgresLogbook.h"
#include "logbook/SqliteLogbook.h"
#include "paradox/ParadoxLogbook.h"

#include <QDir>

namespace {

// A relative path would name another logbook in every folder the program is started from.
const QString &absolutePath(const QString &alias, const EngineConfig::Alias &entry)
{
    // The message names the configuration file, so the user knows where to correct the path.
    if (!QDir::isAbsolutePath(entry.path))
        throw EngineError(QStringLiteral("Alias %1: Pfad %2 ist kein absoluter Pfad (Konfiguration: %3)")
                              .arg(alias, entry.path, EngineConfig::configFilePath()));
    return entry.path;
}

} // namespace

std::unique_ptr<Logbook> openLogbook(const QString &alias)
{
    const EngineConfig::Alias entry = EngineConfig::lookup(alias);
    if (entry.driver.compare(u"sqlite", Qt::CaseInsensitive) == 0)
        return std::make_unique<SqliteLogbook>(absolutePath(alias, entry));
    if (entry.driver.compare(u"paradox", Qt::CaseInsensitive) == 0)
        return openParadoxLogbook(absolutePath(alias, entry));
    // A server alias takes no path check: it is opened from its host and database fields.
    if (EngineConfig::isPostgres(entry))
        return openPostgresLogbook(entry);
    // Any other driver name ends here, and the message quotes the name as written in the
    // configuration file.
    throw EngineError(QStringLiteral("Alias %1: Treiber %2 wird nicht unterstützt (Konfiguration: %3)")
                          .arg(alias, entry.driver, EngineConfig::configFilePath()));
}
