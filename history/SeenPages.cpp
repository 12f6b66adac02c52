/*
 * Turns what a batch run saw on a page into remembered route pages, and orders those pages for the
 * next run. fromVisit builds the records for one BatchPage. Each record carries the logbook, a
 * normalized address key, the visit time and the run number. visitingOrder keeps only the Ok pages
 * a run may visit and sorts them so that pages of the latest run come last. Run numbers live only
 * in the pages themselves: nextRun derives the next one from the largest stored.
 */
#include "history/SeenPages.h"

#include "import/CommentComparison.h"
#include "logbook/Failure.h"

#include <algorithm>

namespace SeenPages {

QString addressKey(const QString &address)
{
    // FullyEncoded writes non-ASCII characters as escapes, so an address with an umlaut and one
    // with its escape give the same key; only the fragment is removed.
    return QUrl(address).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

bool isWebPage(const QString &address)
{
    const QUrl url(address);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// An empty list, or one whose pages all have run 0, gives 1.
qint64 nextRun(const QList<SeenPage> &pages)
{
    qint64 last = 0;
    for (const SeenPage &page : pages)
        last = std::max(last, page.run);
    return last + 1;
}

QList<SeenPage> visitingOrder(QList<SeenPage> pages)
{
    // lastRun is 0 when no page was visited in a run; then no page counts as last and only visit
    // time orders them.
    const qint64 lastRun = nextRun(pages) - 1;
    // The filter runs after lastRun is taken, so a Gone or Moved page of the latest run still
    // decides which run is last.
    pages.removeIf([](const SeenPage &page) { return page.state != SeenPage::State::Ok || !isWebPage(page.address); });
    // Example: with lastRun 3, a page of run 2 sorts before one of run 3 whatever their times.
    // Ties fall to the older visit, then to the address, and the stable sort keeps input order for
    // full ties.
    std::stable_sort(pages.begin(), pages.end(), [lastRun](const SeenPage &left, const SeenPage &right) {
        const bool leftLast = lastRun > 0 && left.run == lastRun;
        const bool rightLast = lastRun > 0 && right.run == lastRun;
        if (leftLast != rightLast)
            return rightLast;
        if (left.visitedAt != right.visitedAt)
            return left.visitedAt < right.visitedAt;
        return left.address < right.address;
    });
    return pages;
}

namespace {

// Only outcomes that tie the page to a route key, or show it gone, give a record; a matched
// outcome without a reg gives none.
std::optional<SeenPage> fromPageRead(const BatchPage &page, const QString &logbook, const QDateTime &when, qint64 run)
{
    SeenPage seen;
    seen.logbook = logbook;
    seen.address = addressKey(page.url.toString(QUrl::FullyEncoded));
    seen.visitedAt = when;
    seen.run = run;
    switch (page.outcome) {
    case BatchOutcome::NewComments:
    case BatchOutcome::NothingNew:
        if (page.reg.isEmpty())
            return std::nullopt;
        seen.reg = page.reg;
        // An unreadable stamp gives an empty stamp instead of dropping the record.
        seen.newestStamp = newestStampOf(page.commentLines);
        return seen;
    case BatchOutcome::NotLoaded:
        // Only 404 and 410 make a page Gone; any other load failure gives no record.
        if (page.httpStatus != 404 && page.httpStatus != 410)
            return std::nullopt;
        seen.state = SeenPage::State::Gone;
        return seen;
    case BatchOutcome::Candidates:
    case BatchOutcome::NewRoute:
    case BatchOutcome::SummitNotFound:
    case BatchOutcome::NotARoutePage:
    case BatchOutcome::Failed:
        break;
    }
    return std::nullopt;
}

} // namespace

QList<SeenPage> fromVisit(const BatchPage &page, const QString &logbook, const QDateTime &when, qint64 run)
{
    QList<SeenPage> told;
    // movedFrom is set when the page was reached from that address; otherwise a set movedTo means
    // the page's own address led elsewhere; otherwise nothing moved.
    const QUrl movedAway = !page.movedFrom.isEmpty() ? page.movedFrom : !page.movedTo.isEmpty() ? page.url : QUrl();
    if (!movedAway.isEmpty()) {
        SeenPage moved;
        moved.logbook = logbook;
        moved.address = addressKey(movedAway.toString(QUrl::FullyEncoded));
        moved.visitedAt = when;
        moved.run = run;
        moved.state = SeenPage::State::Moved;
        told.append(moved);
    }
    // With movedTo set the page itself was not read, so only the Moved record is returned.
    if (page.movedTo.isEmpty()) {
        if (const std::optional<SeenPage> read = fromPageRead(page, logbook, when, run))
            told.append(*read);
    }
    return told;
}

QString newestStampOf(const QStringList &commentLines)
{
    try {
        return newestStamp(commentLines);
    } catch (const Failure &) {
        return QString();
    }
}

} // namespace SeenPages
