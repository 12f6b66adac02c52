#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/Logbook.h"

#include <QString>

#include <memory>

// Setting up the logbook of an alias: which store a location names, the read-only check of a
// choice, and the alias written for it. The logbook tool's register and the program's set-up
// dialog both go through here, so the alias has one form whoever writes it.
namespace LogbookSetup {

enum class StoreKind { SqliteFile, ParadoxFolder, Server };

struct Choice
{
    StoreKind kind = StoreKind::SqliteFile;
    QString path;                // SqliteFile, ParadoxFolder: absolute
    EngineConfig::Alias server;  // Server: the alias fields, without a name
};

// A location as the tool takes it: postgresql://… a server (see ServerLocation), an existing
// folder Paradox tables, anything else an SQLite file. The path is made absolute.
Choice choiceFor(const QString &location);

// Opens the choice read-only and checks that the import can work on it (tables, fields; for a
// server the login, with `password` when one is given). Throws EngineError saying what is wrong
// and what to do, in German.
void check(const Choice &choice, const QString &password = {});

// Opens the logbook of the choice as openLogbook() opens an alias's logbook. Throws EngineError.
std::unique_ptr<Logbook> open(const Choice &choice);

// Writes the alias for the choice into the engine configuration; never a password.
void registerAlias(const QString &alias, const Choice &choice);

} // namespace LogbookSetup
