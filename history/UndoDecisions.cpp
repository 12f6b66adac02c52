/*
 * Decides from plain values whether history entries can be undone. It compares each entry's
 * recorded length, hash and appended text with what the logbook holds. commentsBeforeAppend and
 * holdsWhatUndoLeaves judge a single entry. undoneNewest chains the same checks over a route's
 * standing saves. laterSaveResting and newestFirst give the order undo must follow, newest first.
 */
#include "history/UndoDecisions.h"

#include <algorithm>

namespace UndoDecisions {

std::optional<QString> commentsBeforeAppend(const HistoryEntry &entry, const QString &stored)
{
    // A negative lengthBefore means the entry kept no length, so nothing can be restored. Example:
    // lengthBefore 10 with 5 appended characters requires exactly 15 stored characters.
    if (entry.lengthBefore < 0 || stored.size() != entry.lengthBefore + entry.appended.size())
        return std::nullopt;
    if (!stored.endsWith(entry.appended))
        return std::nullopt;
    const QString before = stored.left(entry.lengthBefore);
    if (commentsHash(before) != entry.hashBefore)
        return std::nullopt;
    // A missing nullBefore gives the null text.
    if (before.isEmpty())
        return entry.nullBefore.value_or(true) ? QString() : QStringLiteral("");
    return before;
}

bool holdsWhatUndoLeaves(const HistoryEntry &entry, const std::optional<QString> &stored)
{
    // A new route's undo leaves only the absence of a route with the key.
    if (entry.kind == SavedRoute::Kind::NewRoute)
        return !stored.has_value();
    if (!stored || stored->size() != entry.lengthBefore || commentsHash(*stored) != entry.hashBefore)
        return false;
    // An empty field: no value or the empty text, as before the save where the entry tells which.
    return !stored->isEmpty() || !entry.nullBefore || stored->isNull() == *entry.nullBefore;
}

qsizetype undoneNewest(const QList<HistoryEntry> &standing, const std::optional<QString> &stored)
{
    // Index 0 is the newest save. Each index is tried as the oldest undone save, from the newest
    // on, so the first match gives the fewest saves that explain the route.
    for (qsizetype oldest = 0; oldest < standing.size(); ++oldest) {
        const HistoryEntry &first = standing[oldest];
        if (!holdsWhatUndoLeaves(first, stored))
            continue;
        // The comments each save left, from the oldest of them on; every newer one appended to
        // exactly those.
        QString left = first.kind == SavedRoute::Kind::NewRoute ? first.newRoute.comments : *stored + first.appended;
        bool rests = true;
        for (qsizetype newer = oldest - 1; newer >= 0 && rests; --newer) {
            const HistoryEntry &entry = standing[newer];
            // A newer NewRoute save, or one whose recorded length or hash differs from left,
            // breaks the chain for this candidate.
            rests = entry.kind == SavedRoute::Kind::CommentsAppended && left.size() == entry.lengthBefore
                && commentsHash(left) == entry.hashBefore;
            left += entry.appended;
        }
        // Example: with standing [C, B, A], comments equal to C's before give 1. Comments equal to
        // B's before, with C's before equal to B's result, give 2.
        if (rests)
            return oldest + 1;
    }
    return 0;
}

bool stillAsStored(const NewRouteRecord &saved, const NewRouteRecord &stored)
{
    // A null text and the empty text are one.
    const auto same = [](const QString &a, const QString &b) { return a.isEmpty() ? b.isEmpty() : a == b; };
    const auto sameOptional = [&](const std::optional<QString> &a, const std::optional<QString> &b) {
        return same(a.value_or(QString()), b.value_or(QString()));
    };
    return same(saved.reg, stored.reg) && same(saved.name, stored.name) && same(saved.summitKey, stored.summitKey)
        && same(saved.grade, stored.grade) && sameOptional(saved.gradeWithoutSupport, stored.gradeWithoutSupport)
        && sameOptional(saved.redPointGrade, stored.redPointGrade) && same(saved.jumpGrade, stored.jumpGrade)
        && same(saved.comments, stored.comments);
}

std::optional<HistoryEntry> laterSaveResting(const HistoryEntry &entry, const QList<HistoryEntry> &history)
{
    std::optional<HistoryEntry> newest;
    for (const HistoryEntry &other : history) {
        // A larger id counts as later; entries already undone never block.
        if (other.id > entry.id && !other.undoneAt && other.logbook == entry.logbook && other.reg == entry.reg
            && (!newest || other.id > newest->id))
            newest = other;
    }
    return newest;
}

QList<HistoryEntry> newestFirst(QList<HistoryEntry> entries)
{
    // A larger id is taken as newer, so ids sort descending.
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry &a, const HistoryEntry &b) { return a.id > b.id; });
    return entries;
}

} // namespace UndoDecisions
