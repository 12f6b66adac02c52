/*
 * Turns a save into the entry the history keeps: for an append the text appended plus the length,
 * SHA-256 hash and null state of the comments before it, otherwise the new route's row as stored.
 */
#include "history/HistoryEntry.h"

#include <QCryptographicHash>

QByteArray commentsHash(const QString &comments)
{
    return QCryptographicHash::hash(comments.toUtf8(), QCryptographicHash::Sha256);
}

HistoryEntry entryOf(const SavedRoute &saved)
{
    HistoryEntry entry;
    entry.kind = saved.kind;
    entry.savedAt = saved.savedAt.toUTC();
    entry.logbook = saved.logbook;
    entry.reg = saved.reg;
    entry.summitName = saved.summitName;
    entry.routeName = saved.routeName;
    entry.pageAddress = saved.pageAddress;
    if (saved.kind == SavedRoute::Kind::CommentsAppended) {
        entry.appended = saved.appended;
        entry.lengthBefore = saved.commentsBefore.size();
        entry.hashBefore = commentsHash(saved.commentsBefore);
        // Kept apart from length and hash, because a null text and an empty one both give length 0
        // and the same hash.
        entry.nullBefore = saved.commentsBefore.isNull();
    } else {
        entry.newRoute = saved.newRoute;
    }
    return entry;
}
