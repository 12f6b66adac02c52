#include "logbook/OpenLogbook.h"

#include "logbook/EngineConfig.h"
#include "logbook/SqliteLogbook.h"

#include <QDir>

std::unique_ptr<Logbook> openLogbook(const QString &alias)
{
    const EngineConfig::Alias entry = EngineConfig::lookup(alias);
    if (entry.driver.compare(u"sqlite", Qt::CaseInsensitive) == 0) {
        if (!QDir::isAbsolutePath(entry.path))
            throw EngineError(QStringLiteral("Alias %1: Pfad %2 ist kein absoluter Pfad (Konfiguration: %3)")
                                  .arg(alias, entry.path, EngineConfig::configFilePath()));
        return std::make_unique<SqliteLogbook>(entry.path);
    }
    throw EngineError(QStringLiteral("Alias %1: Treiber %2 wird nicht unterstützt (Konfiguration: %3)")
                          .arg(alias, entry.driver, EngineConfig::configFilePath()));
}
