#pragma once

#include "import/BatchPage.h"

#include <QString>

class Logbook;

struct BatchSave
{
    enum class Outcome {
        Saved,       // every entry the visit found new was appended
        SavedNewer,  // the route changed since the visit: only the entries newer than it were appended
        NothingNew,  // the entries are stored meanwhile: nothing was appended
        Failed,      // nothing was appended; `problem` says why
    };
    Outcome outcome = Outcome::Failed;
    int savedCount = 0;
    QString newestStored; // the newest stored stamp at the moment of the save
    QString problem;
};

// Appends the new comments of one visited page to its route, as one all-or-nothing change decided
// against what is stored at that moment, by the single save's rules (commentsToAppend). A page
// that is not savable in the batch, a route that is gone and every failure of the logbook give
// Failed; nothing is thrown, so that one row never stops the others.
BatchSave saveNewComments(Logbook &logbook, const BatchPage &page);

// The summary after "Ausgewählte speichern" for one row, e.g. "3 Einträge gespeichert".
QString saveText(const BatchSave &save);
