#pragma once

#include "logbook/Logbook.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// One route that a save changed, told after the save's commit: what the history of saves keeps
// and what undo needs to check and restore.
struct SavedRoute
{
    enum class Kind { CommentsAppended, NewRoute };
    Kind kind = Kind::CommentsAppended;
    QDateTime savedAt;       // UTC
    QString logbook;         // Logbook::location()
    QString reg;
    QString summitName;
    QString routeName;
    QString pageAddress;
    QString commentsBefore;  // comments appended: the stored comments just before the append (a
                             // null text when the field had no value, as the store passes them)
    QString appended;        // comments appended: exactly the text appended
    NewRouteRecord newRoute; // new route: the row as stored
};

// Told of every save after its commit. What it throws never undoes the save: the caller says that
// this save cannot be undone from the window.
using SaveListener = std::function<void(const SavedRoute &)>;

// A route page the single take-over matched to a stored route and compared with it.
struct MatchedPage
{
    QString logbook;     // Logbook::location()
    QString pageAddress;
    QString reg;
    QStringList commentLines; // the page's comment lines
};

// Told of every page matched to a stored route. What it throws is only logged: the take-over goes on.
using MatchListener = std::function<void(const MatchedPage &)>;
