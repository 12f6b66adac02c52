#pragma once

#include "logbook/InterruptedSave.h"
#include "logbook/Logbook.h"

#include <memory>
#include <optional>

// The user's own Paradox logbook: wege.DB, gipfel.db and grade.DB (with .PX and .MB) in one
// folder, file names matched without regard to case. Reads go straight to the files; the two
// changes of the import are written as the engine would make them, all or nothing through a
// rollback journal, while the table files are locked (see FamilyLock). Opening rolls back a save
// that was interrupted; when the tables were changed since, it leaves them alone, sets the
// journal aside, once, and puts what the user is to be told into `setAside`; without it, the
// opening fails with that notice (SaveJournal::SetAside). A save that finds such a journal sets it
// aside and fails with the same notice.
//
// Lookups by route key use the primary index of wege.DB; the summit search reads gipfel.db whole
// (its name is no key) and the grade list reads grade.DB whole.
std::unique_ptr<Logbook> openParadoxLogbook(const QString &folder, std::optional<InterruptedSave> *setAside = nullptr);
