#pragma once

#include "history/HistoryEntry.h"
#include "history/UndoSaves.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The history's texts as the user reads them, in German, for the window and the tool alike.
namespace HistoryTexts {

// "17.12.2026 15:12", in local time.
QString time(const QDateTime &utc);
// "Kommentare angehängt" or "Neuer Weg".
QString kind(SavedRoute::Kind kind);
// Everything the entry holds, for the window's text pane.
QString details(const HistoryEntry &entry);
// The question before an undo: what will happen to each entry, newest first. Entries undone
// already are not undone again: the question leaves them out of its count and names them apart.
QString undoQuestion(const QList<HistoryEntry> &entries);
// What came of one undo, after the route's name.
QString outcome(const UndoResult &result);
// What reconcileUndone found, for the window's notice.
QString foundUndone(const QList<UndoResult> &found);
// Every result, one line each.
QString outcomes(const QList<UndoResult> &results);

} // namespace HistoryTexts
