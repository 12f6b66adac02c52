#pragma once

#include "logbook/EngineConfig.h"

#include <QString>

// A logbook on a PostgreSQL server named on the command line:
//   postgresql://[user@]host[:port]/dbname[?sslmode=mode]
// (postgres:// as well). A password never goes on the command line, where every user of the
// machine can read it; libpq takes it from ~/.pgpass, $PGPASSFILE or a service file.
namespace ServerLocation {

bool isServerLocation(const QString &location);

// The settings the location names, as a server alias without a name. Throws EngineError for a
// location that holds a password, names no database, or has parts that are no settings.
EngineConfig::Alias parse(const QString &location);

} // namespace ServerLocation
