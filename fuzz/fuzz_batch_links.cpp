// The batch take-over's outside input: a page's address and its links (which pages are visited),
// and a visited page's text (what the page is). The logbook is one that cannot be read, so every
// route page ends as a failed row, never as a crash.

#include "import/BatchLinks.h"
#include "import/BatchPage.h"
#include "logbook/Logbook.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The input: the page's address, then one link per line; the same bytes are a visited page's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    const QUrl page(lines.takeFirst());

    const QList<QUrl> links = BatchLinks::sameSiteLinks(page, lines);
    QSet<QUrl> seen;
    for (const QUrl &link : links) {
        // Each link once, of the page's own site, without a place on the page, never the page.
        if (seen.contains(link) || link.hasFragment() || link.host() != page.host()
            || link.scheme() != page.scheme())
            std::abort();
        if (link == page.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments))
            std::abort();
        seen.insert(link);
    }

    UnavailableLogbook logbook(QStringLiteral("nicht lesbar"));
    const BatchPage examined = examinePage(logbook, page, {text});
    switch (examined.outcome) {
    case BatchOutcome::NotARoutePage:
        break;
    case BatchOutcome::Failed:
        if (examined.problem != QLatin1String("nicht lesbar"))
            std::abort();
        break;
    default:
        // Nothing is found in a logbook that cannot be read.
        std::abort();
    }
    if (savableInBatch(examined))
        std::abort();
    return 0;
}
