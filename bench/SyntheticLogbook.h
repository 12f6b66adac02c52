#pragma once

#include <QString>
#include <QStringList>

// A logbook at real scale for the benchmarks: 1,200 summits of Saxon Switzerland (REG_RG "SS...")
// and 300 others, routes spread unevenly over them, names with umlauts and two-part summits, and
// stored comments in Tipp (0 to 300 per route, about 30 on average).
//
// A few summits and routes are fixed, with the same rows in every logbook whatever its size, so
// that a benchmark on them measures the same work in a small and a large logbook.
namespace SyntheticLogbook {

// The fixed cases.
struct Cases
{
    // A summit deep in the summit list, found under the page's name at once; its route "bench
    // route" has a Tipp of exactly StoredComments comments.
    QString foundSummitPage;  // line 2 of the page
    QString foundSummitKey;
    QString benchRouteName;
    QString benchRouteKey;

    // A two-part summit that the page writes "B, A" and the logbook stores as "A B".
    QString swappedSummitPage;
    QString swappedRouteName;

    // A route that the page writes without umlauts; the walk finds it last of its summit's routes.
    QString walkSummitPage;
    QString walkRouteName;

    // A two-part summit that the logbook holds under neither form.
    QString missingSummitPage;

    // A summit with many routes, for the key allocation.
    QString allocationSummitKey;

    // Routes that all hold the same Tipp of StoredComments comments, one per known-route save.
    QStringList saveRouteKeys;
};

constexpr int StoredComments = 30;

const Cases &cases();

// Writes a new logbook with routeCount routes in all (at least the fixed ones) in one transaction.
// Throws EngineError when the file cannot be made.
void write(const QString &path, int routeCount);

// The body text of the bench route's page with this many comments: the older half of them
// already stored (their stamps at most the newest stored one), the newer half new.
QString benchRoutePage(int comments);

// The comment lines of that page, as the take-over reads them.
QStringList benchRouteCommentLines(int comments);

// A page in the site's layout with the given title, place line and no comments.
QString pageWithoutComments(const QString &title, const QString &place);

} // namespace SyntheticLogbook
