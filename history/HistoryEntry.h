#pragma once

#include "import/SavedRoute.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One save as the history keeps it: what was saved where, and what undo needs to check and to
// restore. The comments from before an append are kept as their length and SHA-256 hash only:
// a route's comments may be long, and undo needs to know them, not to keep them.
struct HistoryEntry
{
    qint64 id = 0; // grows with every entry: a later save has a greater id
    SavedRoute::Kind kind = SavedRoute::Kind::CommentsAppended;
    QDateTime savedAt; // UTC
    QString logbook;   // Logbook::location()
    QString reg;
    QString summitName;
    QString routeName;
    QString pageAddress;
    QString appended;         // comments appended: exactly the text appended
    qint64 lengthBefore = 0;  // comments appended: the length (UTF-16 units) of the comments before
    QByteArray hashBefore;    // comments appended: SHA-256 of the comments before, as UTF-8
    // Comments appended: whether the comments before had no value (NULL) rather than a text, which
    // tells an empty field from the empty text where the store keeps them apart; none in an entry
    // of an earlier version, which did not keep it.
    std::optional<bool> nullBefore;
    NewRouteRecord newRoute;  // new route: the row as stored
    std::optional<QDateTime> undoneAt; // UTC; none while the save stands
};

// The hash the history keeps of the comments before an append.
QByteArray commentsHash(const QString &comments);

// The entry a save becomes (without id).
HistoryEntry entryOf(const SavedRoute &saved);
