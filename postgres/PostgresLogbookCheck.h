#pragma once

#include "logbook/EngineConfig.h"

#include <QString>

// Checks a logbook on a PostgreSQL server before it is set up: logs in (with `password` when one is
// given, else as libpq finds it) and reads only the server's catalogue for the tables and fields of
// NeededFields. Throws EngineError saying, in German, what failed and what to do.
void checkPostgresLogbook(const EngineConfig::Alias &server, const QString &password);
