#include "logbook/SummitRouteMatching.h"

#include "logbook/DataSet.h"

namespace {

// "REG_RG begins with SS" as a range, so that the test keeps case and an index serves it
// (SQLite's LIKE ignores ASCII case).
const QString SummitListStatement = QStringLiteral(
    "SELECT Gipfel, REG_RGGNr FROM gipfel WHERE REG_RG >= 'SS' AND REG_RG < 'ST' ORDER BY rowid");

const QString SummitRoutesStatement =
    QStringLiteral("SELECT REG, Weg FROM wege WHERE REG_RGGNr = ? ORDER BY REG");

const QString RouteByNameStatement =
    QStringLiteral("SELECT REG FROM wege WHERE REG_RGGNr = ? AND Weg = ? ORDER BY REG");

void runQuery(QueryObject &q1, const QString &statement, const QVariantList &values = {})
{
    q1.Close();
    q1.SetStatement(statement, values);
    q1.Open();
}

} // namespace

QString TransliterateUmlauts(const QString &text)
{
    QString result = text;
    result.replace(u'ä', QLatin1String("ae"));
    result.replace(u'ö', QLatin1String("oe"));
    result.replace(u'ü', QLatin1String("ue"));
    result.replace(u'Ä', QLatin1String("Ae"));
    result.replace(u'Ö', QLatin1String("Oe"));
    result.replace(u'Ü', QLatin1String("Ue"));
    result.replace(u'ß', QLatin1String("ss"));
    return result;
}

SummitSearch FindSummit(QueryObject &q1, const QString &summitName)
{
    const QString gipfel = QStringLiteral("Gipfel");
    SummitSearch search;
    search.name = summitName;
    runQuery(q1, SummitListStatement);
    search.found = q1.Locate(gipfel, summitName, Qt::CaseInsensitive);
    if (!search.found) {
        const qsizetype separator = summitName.indexOf(QLatin1String(", "));
        if (separator < 0)
            return search;
        search.swapped = true;
        search.name = summitName.mid(separator + 2) + u' ' + summitName.left(separator);
        search.found = q1.Locate(gipfel, search.name, Qt::CaseInsensitive);
        if (!search.found)
            return search;
    }
    search.summitKey = q1.FieldAsText(QStringLiteral("REG_RGGNr"));
    return search;
}

RouteSearch FindRoute(QueryObject &q1, const QString &summitKey, const QString &routeName)
{
    RouteSearch search;
    runQuery(q1, SummitRoutesStatement, {summitKey});
    if (q1.RecordCount() == 0)
        return search;

    const QString weg = QStringLiteral("Weg");
    const QString reg = QStringLiteral("REG");
    if (!routeName.isEmpty() && q1.Locate(weg, routeName, Qt::CaseInsensitive)) {
        search.outcome = RouteSearch::Outcome::Found;
        search.reg = q1.FieldAsText(reg);
        return search;
    }

    for (q1.First(); !q1.Eof(); q1.Next()) {
        const QString storedName = q1.FieldAsText(weg);
        if (!routeName.isEmpty() && TransliterateUmlauts(storedName) == routeName) {
            search.outcome = RouteSearch::Outcome::Transliterated;
            search.reg = q1.FieldAsText(reg);
            search.storedName = storedName;
            return search;
        }
        search.candidates.append(storedName);
    }
    search.outcome = RouteSearch::Outcome::NoMatch;
    return search;
}

std::optional<QString> FindRouteREG(QueryObject &q1, const QString &summitKey,
                                    const QString &routeName)
{
    runQuery(q1, RouteByNameStatement, {summitKey, routeName});
    if (q1.RecordCount() != 1)
        return std::nullopt;
    q1.First();
    return q1.FieldAsText(QStringLiteral("REG"));
}
