#include "import/BatchPage.h"

#include "import/CommentComparison.h"
#include "import/ImportLog.h"
#include "import/MemoText.h"
#include "import/PageText.h"
#include "import/SummitRouteMatching.h"
#include "logbook/Logbook.h"

namespace {

void compareWithStored(Logbook &logbook, BatchPage &page)
{
    const std::optional<QString> stored = logbook.storedComments(page.reg);
    if (!stored) {
        page.outcome = BatchOutcome::Failed;
        page.problem = QStringLiteral("Der Weg %1 ist nicht mehr im Steigheft").arg(page.reg);
        return;
    }
    const Comparison comparison = compareComments(page.commentLines, MemoText::lines(*stored));
    page.newCount = comparison.newCount;
    page.newLines = comparison.newLines;
    page.outcome = comparison.newCount > 0 ? BatchOutcome::NewComments : BatchOutcome::NothingNew;
}

void findAndCompare(Logbook &logbook, const RoutePage &routePage, BatchPage &page)
{
    const SummitSearch summit = FindSummit(logbook, routePage.place.summitName);
    if (!summit.found) {
        page.outcome = BatchOutcome::SummitNotFound;
        return;
    }
    page.summit = summit.name;

    const RouteSearch route = FindRoute(logbook, summit.summitKey, routePage.title.routeName);
    switch (route.outcome) {
    case RouteSearch::Outcome::NoRoutes:
        page.outcome = BatchOutcome::NewRoute;
        return;
    case RouteSearch::Outcome::NoMatch:
        page.outcome = BatchOutcome::Candidates;
        return;
    case RouteSearch::Outcome::Transliterated:
        page.route = route.storedName;
        break;
    case RouteSearch::Outcome::Found:
        break;
    }
    page.reg = route.reg;
    compareWithStored(logbook, page);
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
    page.summit = routePage.place.summitName;
    page.route = routePage.title.routeName;
    page.commentLines = routePage.commentLines;

    try {
        findAndCompare(logbook, routePage, page);
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: page" << url << "failed:" << failure.message();
        page.outcome = BatchOutcome::Failed;
        page.problem = failure.message();
        page.newCount = 0;
        page.newLines.clear();
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "batch: page" << url << "failed:" << error.what();
        page.outcome = BatchOutcome::Failed;
        page.problem = QString::fromLocal8Bit(error.what());
        page.newCount = 0;
        page.newLines.clear();
    }
    return page;
}

BatchPage unloadedPage(const QUrl &url, const QString &problem)
{
    BatchPage page;
    page.url = url;
    page.outcome = BatchOutcome::NotLoaded;
    page.problem = problem;
    return page;
}

QString outcomeText(const BatchPage &page)
{
    switch (page.outcome) {
    case BatchOutcome::NewComments:
        return QStringLiteral("%1 neue Einträge").arg(page.newCount);
    case BatchOutcome::NothingNew:
        return QStringLiteral("bekannt, nichts Neues");
    case BatchOutcome::Candidates:
        return QStringLiteral("mehrere Kandidaten: selbst zuordnen");
    case BatchOutcome::NewRoute:
        return QStringLiteral("Weg nicht im Steigheft (neuer Weg)");
    case BatchOutcome::SummitNotFound:
        return QStringLiteral("Gipfel nicht im Steigheft");
    case BatchOutcome::NotARoutePage:
        return QStringLiteral("keine Wegseite");
    case BatchOutcome::NotLoaded:
        return QStringLiteral("nicht geladen: ") + page.problem;
    case BatchOutcome::Failed:
        return QStringLiteral("Fehler: ") + page.problem;
    }
    return QString();
}
