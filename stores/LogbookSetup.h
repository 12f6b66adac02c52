#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/InterruptedSave.h"
#include "logbook/Logbook.h"

#include <QString>

#include <memory>
#include <optional>

// Setting up the logbook of an alias from an alias entry (its driver, and its path or server
// settings; see LogbookStores::aliasFor): the read-only check, opening it, and the alias written
// for it. The logbook tool's register and the program's set-up dialog both go through here, so
// the alias has one form whoever writes it.
namespace LogbookSetup {

// Opens the entry's logbook read-only and checks that the import can work on it (tables, fields;
// for a server the login, with `password` when one is given, else as libpq finds it). Nothing is
// written. Throws EngineError saying what is wrong and what to do, in German.
void check(const EngineConfig::Alias &entry, const QString &password = {});

// The password file storePassword() writes and libpq reads: $PGPASSFILE when set, else ~/.pgpass.
QString passwordFile();

// Stores the password of a server entry's user in libpq's password file (see PgPassFile), where
// every later connection finds it. Throws EngineError naming the file, never the password.
void storePassword(const EngineConfig::Alias &server, const QString &password);

// Opens the entry's logbook as openLogbook() opens an alias's logbook, `setAside` included.
// Throws EngineError.
std::unique_ptr<Logbook> open(const EngineConfig::Alias &entry, std::optional<InterruptedSave> *setAside = nullptr);

// Writes the entry into the engine configuration as the alias entry.name; never a password.
void registerAlias(const EngineConfig::Alias &entry);

} // namespace LogbookSetup
