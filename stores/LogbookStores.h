#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/LogbookTables.h"

#include <QString>

// The one place that knows every store: which store an alias or a location names, and what the
// logbook tool does with whole logbooks there (make, read, write). The stores themselves (sqlite/,
// paradox/, postgres/) know only the seam in logbook/; opening a store for an alias is
// openLogbook (stores/OpenLogbook.h).
enum class StoreKind {
    Sqlite,   // a logbook file (driver=sqlite)
    Paradox,  // a folder with the Paradox tables (driver=paradox)
    Postgres, // a database on a PostgreSQL server (driver=postgresql)
};

namespace LogbookStores {

// The store the alias's driver names (any case). Throws EngineError naming the alias and the
// configuration for a driver no store has.
StoreKind kindOf(const EngineConfig::Alias &alias);

// The driver name an alias of the store is registered with.
QString driverName(StoreKind kind);

// The store a location on the tool's command line names: postgresql://… (or postgres://…) a
// database on a server, a folder (an existing one, or a path ending in "/") the Paradox tables,
// anything else an SQLite file.
StoreKind kindOfLocation(const QString &location);

// The alias entry for a location, named `alias`: the server's settings (see ServerLocation), or
// the driver and the absolute path. Throws EngineError for a server location that cannot be
// used (a password in it, no database).
EngineConfig::Alias aliasFor(const QString &alias, const QString &location);

// Whether the alias names a logbook that is there: an SQLite file or a Paradox folder at an
// absolute path; on a server, a database that the alias reaches and that holds the tables wege,
// gipfel and grade. Throws EngineError for a driver no store has.
bool exists(const EngineConfig::Alias &alias);

// What a new logbook holds: only the grade list, or the demo summits and routes as well.
enum class NewLogbook { Empty, Demo };

// Makes a new logbook file; it appears whole or not at all. Throws EngineError when it exists.
void createFile(const QString &path, NewLogbook contents);

// Makes the tables of a new logbook in a database on a server, holding what a new logbook file
// holds; all or nothing. Throws EngineError when the database has the tables already.
void createOnServer(const EngineConfig::Alias &server, NewLogbook contents);

// Every field and row of the logbook at the location (see kindOfLocation).
LogbookContents read(const QString &location);

// Writes the contents as a new logbook at the location: a new SQLite file, new tables in the
// folder (which must exist; table files of the same names are replaced), or new tables in the
// server's database (refused when it has them already).
void write(const QString &location, const LogbookContents &contents);

} // namespace LogbookStores
