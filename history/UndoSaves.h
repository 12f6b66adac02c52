#pragma once

#include "history/History.h"
#include "history/HistoryEntry.h"
#include "logbook/Logbook.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Undo of saves from the history: each entry on its own, newest first, decided and done in one
// conditional change of the logbook (under its write lock, all or nothing), then marked undone in
// the history.
enum class UndoOutcome
{
    Undone,         // the logbook is as before the save; the entry is marked undone
    NotMarked,      // the logbook is as before the save, but the history could not mark it
    FoundUndone,    // the route held what the undo leaves already (an undo whose marking was lost,
                    // or the logbook program's change); nothing changed, the entry is marked undone
                    // (detail: why the history could not mark it)
    ChangedSince,   // the route is no longer as the save left it; nothing changed
    RouteGone,      // no route has the key any more; nothing changed
    LaterSaveFirst, // a later save of the route still stands; nothing changed
    OtherLogbook,   // the save went into another logbook than the one open; nothing changed
    AlreadyUndone,  // nothing to do
    Failed,         // the logbook or the history refused; nothing changed (but see `unfinished`)
};

struct UndoResult
{
    HistoryEntry entry;
    UndoOutcome outcome = UndoOutcome::Failed;
    QString detail; // the later save (LaterSaveFirst), or the failure's message
    std::optional<QDateTime> laterSavedAt;
    // Failed: the logbook's change stopped half way and is taken back at its next opening.
    bool unfinished = false;
};

// Undoes the entries (given in any order) on the logbook, newest first; one result per entry, in
// that order. `now` is the time the entries are marked with. Nothing is undone while the history
// cannot mark it (read-only, missing): every entry is then Failed.
QList<UndoResult> undoSaves(Logbook &logbook, History &history, const QList<HistoryEntry> &entries, const QDateTime &now);

// The logbook and the history cannot be changed in one commit: an undo whose logbook change was
// done while the history's mark failed (full disk, a killed program) leaves the entry standing.
// Marks undone, at `now`, each entry of the logbook open whose route holds exactly what its undo
// leaves while no later save of the route stands (those are looked at first, newest first); one
// FoundUndone result per entry marked. Reads each route once; best effort: a failure of the
// logbook or the history ends it quietly (logged), the undo itself decides again.
QList<UndoResult> reconcileUndone(Logbook &logbook, History &history, const QDateTime &now);
