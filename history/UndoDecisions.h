#pragma once

#include "history/HistoryEntry.h"

#include <QList>
#include <QString>

#include <optional>

// Whether a save can still be undone, decided from values: the entry and what the logbook
// stores now. The stores call these inside their write lock (Logbook::replaceComments and
// deleteRoute), so nothing can change between the decision and the change.
namespace UndoDecisions {

// Comments appended: the comments to put back, when the stored ones are still exactly those from
// before the save followed by exactly the text it appended; none when anything changed since.
// Empty comments before come back as they were: a null text for no value, the empty text for the
// empty text (an entry of an earlier version, which did not keep which, gives a null text).
std::optional<QString> commentsBeforeAppend(const HistoryEntry &entry, const QString &stored);

// Whether the route holds exactly what undoing the entry leaves (`stored`: its comments now, none
// when no route has the key): the comments from before the append (and, where the entry knows it,
// no value where there was none), or no route for a new route. Taken alone this does not say the
// entry was undone: a later save of the route that still stands may explain it otherwise.
bool holdsWhatUndoLeaves(const HistoryEntry &entry, const std::optional<QString> &stored);

// Of the saves of one route that still stand (whole entries, newest first), how many of the
// newest count as undone, given what the route holds now (none: no route has the key): the
// route holds exactly what undoing them leaves, and each of them rests on the one before as it
// was saved (its comments before are exactly those the older one left), so no save that stands
// explains the route otherwise. 0 when the route holds anything else; the fewest that explain it.
qsizetype undoneNewest(const QList<HistoryEntry> &standing, const std::optional<QString> &stored);

// New route: whether the row stored now is still exactly the row the save stored. A grade or
// text without a value and the empty text are the same (not every store tells them apart).
bool stillAsStored(const NewRouteRecord &saved, const NewRouteRecord &stored);

// The newest later save of the same route in the same logbook that still stands: it rests on
// this one, so it has to be undone first. None when there is none. `history` is any list of
// entries (any order) that holds the later ones.
std::optional<HistoryEntry> laterSaveResting(const HistoryEntry &entry, const QList<HistoryEntry> &history);

// The entries in the order they are undone: newest first.
QList<HistoryEntry> newestFirst(QList<HistoryEntry> entries);

} // namespace UndoDecisions
