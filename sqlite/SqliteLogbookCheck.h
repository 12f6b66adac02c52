#pragma once

#include <QString>

// Checks that a file is an SQLite logbook the import can work on: opened read-only (nothing is
// created or changed), with the tables and fields of NeededFields. Throws EngineError saying, in
// German, what is wrong and what to choose instead.
void checkSqliteLogbook(const QString &file);
