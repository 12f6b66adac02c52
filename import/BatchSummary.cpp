/*
 * Words a batch run for the user: the review's heading and row labels, and the summary after
 * saving. routeLabel names a row by summit, route and key, or by its address for the pages
 * showsAddress selects; saveSummary sorts the saved rows into groups by their save outcome and
 * words each with routeLabel and saveText. countText picks the singular or plural text for each
 * count.
 */
#include "import/BatchSummary.h"

#include "import/CountText.h"

#include <QStringList>

namespace {

QString routes(qsizetype count)
{
    return countText(count, QStringLiteral("%n Weg"), QStringLiteral("%n Wege"));
}

} // namespace

bool showsAddress(const BatchPage &page)
{
    return page.outcome == BatchOutcome::NotARoutePage || page.outcome == BatchOutcome::NotLoaded;
}

// A non-empty movedFrom means the page read is not the one asked for; the text names `url`, the
// address actually read.
QString movedText(const BatchPage &page)
{
    return page.movedFrom.isEmpty() ? QString() : QStringLiteral("umgezogen nach ") + page.url.toDisplayString();
}

// The name of a chosen candidate wins over the page's route name; the key is added only when one
// is given.
QString routeLabel(const BatchPage &page, const QString &reg)
{
    if (showsAddress(page))
        return page.url.toDisplayString();
    QString label = page.summit + QStringLiteral(", ") + (page.chosenRoute.isEmpty() ? page.route : page.chosenRoute);
    if (!reg.isEmpty())
        label += QStringLiteral(" (%1)").arg(reg);
    return label;
}

QString reviewHeading(int visited, int linkCount, int saved, int ticked)
{
    // Visiting fewer pages than links means the run ended early, so the pages not visited are
    // counted too. Example: 7 of 10 visited gives "7 von 10 Seiten besucht," followed by the count
    // of 3 pages not visited.
    QString text = visited < linkCount
                       ? QStringLiteral("%1 von %2 Seiten besucht, ").arg(visited).arg(linkCount)
                             + countText(linkCount - visited, QStringLiteral("%n Seite nicht besucht."),
                                         QStringLiteral("%n Seiten nicht besucht."))
                       : countText(visited, QStringLiteral("%n Seite besucht."), QStringLiteral("%n Seiten besucht."));
    // The saved count is left out while nothing has been saved.
    if (saved > 0)
        text += u' ' + countText(saved, QStringLiteral("%n Weg gespeichert."), QStringLiteral("%n Wege gespeichert."));
    text += u' '
          + (ticked == 0 ? QStringLiteral("Kein Weg ist zum Speichern angehakt.")
                         : countText(ticked, QStringLiteral("%n Weg ist zum Speichern angehakt."),
                                     QStringLiteral("%n Wege sind zum Speichern angehakt.")));
    return text + QStringLiteral(" Bei mehreren Kandidaten den Weg oder „Neuer Weg“ in der Zeile wählen; Doppelklick "
                                 "oder Eingabetaste öffnet die Seite im unteren Browser.");
}

QString saveSummary(const QList<std::pair<BatchPage, BatchSave>> &rows)
{
    QStringList saved;
    QStringList nothingNew;
    QStringList skipped;
    QStringList failed;
    for (const auto &[page, save] : rows) {
        // A new route's key is in its outcome.
        const QString reg = save.outcome == BatchSave::Outcome::NewRouteSaved ? QString()
                          : save.reg.isEmpty()                               ? page.reg
                                                                             : save.reg;
        const QString label = routeLabel(page, reg) + QStringLiteral(": ");
        switch (save.outcome) {
        case BatchSave::Outcome::Saved:
        case BatchSave::Outcome::SavedNewer:
        case BatchSave::Outcome::NewRouteSaved:
            saved << label + saveText(save);
            break;
        case BatchSave::Outcome::NothingNew:
            nothingNew << label + saveText(save);
            break;
        case BatchSave::Outcome::Skipped:
            skipped << label + QStringLiteral("Grad-Dialog abgebrochen");
            break;
        case BatchSave::Outcome::Failed:
            // The failure's own text follows the problem in parentheses when there is one.
            failed << label + save.problem + (save.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(save.detail));
            break;
        }
    }
    // The "Gespeichert" line is always there, even with no route saved; the other groups appear
    // only when they have rows.
    QStringList lines{QStringLiteral("Gespeichert: ") + routes(saved.size())};
    lines << saved;
    if (!nothingNew.isEmpty())
        lines << QStringLiteral("Nichts Neues: ") + routes(nothingNew.size()) << nothingNew;
    if (!skipped.isEmpty())
        lines << QStringLiteral("Übersprungen: ") + routes(skipped.size()) << skipped;
    if (!failed.isEmpty())
        lines << QStringLiteral("Fehlgeschlagen: ") + routes(failed.size()) << failed;
    return lines.join(u'\r');
}
