#pragma once

#include <QString>

// Checks that a folder holds the Paradox tables of a logbook the import can work on: wege.DB,
// gipfel.db and grade.DB (any case), whose headers are read (nothing is written, no lock is taken,
// no interrupted save is rolled back) for the fields of NeededFields. Throws EngineError saying, in
// German, what is missing and what to choose instead.
void checkParadoxLogbook(const QString &folder);
