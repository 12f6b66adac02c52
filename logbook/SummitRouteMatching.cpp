#include "logbook/SummitRouteMatching.h"

#include "logbook/DataSet.h"

#include <algorithm>
#include <bitset>

namespace {

// "REG_RG begins with SS" as a range, so that the test keeps case (SQLite's LIKE ignores ASCII
// case). Most summits pass it, so the unary + keeps SQLite from the REG_RG index: one pass over
// the small table is cheaper than a lookup per summit. The LIKE only narrows the summits to those
// that may equal the name (a null name reads as empty); the comparison without regard to case is
// made here, on every case pair.
const QString SummitListStatement = QStringLiteral(
    "SELECT Gipfel, REG_RGGNr FROM gipfel WHERE +REG_RG >= 'SS' AND +REG_RG < 'ST'"
    " AND (Gipfel LIKE ? OR Gipfel IS NULL) ORDER BY rowid");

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

// The ASCII letters that some other character folds to (the Kelvin sign to "k", the long s to
// "s"): LIKE would not see those pairs.
const std::bitset<128> &asciiFoldTargets()
{
    static const std::bitset<128> targets = [] {
        std::bitset<128> folded;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            const char32_t target = QChar::toCaseFolded(c);
            if (target < 0x80)
                folded.set(target);
        }
        return folded;
    }();
    return targets;
}

// A LIKE pattern that every name equal to this one without regard to case matches: ASCII
// characters stand for themselves (LIKE ignores their case); every other character, and LIKE's own
// "%" and "_", is "_", any one character. SQLite refuses patterns over 50,000 bytes, so a very
// long name is narrowed by its beginning only.
QString likePattern(const QString &name)
{
    constexpr qsizetype LongestPattern = 1000;
    const QList<uint> characters = name.toUcs4();
    QString pattern;
    pattern.reserve(std::min(characters.size(), LongestPattern) + 1);
    for (const char32_t c : characters.mid(0, LongestPattern)) {
        const bool literal = c < 0x80 && c != u'%' && c != u'_' && !asciiFoldTargets().test(QChar::toCaseFolded(c));
        pattern += literal ? QChar(char16_t(c)) : QChar(u'_');
    }
    if (characters.size() > LongestPattern)
        pattern += u'%';
    return pattern;
}

// The first summit of Saxon Switzerland, in the list's order, whose name equals this one without
// regard to case.
bool locateSummit(QueryObject &q1, const QString &name)
{
    runQuery(q1, SummitListStatement, {likePattern(name)});
    return q1.Locate(QStringLiteral("Gipfel"), name, Qt::CaseInsensitive);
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
    SummitSearch search;
    search.name = summitName;
    search.found = locateSummit(q1, summitName);
    if (!search.found) {
        const qsizetype separator = summitName.indexOf(QLatin1String(", "));
        if (separator < 0)
            return search;
        search.swapped = true;
        search.name = summitName.mid(separator + 2) + u' ' + summitName.left(separator);
        search.found = locateSummit(q1, search.name);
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
