/*
 * Writes route rows into the wege table. It can append to a route's Tipp comments or insert a new
 * route. Each runs as one edit or insert inside postOrDrop, which either posts the change or
 * cancels it before passing the failure on, so no pending row is left behind.
 */
#include "logbook/RouteStore.h"

#include "logbook/DataSet.h"

namespace {

// Posts the pending change, or drops it when anything fails, so that no half-made row waits for a
// later locate to post it.
template<typename Fill>
void postOrDrop(TableObject &wege, Fill &&fill)
{
    try {
        fill();
        wege.Post();
    } catch (...) {
        // Cancel is needed only when the failure came while an edit or insert was pending; in
        // Browse state there is nothing to drop.
        if (wege.state() != TableObject::State::Browse)
            wege.Cancel();
        throw;
    }
}

} // namespace

bool appendToTipp(TableObject &wege, const QString &reg, const QString &text)
{
    const QString tipp = QStringLiteral("Tipp");
    if (!wege.Locate(QStringLiteral("REG"), reg, Qt::CaseSensitive))
        return false;
    postOrDrop(wege, [&] {
        wege.Edit();
        QString stored = wege.FieldAsText(tipp);
        // Example: stored "abc" and text "Weg 2" give "abc\r\nWeg 2"; when either side is empty,
        // or the stored text already ends in CR or LF, no separator is added.
        if (!stored.isEmpty() && !text.isEmpty() && !stored.endsWith(u'\n') && !stored.endsWith(u'\r'))
            stored += QLatin1String("\r\n");
        wege.SetFieldText(tipp, stored + text);
    });
    return true;
}

void insertRoute(TableObject &wege, const NewRoute &route)
{
    postOrDrop(wege, [&] {
        wege.Insert();
        wege.SetFieldText(QStringLiteral("Weg"), route.weg);
        wege.SetFieldText(QStringLiteral("REG"), route.reg);
        wege.SetFieldText(QStringLiteral("REG_RGGNr"), route.summitKey);
        wege.SetFieldText(QStringLiteral("GRD"), route.grade);
        if (route.gradeWithoutSupport)
            wege.SetFieldText(QStringLiteral("GRDoU"), *route.gradeWithoutSupport);
        if (route.redPointGrade)
            wege.SetFieldText(QStringLiteral("GRDRP"), *route.redPointGrade);
        wege.SetFieldText(QStringLiteral("GRDSprung"), route.jumpGrade);
        wege.SetFieldText(QStringLiteral("Tipp"), route.tipp);
    });
}
