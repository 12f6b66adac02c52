/*
 * Turns one fetched page of a batch take-over into a BatchPage verdict. examinePage reads the page
 * text and rejects pages that are not route pages. findAndCompare then looks up the summit and the
 * route, and compareWithStored counts new comment entries against the stored comments.
 * chooseCandidate and chooseNewRoute settle a Candidates page later. guarded wraps all logbook
 * work so that an exception becomes a Failed outcome with its counts cleared. unloadedPage and
 * redirectedOffSite build pages that were never read, and outcomeText gives each outcome's German
 * line.
 */
#include "import/BatchPage.h"

#include "import/CommentComparison.h"
#include "import/CountText.h"
#include "import/GermanNameOrder.h"
#include "import/ImportLog.h"
#include "import/MemoText.h"
#include "import/PageText.h"
#include "import/SummitRouteMatching.h"
#include "logbook/Logbook.h"

#include <algorithm>

namespace {

void compareWithStored(Logbook &logbook, BatchPage &page)
{
    // No stored comments means no route has the reg, whether it came from the search or from a
    // chosen candidate.
    const std::optional<QString> stored = logbook.storedComments(page.reg);
    if (!stored) {
        page.outcome = BatchOutcome::Failed;
        page.problem = QStringLiteral("Der Weg %1 ist nicht mehr im Steigheft").arg(page.reg);
        return;
    }
    Comparison comparison;
    try {
        // The stored comments are split with MemoText::lines so they compare line by line with the
        // page's lines.
        comparison = compareComments(page.commentLines, MemoText::lines(*stored));
    } catch (const Failure &failure) {
        // The single take-over says it so; the stamp that failed is the detail.
        page.outcome = BatchOutcome::Failed;
        page.problem = QStringLiteral("Keine Übernahme möglich!");
        page.detail = failure.message();
        return;
    }
    page.newCount = comparison.newCount;
    page.newLines = comparison.newLines;
    page.outcome = comparison.newCount > 0 ? BatchOutcome::NewComments : BatchOutcome::NothingNew;
}

void findAndCompare(Logbook &logbook, const RoutePage &routePage, BatchPage &page)
{
    // page.summit takes the searched name even when no summit is found.
    const SummitSearch summit = FindSummit(logbook, routePage.place.summitName);
    // Named as the single take-over's window names it: the swapped form from the second try on.
    page.summit = summit.name;
    if (!summit.found) {
        page.outcome = BatchOutcome::SummitNotFound;
        return;
    }
    page.summitKey = summit.summitKey;

    const RouteSearch route = FindRoute(logbook, summit.summitKey, routePage.title.routeName);
    switch (route.outcome) {
    // NewRoute counts the entries the comments would have in a new route.
    case RouteSearch::Outcome::NoRoutes:
        page.outcome = BatchOutcome::NewRoute;
        page.newCount = newRouteComments(page).entryCount;
        return;
    case RouteSearch::Outcome::NoMatch:
        page.outcome = BatchOutcome::Candidates;
        page.candidates = logbook.routesOfSummit(summit.summitKey);
        // Candidates are all routes of the summit in German name order; the stable sort keeps the
        // logbook's order for equal names.
        std::stable_sort(page.candidates.begin(), page.candidates.end(),
                         [](const RouteRow &left, const RouteRow &right) { return germanNameLess(left.name, right.name); });
        return;
    case RouteSearch::Outcome::Transliterated:
        // page.route takes the name the logbook stores.
        page.route = route.storedName;
        break;
    case RouteSearch::Outcome::Found:
        break;
    }
    // Only Found and Transliterated reach here with a reg to compare.
    page.reg = route.reg;
    compareWithStored(logbook, page);
}

// Runs a step on the page; a failure of the logbook becomes the Failed outcome.
template<typename Step>
void guarded(BatchPage &page, Step &&step)
{
    // Both handlers clear the count and lines, so a half-filled page shows no new entries. A
    // Failure gives its message; any other exception gives its what() text.
    try {
        step();
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: page" << page.url << "failed:" << failure.message();
        page.outcome = BatchOutcome::Failed;
        page.problem = failure.message();
        page.newCount = 0;
        page.newLines.clear();
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "batch: page" << page.url << "failed:" << error.what();
        page.outcome = BatchOutcome::Failed;
        page.problem = QString::fromLocal8Bit(error.what());
        page.newCount = 0;
        page.newLines.clear();
    }
}

} // namespace

