#include "history/UndoSaves.h"

#include "history/HistoryLog.h"
#include "history/UndoDecisions.h"

#include <QHash>
#include <QSet>

namespace {

UndoOutcome undoInLogbook(Logbook &logbook, const HistoryEntry &entry)
{
    ConditionalChange change = ConditionalChange::ChangedSince;
    if (entry.kind == SavedRoute::Kind::CommentsAppended) {
        bool leftAlready = false;
        change = logbook.replaceComments(entry.reg, [&](const QString &stored) -> std::optional<QString> {
            // No later save stands (checked before): comments as before the save are this undo's.
            if (UndoDecisions::holdsWhatUndoLeaves(entry, stored)) {
                leftAlready = true;
                return std::nullopt;
            }
            return UndoDecisions::commentsBeforeAppend(entry, stored);
        });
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
    case ConditionalChange::RouteGone:
        // A new route's key is free: what its undo leaves, be it ours or the logbook program's.
        return entry.kind == SavedRoute::Kind::NewRoute ? UndoOutcome::FoundUndone : UndoOutcome::RouteGone;
    }
    return UndoOutcome::Failed;
}

void markKnown(QList<HistoryEntry> &known, qint64 id, const QDateTime &now)
{
    for (HistoryEntry &stored : known)
        if (stored.id == id)
            stored.undoneAt = now;
}

} // namespace

QList<UndoResult> undoSaves(Logbook &logbook, History &history, const QList<HistoryEntry> &entries, const QDateTime &now)
{
    const QList<HistoryEntry> ordered = UndoDecisions::newestFirst(entries);
    QList<UndoResult> results;
    QList<HistoryEntry> known;
    QString unusable;
    const QString location = logbook.location();
    try {
        if (!history.isWritable())
            throw Failure(history.isAvailable() ? QStringLiteral("Der Verlauf %1 ist schreibgeschützt").arg(history.file())
                                                : QStringLiteral("Es gibt keinen Verlauf"));
        known = history.listed(location);
    } catch (const Failure &failure) {
        unusable = failure.message();
    }
    for (const HistoryEntry &entry : ordered) {
        UndoResult result{entry, UndoOutcome::Failed, unusable, std::nullopt};
        if (!unusable.isEmpty()) {
            results.append(result);
            continue;
        }
        // What this run undid already counts: the entries are marked as they go.
        std::optional<HistoryEntry> current;
        for (const HistoryEntry &stored : std::as_const(known))
            if (stored.id == entry.id)
                current = stored;
        if (entry.logbook != location) {
            result.outcome = UndoOutcome::OtherLogbook;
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
        if (result.outcome == UndoOutcome::Undone || result.outcome == UndoOutcome::FoundUndone) {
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
    if (!history.isWritable())
        return found;
    try {
        const QString location = logbook.location();
        QList<HistoryEntry> known = history.listed(location);
        // Newest first; per route only while each newer save is found undone, so that a save is
        // never taken for undone while a later one of the route stands.
        QHash<QString, std::optional<QString>> routes;
        QSet<QString> blocked;
        for (const HistoryEntry &listed : UndoDecisions::newestFirst(known)) {
            if (blocked.contains(listed.reg))
                continue;
            if (listed.undoneAt)
                continue;
            if (UndoDecisions::laterSaveResting(listed, known)) {
                blocked.insert(listed.reg);
                continue;
            }
            const std::optional<HistoryEntry> entry = history.entry(listed.id);
            if (!entry) {
                blocked.insert(listed.reg);
                continue;
            }
            if (!routes.contains(entry->reg))
                routes.insert(entry->reg, logbook.storedComments(entry->reg));
            if (!UndoDecisions::holdsWhatUndoLeaves(*entry, routes.value(entry->reg))) {
                blocked.insert(listed.reg);
                continue;
            }
            history.markUndone(entry->id, now);
            markKnown(known, entry->id, now);
            UndoResult result{*entry, UndoOutcome::FoundUndone, QString(), std::nullopt};
            result.entry.undoneAt = now;
            found.append(result);
        }
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "history not reconciled with the logbook:" << failure.message();
    }
    return found;
}
