#pragma once

#include "import/BatchPage.h"
#include "import/SavedRoute.h"

#include <QString>

#include <optional>

class GradeInput;
class Logbook;

struct BatchSave
{
    enum class Outcome {
        Saved,         // every entry the visit found new was appended
        SavedNewer,    // the route changed since the visit: only the entries newer than it were appended
        NothingNew,    // the entries are stored meanwhile: nothing was appended
        NewRouteSaved, // the new route is stored under `reg`
        Skipped,       // the user cancelled the grade dialog: nothing was stored
        Failed,        // nothing was stored; `problem` says why
    };
    Outcome outcome = Outcome::Failed;
    int savedCount = 0;
    QString newestStored; // the newest stored stamp at the moment of the save
    QString reg;          // the key the route was stored under (a new route) or appended to
    QString problem;
    QString detail; // the failure's own text, where `problem` says it in the program's words
    // The save is stored, but the listener told of it failed: it cannot be undone from the window.
    bool listenerFailed = false;
};

// Appends the new comments of one visited page (a known route, or the candidate chosen) to its
// route, as one all-or-nothing change decided against what is stored at that moment, by the
// single save's rules (commentsToAppend). A page without new comments, a route that is gone and
// every failure of the logbook give Failed; nothing is thrown, so that one row never stops the
// others. `listener` is told of an append after its commit.
BatchSave saveNewComments(Logbook &logbook, const BatchPage &page, const SaveListener &listener = {});

// The key the page's new route gets when it is stored now, shown in the grade dialog. None, with
// `refusal` saying why, when the summit is full or the logbook fails; nothing is thrown.
std::optional<QString> keyForNewRoute(Logbook &logbook, const BatchPage &page, BatchSave &refusal);

// Stores the page's new route (a summit without routes, or "Neuer Weg" chosen) with the text of
// newRouteComments and the grades the dialog holds, under `key` or, when another program took it
// meanwhile, under the next free key, as the single save does (storeUnderFreeKey). No grade
// chosen, a full summit and every failure of the logbook give Failed; nothing is thrown.
// `listener` is told of the new route after its commit.
BatchSave saveNewRoute(Logbook &logbook, const BatchPage &page, const QString &key, const GradeInput &grades,
                       const SaveListener &listener = {});

// A save that stores nothing: the user cancelled the grade dialog.
BatchSave skippedSave();

// What happened to one row, as the review and the summary say it, e.g. "3 Einträge gespeichert".
QString saveText(const BatchSave &save);

// Whether the row is done: stored now, or found stored already.
inline bool savedOrStored(const BatchSave &save)
{
    return save.outcome == BatchSave::Outcome::Saved || save.outcome == BatchSave::Outcome::SavedNewer
        || save.outcome == BatchSave::Outcome::NothingNew || save.outcome == BatchSave::Outcome::NewRouteSaved;
}
