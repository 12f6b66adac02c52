#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Logbook;

// Writes umlauts and the sharp s as two plain letters, with case: ä→ae, ö→oe, ü→ue, Ä→Ae, Ö→Oe,
// Ü→Ue, ß→ss.
QString TransliterateUmlauts(const QString &text);

struct SummitSearch
{
    bool found = false;
    // The name last tried: the page's name, or its swapped form after a second try.
    QString name;
    bool swapped = false;
    QString summitKey;
};

// Looks the summit up among the summits whose REG_RG begins with "SS", by name without regard to
// case; a two-part name "A, B" that is not found is tried again as "B A".
SummitSearch FindSummit(Logbook &logbook, const QString &summitName);

struct RouteSearch
{
    enum class Outcome {
        NoRoutes,       // the summit has no stored routes
        Found,          // by name without regard to case
        Transliterated, // a stored name with its umlauts spelled out equals the page's name
        NoMatch,        // candidates holds every stored name of the summit
    };
    Outcome outcome = Outcome::NoRoutes;
    QString reg;
    QString storedName;
    // The stored names walked before the match, or all of them when nothing matched.
    QStringList candidates;
};

// Looks the route up among the summit's stored routes (in key order). An empty route name matches
// no stored route: it leaves the choice to the user.
RouteSearch FindRoute(Logbook &logbook, const QString &summitKey, const QString &routeName);

// The stored name (Weg) of the summit's route whose key equals `reg` exactly; none when the summit
// has no such route.
std::optional<QString> StoredRouteName(Logbook &logbook, const QString &summitKey, const QString &reg);

// The name a save names the route it wrote to by: the stored name of the route under `reg`, read
// now. `shown` (the name the take-over showed) when the logbook cannot tell it; nothing is thrown,
// as the save has happened already.
QString NameOfRouteWritten(Logbook &logbook, const QString &summitKey, const QString &reg, const QString &shown);

// The key of the one stored route of the summit that bears exactly this name; none when no route
// or several do.
std::optional<QString> FindRouteREG(Logbook &logbook, const QString &summitKey, const QString &routeName);
