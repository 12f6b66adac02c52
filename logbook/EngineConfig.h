#pragma once

#include "logbook/Failure.h"

#include <QString>

// The engine's own configuration: an INI file with one section per alias, naming a driver and a
// location, e.g.
//   [HEFTBASIS]
//   driver=sqlite
//   path=/home/me/logbook.sqlite
// It lives at $LOGBOOK_ENGINE_CONFIG, or else at logbook-engine/aliases.ini under the user's
// configuration directory.
namespace EngineConfig {

struct Alias
{
    QString name;
    QString driver;
    QString path;
};

QString configFilePath();

// The configuration file does not exist, or has no section for the alias: nothing is set up yet.
class AliasNotDefined : public EngineError
{
public:
    using EngineError::EngineError;
};

// Throws EngineError naming what is missing: the configuration file or the alias (both
// AliasNotDefined), its driver or path.
Alias lookup(const QString &alias);

// Writes or replaces the alias's section in the configuration file, creating the file if needed.
void registerAlias(const QString &alias, const QString &driver, const QString &path);

} // namespace EngineConfig
