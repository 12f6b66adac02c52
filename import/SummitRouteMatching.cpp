/*
 * Matches a page's summit and route names to stored keys. FindSummit tries the name as given and
 * then in swapped form. FindRoute tries a case-insensitive match over all routes, then a second
 * pass with the umlauts spelled out, gathering names for the user's choice. The other functions
 * read a stored name or key back once a route is chosen or written.
 */
#include "import/SummitRouteMatching.h"

#include "import/ImportLog.h"
#include "logbook/Logbook.h"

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

SummitSearch FindSummit(Logbook &logbook, const QString &summitName)
{
    SummitSearch search;
    search.name = summitName;
    std::optional<QString> key = logbook.findSummit(summitName);
    if (!key) {
        // Only the first ", " splits: "Turm, Kleiner" is tried again as "Kleiner Turm". A name
        // without one is reported as not found.
        const qsizetype separator = summitName.indexOf(QLatin1String(", "));
        if (separator < 0)
            return search;
        search.swapped = true;
        search.name = summitName.mid(separator + 2) + u' ' + summitName.left(separator);
        key = logbook.findSummit(search.name);
        if (!key)
            return search;
    }
    search.found = true;
    search.summitKey = *key;
    return search;
}

RouteSearch FindRoute(Logbook &logbook, const QString &summitKey, const QString &routeName)
{
    RouteSearch search;
    const QList<RouteRow> routes = logbook.routesOfSummit(summitKey);
    if (routes.isEmpty())
        return search;

    if (!routeName.isEmpty()) {
        for (const RouteRow &route : routes) {
            if (route.name.compare(routeName, Qt::CaseInsensitive) == 0) {
                search.outcome = RouteSearch::Outcome::Found;
                search.reg = route.reg;
                return search;
            }
        }
    }

    // The second pass spells out the stored name's umlauts and then compares exactly, with case.
    // Each stored name that fails is kept as a candidate, so a match leaves only the names walked
    // before it.
    for (const RouteRow &route : routes) {
        if (!routeName.isEmpty() && TransliterateUmlauts(route.name) == routeName) {
            search.outcome = RouteSearch::Outcome::Transliterated;
            search.reg = route.reg;
            search.storedName = route.name;
            return search;
        }
        search.candidates.append(route.name);
    }
    search.outcome = RouteSearch::Outcome::NoMatch;
    return search;
}

std::optional<QString> StoredRouteName(Logbook &logbook, const QString &summitKey, const QString &reg)
{
    for (const RouteRow &route : logbook.routesOfSummit(summitKey))
        if (route.reg == reg)
            return route.name;
    return std::nullopt;
}

QString NameOfRouteWritten(Logbook &logbook, const QString &summitKey, const QString &reg, const QString &shown)
{
    // Failure and std::exception are only logged; any other exception still passes out.
    try {
        if (const std::optional<QString> stored = StoredRouteName(logbook, summitKey, reg))
            return *stored;
        qCWarning(lcImport) << "route" << reg << "written but not found under its summit" << summitKey;
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "name of route" << reg << "not read:" << failure.message();
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "name of route" << reg << "not read:" << error.what();
    }
    return shown;
}

std::optional<QString> FindRouteREG(Logbook &logbook, const QString &summitKey, const QString &routeName)
{
    const QStringList keys = logbook.routeKeysNamed(summitKey, routeName);
    // Two routes of the same name give none, just like no route, so the caller never picks one of
    // them by chance.
    if (keys.size() != 1)
        return std::nullopt;
    return keys.first();
}
