#include "import/RoutePage.h"

#include "logbook/Failure.h"

namespace {

const QString EndMarker = QStringLiteral("Neuen Kommentar zu diesem Weg schreiben");

} // namespace

const AreaNameTable &areaNames()
{
    static const AreaNameTable areas{{
        {QStringLiteral("Bielatal"), QStringLiteral("Bielatal")},
        {QStringLiteral("Gebiet der Steine"), QStringLiteral("Steine")},
        {QStringLiteral("Schrammsteine"), QStringLiteral("Schrammsteine")},
        {QStringLiteral("Schmilkaer Gebiet"), QStringLiteral("Schmilka")},
        {QStringLiteral("Rathener Gebiet"), QStringLiteral("Rathen")},
        {QStringLiteral("Wehlener Gebiet"), QStringLiteral("Wehlen")},
        {QStringLiteral("Brandgebiet"), QStringLiteral("Brand")},
        {QStringLiteral("Kleiner Zschand"), QStringLiteral("Kleiner Zschand")},
        {QStringLiteral("Großer Zschand"), QStringLiteral("Großer Zschand")},
        {QStringLiteral("Affensteine"), QStringLiteral("Affensteine")},
        {QStringLiteral("Erzgebirgsgrenzgebiet"), QStringLiteral("Erzgebirgsgrenzgebiet")},
        {QStringLiteral("Wildensteiner Gebiet"), QStringLiteral("Wildensteiner Gebiet")},
        {QStringLiteral("Hinterhermsdorfer Gebiet"), QStringLiteral("Hinterhermsdorf")},
    }};
    return areas;
}

// Only the upper end is checked; callers pass fixed, non-negative indexes.
const QString &pageLine(const QStringList &pageLines, int index)
{
    if (index >= pageLines.size())
        throw Failure(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    return pageLines.at(index);
}

// E.g. "AW [III]" gives the name "Alter Weg" and the grade "III". A line without " [" has no name,
// and a line without a "]" after the first "[" has no grade.
RouteTitle readTitleLine(const QString &line)
{
    RouteTitle title;
    const qsizetype nameEnd = line.indexOf(QLatin1String(" ["));
    title.routeName = nameEnd < 0 ? QString() : line.left(nameEnd);
    if (title.routeName == QLatin1String("AW"))
        title.routeName = QStringLiteral("Alter Weg");

    const qsizetype gradeStart = line.indexOf(u'[');
    // Without any "[" the search for "]" runs over the whole line, so a lone "]" cuts a grade from
    // the line's start.
    const QString afterBracket = gradeStart < 0 ? line : line.mid(gradeStart + 1);
    const qsizetype gradeEnd = afterBracket.indexOf(u']');
    title.grade = gradeEnd < 0 ? QString() : afterBracket.left(gradeEnd);
    return title;
}

QStringList commentLines(const QStringList &pageLines)
{
    QStringList lines;
    // With no line holding the marker, every line from 4 to the end is taken; a page of four lines
    // or fewer gives none.
    for (qsizetype i = 4; i < pageLines.size(); ++i) {
        if (pageLines.at(i).contains(EndMarker))
            break;
        lines.append(pageLines.at(i));
    }
    return lines;
}

RoutePlace readPlaceLine(const QString &line, const AreaNameTable &areas)
{
    // Both parts start as the whole line, which is what a line with no comma, or with more than
    // two, keeps.
    RoutePlace place{line, line};
    const qsizetype commas = line.count(u',');
    const qsizetype lastComma = line.lastIndexOf(u',');
    if (commas == 1) {
        const qsizetype separator = line.indexOf(QLatin1String(", "));
        if (separator >= 0) {
            place.summitName = line.left(separator);
            place.areaName = line.mid(separator + 2);
        } else {
            // A comma without its blank: cut at the comma itself.
            place.summitName = line.left(lastComma);
            place.areaName = line.mid(lastComma + 1);
        }
    } else if (commas == 2) {
        place.summitName = line.left(lastComma);
        place.areaName = line.mid(lastComma + 2);
    }

    // The first entry whose page name equals the area wins; an area not in the table keeps the
    // page's spelling.
    for (const auto &[pageName, localName] : areas) {
        if (!pageName.isEmpty() && place.areaName == pageName) {
            place.areaName = localName;
            break;
        }
    }
    return place;
}

RoutePage readRoutePage(const QStringList &pageLines, const AreaNameTable &areas)
{
    RoutePage page;
    page.title = readTitleLine(pageLine(pageLines, 0));
    page.commentLines = commentLines(pageLines);
    page.place = readPlaceLine(pageLine(pageLines, 2), areas);
    return page;
}
