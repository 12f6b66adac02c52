#pragma once

#include "logbook/Failure.h"

#include <QString>

// The engine's own configuration: an INI file with one section per alias, naming a driver and a
// location, e.g.
//   [HEFTBASIS]
//   driver=sqlite
//   path=/home/me/logbook.sqlite
// or, for a logbook on a PostgreSQL server,
//   [HEFTBASIS]
//   driver=postgresql
//   host=db.example.org
//   port=5432
//   dbname=logbuch
//   user=anna
//   sslmode=verify-full
// A server alias never holds a password: libpq finds it in ~/.pgpass, $PGPASSFILE or a service
// file, so the configuration file stays free of secrets.
// It lives at $LOGBOOK_ENGINE_CONFIG, or else at logbook-engine/aliases.ini under the user's
// configuration directory.
namespace EngineConfig {

struct Alias
{
    QString name;
    QString driver;
    QString path;
    // driver=postgresql only; empty when the alias leaves them to libpq's defaults (host, port,
    // user) or to the server (sslmode).
    QString host;
    QString port;
    QString dbname;
    QString user;
    QString sslmode;
};

// Whether the alias names a logbook on a PostgreSQL server.
bool isPostgres(const Alias &alias);

QString configFilePath();

// The configuration file does not exist, or has no section for the alias: nothing is set up yet.
class AliasNotDefined : public EngineError
{
public:
    using EngineError::EngineError;
};

// Throws EngineError naming what is missing: the configuration file or the alias (both
// AliasNotDefined), its driver or path
// (a server alias: its database name); and for a server alias that holds a password.
Alias lookup(const QString &alias);

// Writes or replaces the alias's section in the configuration file, creating the file if needed.
void registerAlias(const QString &alias, const QString &driver, const QString &path);

// The same for a server alias (driver=postgresql), named alias.name; empty fields are left out.
void registerServerAlias(const Alias &alias);

} // namespace EngineConfig
