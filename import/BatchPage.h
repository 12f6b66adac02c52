#pragma once

#include "import/RoutePage.h"
#include "logbook/Logbook.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// What a batch take-over found on one visited page. Nothing of it is stored until the user saves
// the page's row.
enum class BatchOutcome {
    NewComments,    // a known route, with comments newer than the stored ones
    NothingNew,     // a known route, no newer comment
    Candidates,     // the summit's stored routes bear another name: the user chooses one
    NewRoute,       // the summit has no stored route, or the user chose "Neuer Weg": a new route
    SummitNotFound, // the page's summit is not in the logbook
    NotARoutePage,  // the page has no route title "<name> [<grade>]"
    NotLoaded,      // HTTP status or network error; `problem` says which
    Failed,         // the logbook or the comparison failed; `problem` says what, `detail` why
};

struct BatchPage
{
    QUrl url;
    BatchOutcome outcome = BatchOutcome::NotLoaded;
    QString summit; // as the page names it, or its swapped form once a second try was made
    QString route;  // as the logbook names it once found, else as the page does
    QString reg;    // the known route's key (of a candidates page: the chosen route's)
    QString summitKey;
    // A candidates page: the summit's stored routes in the order the single take-over lists them.
    // They stay when the user chooses one of them or "Neuer Weg", so that the choice can change.
    QList<RouteRow> candidates;
    // A candidates page: the name of the route chosen, empty until the user chooses one.
    QString chosenRoute;
    // The page's comment lines, the text a save compares with what is stored at that moment.
    QStringList commentLines;
    // The entries a save would store: the new ones of a known route; every entry of a new route
    // (newRouteComments).
    int newCount = 0;
    QStringList newLines; // a known route's new entries' lines, in page order
    QString problem;
    QString detail; // the failure's own text, where `problem` says it in the program's words
    int httpStatus = 0; // a page not loaded: the site's HTTP status, 0 when it gave none
    // The site redirected the visit to another page of its own, which was read: the address
    // asked for (`url` is the page read). Empty when the page answered at its address.
    QUrl movedFrom;
    // The site redirected the visit to another site, which is not visited: the address it named.
    QUrl movedTo;
};

// Takes one page over as the single take-over does (the body texts joined and split into lines,
// the route page read, summit and route found, the comments compared with the stored ones), but
// shows nothing and stores nothing. Failures of the logbook or of the comparison become the
// Failed outcome; nothing is thrown.
BatchPage examinePage(Logbook &logbook, const QUrl &url, const QStringList &bodyTexts,
                      const AreaNameTable &areas = areaNames());

// The user chose the page's candidate `index` (of page.candidates): the page becomes that known
// route and its comments are compared with the route's stored ones, as after examinePage. Nothing
// is thrown; a failure gives the Failed outcome, and the page keeps its candidates to choose again.
void chooseCandidate(Logbook &logbook, BatchPage &page, int index);

// The user chose "Neuer Weg" for a candidates page: the page becomes a new route at its summit,
// as a page whose summit has no routes, and a save stores it under the next free key. Choosing a
// candidate afterwards (chooseCandidate) compares it with that route again.
void chooseNewRoute(BatchPage &page);

// Whether the page is a new route because the user chose "Neuer Weg" among the summit's routes.
inline bool newRouteChosen(const BatchPage &page)
{
    return page.outcome == BatchOutcome::NewRoute && !page.candidates.isEmpty();
}

// What the page's new route is stored with: the page's comment lines, each followed by CR LF, as
// the single save stores them, and the number of entries in that text. The review shows both and
// the save stores this text, so what the row promises is what lands in the logbook.
struct NewRouteComments
{
    QString text;
    int entryCount = 0;
};
NewRouteComments newRouteComments(const BatchPage &page);

// A page the browser could not load: `problem` is the HTTP status or the error.
BatchPage unloadedPage(const QUrl &url, const QString &problem, int httpStatus = 0);

// A page whose site sent the visit on to `target` on another site, which was not visited.
BatchPage redirectedOffSite(const QUrl &url, const QUrl &target);

// The outcome as the review lists it.
QString outcomeText(const BatchPage &page);

// Whether the batch may save the page's row: a known route (or a chosen candidate) with new
// comments, or a new route at a summit of the logbook.
inline bool savableInBatch(const BatchPage &page)
{
    return page.outcome == BatchOutcome::NewComments || page.outcome == BatchOutcome::NewRoute;
}

// A site answers this way when it wants fewer requests (429 Too Many Requests, 503 Service
// Unavailable): the batch stops at once.
inline bool askedToStop(int httpStatus)
{
    return httpStatus == 429 || httpStatus == 503;
}