BatchPage examinePage(Logbook &logbook, const QUrl &url, const QStringList &bodyTexts, const AreaNameTable &areas)
{
    BatchPage page;
    page.url = url;
    const QStringList lines = PageText::fromElementTexts(bodyTexts);
    // Any page of the site reads as three lines or more; a route page is the one whose first
    // line is its title with the grade in brackets.
    const RouteTitle title = lines.isEmpty() ? RouteTitle{} : readTitleLine(lines.first());
    if (lines.size() < 3 || title.routeName.isEmpty() || title.grade.isEmpty()) {
        page.outcome = BatchOutcome::NotARoutePage;
        return page;
    }
    const RoutePage routePage = readRoutePage(lines, areas);
    // These are the page's own names; findAndCompare may replace them with the logbook's.
    page.summit = routePage.place.summitName;
    page.route = routePage.title.routeName;
    page.commentLines = routePage.commentLines;

    guarded(page, [&] { findAndCompare(logbook, routePage, page); });
    return page;
}

void chooseCandidate(Logbook &logbook, BatchPage &page, int index)
{
    // An index out of range leaves the page unchanged.
    if (index < 0 || index >= page.candidates.size())
        return;
    const RouteRow &chosen = page.candidates.at(index);
    page.reg = chosen.reg;
    page.chosenRoute = chosen.name;
    // Results of an earlier choice are cleared. compareWithStored or guarded then sets the new
    // outcome.
    page.newCount = 0;
    page.newLines.clear();
    page.problem.clear();
    page.detail.clear();
    guarded(page, [&] { compareWithStored(logbook, page); });
}

void chooseNewRoute(BatchPage &page)
{
    // Only a page with candidates and a found summit, as a NoMatch search leaves it, can switch to
    // a new route.
    if (page.candidates.isEmpty() || page.summitKey.isEmpty())
        return;
    page.outcome = BatchOutcome::NewRoute;
    page.reg.clear();
    page.chosenRoute.clear();
    page.newLines.clear();
    page.problem.clear();
    page.detail.clear();
    page.newCount = newRouteComments(page).entryCount;
}

NewRouteComments newRouteComments(const BatchPage &page)
{
    NewRouteComments comments;
    // The text is the page's lines appended to empty comments, and the count is the number of
    // entries entryTable finds in it.
    comments.text = MemoText::withAppendedLines(QString(), page.commentLines);
    comments.entryCount = int(entryTable(MemoText::lines(comments.text)).size());
    return comments;
}

BatchPage unloadedPage(const QUrl &url, const QString &problem, int httpStatus)
{
    BatchPage page;
    page.url = url;
    page.outcome = BatchOutcome::NotLoaded;
    page.problem = problem;
    // The status is kept so that fromVisit can mark a 404 or 410 page gone.
    page.httpStatus = httpStatus;
    return page;
}

BatchPage redirectedOffSite(const QUrl &url, const QUrl &target)
{
    BatchPage page =
        unloadedPage(url, QStringLiteral("weitergeleitet zu einer anderen Website (%1), nicht besucht").arg(target.host()));
    // A set movedTo makes fromVisit record the address as Moved without reading the page.
    page.movedTo = target;
    return page;
}

QString outcomeText(const BatchPage &page)
{
    switch (page.outcome) {
    case BatchOutcome::NewComments:
        return countText(page.newCount, QStringLiteral("%n neuer Eintrag"), QStringLiteral("%n neue Einträge"));
    case BatchOutcome::NothingNew:
        return QStringLiteral("bekannt, nichts Neues");
    case BatchOutcome::Candidates:
        return QStringLiteral("mehrere Kandidaten: Weg wählen");
    case BatchOutcome::NewRoute:
        return newRouteChosen(page) ? QStringLiteral("„Neuer Weg“ gewählt: noch nicht im Steigheft")
                                    : QStringLiteral("neuer Weg, noch nicht im Steigheft");
    case BatchOutcome::SummitNotFound:
        return QStringLiteral("Gipfel nicht im Steigheft: nicht zu speichern");
    case BatchOutcome::NotARoutePage:
        return QStringLiteral("keine Wegseite");
    case BatchOutcome::NotLoaded:
        return QStringLiteral("nicht geladen: ") + page.problem;
    case BatchOutcome::Failed:
        // With a detail, the problem is already a full sentence; otherwise it is prefixed with
        // "Fehler: ".
        return page.detail.isEmpty() ? QStringLiteral("Fehler: ") + page.problem : page.problem;
    }
    // Reached only for a value outside the enum.
    return QString();
}
