#pragma once

#include "import/RoutePage.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class Logbook;

// What a batch take-over found on one visited page. Nothing of it is stored until the user saves
// the page's row.
enum class BatchOutcome {
    NewComments,    // a known route, with comments newer than the stored ones
    NothingNew,     // a known route, no newer comment
    Candidates,     // the summit's stored routes bear another name: the user chooses
    NewRoute,       // the summit has no stored route: a new route
    SummitNotFound, // the page's summit is not in the logbook
    NotARoutePage,  // the page has no route title "<name> [<grade>]"
    NotLoaded,      // HTTP status or network error; `problem` says which
    Failed,         // the logbook or the comparison failed; `problem` says why
};

struct BatchPage
{
    QUrl url;
    BatchOutcome outcome = BatchOutcome::NotLoaded;
    QString summit; // as the logbook names it once found, else as the page does
    QString route;  // as the logbook names it once found, else as the page does
    QString reg;    // the known route's key
    // The page's comment lines, the text a save compares with what is stored at that moment.
    QStringList commentLines;
    int newCount = 0;
    QStringList newLines; // the new entries' lines, in page order
    QString problem;
};

// Takes one page over as the single take-over does (the body texts joined and split into lines,
// the route page read, summit and route found, the comments compared with the stored ones), but
// shows nothing and stores nothing. Failures of the logbook or of the comparison become the
// Failed outcome; nothing is thrown.
BatchPage examinePage(Logbook &logbook, const QUrl &url, const QStringList &bodyTexts,
                      const AreaNameTable &areas = areaNames());

// A page the browser could not load: `problem` is the HTTP status or the error.
BatchPage unloadedPage(const QUrl &url, const QString &problem);

// The outcome as the review lists it.
QString outcomeText(const BatchPage &page);

// Whether the batch may save the page's row: a known route with new comments. Candidates and new
// routes need a decision and go through the single take-over.
inline bool savableInBatch(const BatchPage &page)
{
    return page.outcome == BatchOutcome::NewComments;
}

// A site answers this way when it wants fewer requests (429 Too Many Requests, 503 Service
// Unavailable): the batch stops at once.
inline bool askedToStop(int httpStatus)
{
    return httpStatus == 429 || httpStatus == 503;
}
