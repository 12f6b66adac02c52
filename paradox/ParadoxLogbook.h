#pragma once

#include "logbook/Logbook.h"

#include <memory>

// The user's own Paradox logbook: wege.DB, gipfel.db and grade.DB (with .PX and .MB) in one
// folder, file names matched without regard to case. Reads go straight to the files; the two
// changes of the import are written as the engine would make them, all or nothing through a
// rollback journal, while the table files are locked (see FamilyLock). Opening rolls back a save
// that was interrupted; when the tables were changed since, it leaves them alone, sets the
// journal aside and fails with a message that says so (SaveJournal::SetAside), once.
//
// Lookups by route key use the primary index of wege.DB; the summit search reads gipfel.db whole
// (its name is no key) and the grade list reads grade.DB whole.
std::unique_ptr<Logbook> openParadoxLogbook(const QString &folder);
