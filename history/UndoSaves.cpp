/*
 * Carries out undo requests and restores undo marks that were lost. undoSaves screens each entry,
 * newest first, against `known`, a working copy of the history's list for the logbook. It then
 * asks undoInLogbook for a conditional logbook change and finally marks the entry in the history.
 * reconcileUndone calls foundUndone per route, again and again, to mark saves the logbook already
 * shows undone. Both keep `known` current through markKnown, so later decisions in the same call
 * see earlier marks. The logbook always changes before the history is marked; a failure between
 * the two leaves an entry that reconciliation can find.
 */
#include "history/UndoSaves.h"

#include "history/HistoryLog.h"
#include "history/UndoDecisions.h"


namespace {

UndoOutcome undoInLogbook(Logbook &logbook, const HistoryEntry &entry)
{
    ConditionalChange change = ConditionalChange::ChangedSince;
    if (entry.kind == SavedRoute::Kind::CommentsAppended) {
        bool leftAlready = false;
        // The callback runs inside replaceComments. If the comments already hold what the undo
        // leaves, it declines to change them and remembers why.
        change = logbook.replaceComments(entry.reg, [&](const QString &stored) -> std::optional<QString> {
            // No later save stands (checked before): comments as before the save are this undo's.
            if (UndoDecisions::holdsWhatUndoLeaves(entry, stored)) {
                leftAlready = true;
                return std::nullopt;
            }
            return UndoDecisions::commentsBeforeAppend(entry, stored);
        });
        // leftAlready wins over whatever replaceComments reports for the declined change.
        if (leftAlready)
            return UndoOutcome::FoundUndone;
    } else {
        change = logbook.deleteRoute(entry.reg, [&](const NewRouteRecord &stored) {
            return UndoDecisions::stillAsStored(entry.newRoute, stored);
        });
    }
    switch (change) {
    case ConditionalChange::Done:
        return UndoOutcome::Undone;
    case ConditionalChange::ChangedSince:
        return UndoOutcome::ChangedSince;
    // For a new route, a missing route is exactly what its undo leaves.
    case ConditionalChange::RouteGone:
        // A new route's key is free: what its undo leaves, be it ours or the logbook program's.
        return entry.kind == SavedRoute::Kind::NewRoute ? UndoOutcome::FoundUndone : UndoOutcome::RouteGone;
    }
    // Reached only for a value outside the enum.
    return UndoOutcome::Failed;
}

void markKnown(QList<HistoryEntry> &known, qint64 id, const QDateTime &now)
{
    // Marks every listed entry with that id; an id that is not listed changes nothing.
    for (HistoryEntry &stored : known)
        if (stored.id == id)
            stored.undoneAt = now;
}

// The saves of the route that the logbook shows undone already (UndoDecisions::undoneNewest),
// newest first, read whole; `known` is the logbook's list of entries.
QList<HistoryEntry> foundUndone(Logbook &logbook, const History &history, const QList<HistoryEntry> &known, const QString &reg)
{
    QList<HistoryEntry> standing;
    // standing is built newest first. It stops at the first entry the history cannot read, since
    // older saves cannot be chained past it.
    for (const HistoryEntry &listed : UndoDecisions::newestFirst(known)) {
        if (listed.reg != reg || listed.undoneAt)
            continue;
        const std::optional<HistoryEntry> entry = history.entry(listed.id);
        if (!entry)
            break; // an entry the program did not write: nothing behind it is decided
        standing.append(*entry);
    }
    if (standing.isEmpty())
        return {};
    // No route with the key gives no comments, which undoneNewest reads as a new route's undo.
    return standing.mid(0, UndoDecisions::undoneNewest(standing, logbook.storedComments(reg)));
}

} // namespace

