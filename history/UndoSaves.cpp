#include "history/UndoSaves.h"

#include "history/HistoryLog.h"
#include "history/UndoDecisions.h"

namespace {

UndoOutcome undoInLogbook(Logbook &logbook, const HistoryEntry &entry)
{
    ConditionalChange change = ConditionalChange::ChangedSince;
    if (entry.kind == SavedRoute::Kind::CommentsAppended) {
        change = logbook.replaceComments(entry.reg, [&](const QString &stored) {
            return UndoDecisions::commentsBeforeAppend(entry, stored);
        });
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
        return UndoOutcome::RouteGone;
    }
    return UndoOutcome::Failed;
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
            } catch (const Failure &failure) {
                result.outcome = UndoOutcome::Failed;
                result.detail = failure.message();
            }
        }
        if (result.outcome == UndoOutcome::Undone) {
            for (HistoryEntry &stored : known)
                if (stored.id == entry.id)
                    stored.undoneAt = now;
            try {
                history.markUndone(entry.id, now);
            } catch (const Failure &failure) {
                qCWarning(lcHistory) << "undo not marked:" << entry.id << failure.message();
                result.outcome = UndoOutcome::NotMarked;
                result.detail = failure.message();
            }
        }
        results.append(result);
    }
    return results;
}