QList<UndoResult> undoSaves(Logbook &logbook, History &history, const QList<HistoryEntry> &entries, const QDateTime &now)
{
    // Results follow this order, not the caller's.
    const QList<HistoryEntry> ordered = UndoDecisions::newestFirst(entries);
    QList<UndoResult> results;
    QList<HistoryEntry> known;
    QString unusable;
    QList<qint64> foundNow;
    const QString location = logbook.location();
    // If the history is unusable, its message makes every entry Failed below and nothing in the
    // logbook is touched.
    try {
        if (!history.isWritable())
            throw Failure(history.isAvailable() ? QStringLiteral("Der Verlauf %1 ist schreibgeschützt").arg(history.file())
                                                : QStringLiteral("Es gibt keinen Verlauf"));
        known = history.listed(location);
    } catch (const Failure &failure) {
        unusable = failure.message();
    }
    for (const HistoryEntry &entry : ordered) {
        UndoResult result{entry, UndoOutcome::Failed, unusable, std::nullopt, false};
        if (!unusable.isEmpty()) {
            results.append(result);
            continue;
        }
        // What this run undid already counts: the entries are marked as they go.
        std::optional<HistoryEntry> current;
        // The copy in `known` carries marks made earlier in this call; an entry not listed falls
        // back to its own undoneAt.
        for (const HistoryEntry &stored : std::as_const(known))
            if (stored.id == entry.id)
                current = stored;
        if (entry.logbook != location) {
            result.outcome = UndoOutcome::OtherLogbook;
        } else if (foundNow.contains(entry.id)) {
            result.outcome = UndoOutcome::FoundUndone; // found and marked with a newer save of this run
        } else if ((current ? current->undoneAt : entry.undoneAt).has_value()) {
            result.outcome = UndoOutcome::AlreadyUndone;
        } else if (const std::optional<HistoryEntry> later = UndoDecisions::laterSaveResting(entry, known)) {
            result.outcome = UndoOutcome::LaterSaveFirst;
            result.laterSavedAt = later->savedAt;
        } else {
            try {
                result.outcome = undoInLogbook(logbook, entry);
            } catch (const UnfinishedChange &failure) {
                result.outcome = UndoOutcome::Failed;
                result.detail = failure.message();
                result.unfinished = true;
            } catch (const Failure &failure) {
                result.outcome = UndoOutcome::Failed;
                result.detail = failure.message();
            }
        }
        // The route no longer matches this save, so the logbook may show this save and older ones
        // undone already. This entry becomes FoundUndone and is marked further down. Other entries
        // are marked here, and foundNow records them so their own turn neither marks them nor
        // undoes them again.
        if (result.outcome == UndoOutcome::ChangedSince || result.outcome == UndoOutcome::RouteGone) {
            // Undone already together with older saves of the route whose marks were lost too.
            try {
                for (const HistoryEntry &undone : foundUndone(logbook, history, known, entry.reg)) {
                    if (undone.id == entry.id) {
                        result.outcome = UndoOutcome::FoundUndone;
                        continue;
                    }
                    history.markUndone(undone.id, now);
                    markKnown(known, undone.id, now);
                    foundNow.append(undone.id);
                }
            } catch (const Failure &failure) {
                // A failed search keeps the outcome already decided.
                qCWarning(lcHistory) << "undone saves not looked for:" << entry.id << failure.message();
            }
        }
        // A failed mark turns Undone into NotMarked, while FoundUndone keeps its outcome; both
        // carry the message as detail.
        if (result.outcome == UndoOutcome::Undone || (result.outcome == UndoOutcome::FoundUndone && !foundNow.contains(entry.id))) {
            markKnown(known, entry.id, now);
            try {
                history.markUndone(entry.id, now);
            } catch (const Failure &failure) {
                qCWarning(lcHistory) << "undo not marked:" << entry.id << failure.message();
                if (result.outcome == UndoOutcome::Undone)
                    result.outcome = UndoOutcome::NotMarked;
                result.detail = failure.message();
            }
        }
        results.append(result);
    }
    return results;
}

QList<UndoResult> reconcileUndone(Logbook &logbook, History &history, const QDateTime &now)
{
    QList<UndoResult> found;
    // A read-only or missing history ends it at once, with no results.
    if (!history.isWritable())
        return found;
    try {
        QList<HistoryEntry> known = history.listed(logbook.location());
        QStringList routes;
        // Each route with a standing save comes once, in the order of its newest standing save.
        for (const HistoryEntry &listed : UndoDecisions::newestFirst(known))
            if (!listed.undoneAt && !routes.contains(listed.reg))
                routes.append(listed.reg);
        for (const QString &reg : std::as_const(routes)) {
            // Once those are marked, an older save may hold what its undo leaves too.
            for (QList<HistoryEntry> undone; !(undone = foundUndone(logbook, history, known, reg)).isEmpty();) {
                for (HistoryEntry entry : std::as_const(undone)) {
                    history.markUndone(entry.id, now);
                    markKnown(known, entry.id, now);
                    // The copy gets the mark too, so the result shows it.
                    entry.undoneAt = now;
                    found.append(UndoResult{entry, UndoOutcome::FoundUndone, QString(), std::nullopt, false});
                }
            }
        }
    } catch (const Failure &failure) {
        // One failure ends the whole pass; the results found so far are still returned.
        qCWarning(lcHistory) << "history not reconciled with the logbook:" << failure.message();
    }
    return found;
}
