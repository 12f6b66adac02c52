// The narrowing and line splitting of a page's text, the reading of a route page and the summit and route matching on any page text.
// The matching runs on a small logbook held in memory, so no file is needed.

#include "import/PageText.h"
#include "import/RoutePage.h"
#include "import/SummitRouteMatching.h"
#include "import/Windows1252.h"
#include "logbook/Logbook.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Three summits, one with a two-part name, and routes whose names have umlauts, case and doubles.
class MemoryLogbook : public Logbook
{
public:
    QString location() const override { return QStringLiteral("Speicher"); }

    std::optional<QString> findSummit(const QString &name) override
    {
        for (const auto &[summitName, key] : m_summits) {
            if (summitName.toCaseFolded() == name.toCaseFolded())
                return key;
        }
        return std::nullopt;
    }

    QList<RouteRow> routesOfSummit(const QString &summitKey) override
    {
        QList<RouteRow> routes;
        for (const RouteRow &route : m_routes) {
            if (route.reg.startsWith(summitKey) && route.reg.size() == summitKey.size() + 3)
                routes.append(route);
        }
        return routes;
    }

    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override
    {
        QStringList keys;
        for (const RouteRow &route : routesOfSummit(summitKey)) {
            if (route.name == name)
                keys.append(route.reg);
        }
        return keys;
    }

    std::optional<QString> storedComments(const QString &) override { return std::nullopt; }
    bool appendComments(const QString &, const std::function<QString(const QString &)> &) override { return false; }

    std::optional<QString> greatestRouteKey(const QString &summitKey) override
    {
        const QList<RouteRow> routes = routesOfSummit(summitKey);
        if (routes.isEmpty())
            return std::nullopt;
        return routes.last().reg;
    }

    void storeNewRoute(const NewRouteRecord &) override { throw EngineError(QStringLiteral("nur lesen")); }
    QStringList grades() override { return {}; }
    ConditionalChange replaceComments(const QString &, const std::function<std::optional<QString>(const QString &)> &) override
    {
        return ConditionalChange::RouteGone;
    }
    ConditionalChange deleteRoute(const QString &, const std::function<bool(const NewRouteRecord &)> &) override
    {
        return ConditionalChange::RouteGone;
    }

private:
    const QList<std::pair<QString, QString>> m_summits{
        {QStringLiteral("Mönch"), QStringLiteral("SSBI001")},
        {QStringLiteral("Falkenturm"), QStringLiteral("SSRA001")},
        {QStringLiteral("Kleiner Wehlturm Großer Wehlturm"), QStringLiteral("SSWE007")},
    };
    // In key order, as the logbook answers.
    const QList<RouteRow> m_routes{
        {QStringLiteral("SSBI001001"), QStringLiteral("Talweg")},
        {QStringLiteral("SSBI001002"), QStringLiteral("Überhang der Träume")},
        {QStringLiteral("SSBI001003"), QStringLiteral("Alter Weg")},
        {QStringLiteral("SSBI001004"), QStringLiteral("alter Weg")},
        {QStringLiteral("SSRA001001"), QStringLiteral("Südwand")},
        {QStringLiteral("SSWE007001"), QStringLiteral("Westkante")},
        {QStringLiteral("SSWE007002"), QStringLiteral("Westkante")},
    };
};

// The input: element texts separated by byte 0x1E, each in UTF-8 (invalid sequences decode to
// U+FFFD), as the browser hands them over.
QStringList elementTexts(const uint8_t *data, size_t size)
{
    QStringList texts;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &part : bytes.split('\x1e'))
        texts.append(QString::fromUtf8(part));
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList texts = elementTexts(data, size);
    const QString joined = PageText::joinElementTexts(texts);
    const QStringList pageLines = PageText::fromElementTexts(texts);

    // Every line is free of line breaks and NUL and within Windows-1252, and the lines never hold
    // more than the text.
    qsizetype characters = 0;
    for (const QString &line : pageLines) {
        if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)))
            std::abort();
        for (const QChar character : line)
            if (!Windows1252::holds(character.unicode()))
                std::abort();
        characters += line.size();
    }
    if (characters > joined.size())
        std::abort();

    RoutePage page;
    try {
        page = readRoutePage(pageLines);
    } catch (const Failure &) {
        // A page of fewer than three lines: the take-over reports it.
        if (pageLines.size() >= 3)
            std::abort();
        return 0;
    }
    // The comment lines are the page's lines from line 4 on, unchanged.
    const QStringList &comments = page.commentLines;
    if (comments.size() > std::max<qsizetype>(0, pageLines.size() - 4))
        std::abort();
    for (qsizetype i = 0; i < comments.size(); ++i)
        if (comments.at(i) != pageLines.at(i + 4))
            std::abort();

    // The matching answers every name: a summit key of the logbook, and a stored route of it.
    MemoryLogbook logbook;
    const SummitSearch summit = FindSummit(logbook, page.place.summitName);
    if (!summit.found)
        return 0;
    if (!summit.summitKey.startsWith(u"SS"))
        std::abort();
    const RouteSearch route = FindRoute(logbook, summit.summitKey, page.title.routeName);
    if ((route.outcome == RouteSearch::Outcome::Found || route.outcome == RouteSearch::Outcome::Transliterated)
        && !route.reg.startsWith(summit.summitKey))
        std::abort();
    if (const std::optional<QString> key = FindRouteREG(logbook, summit.summitKey, page.title.routeName)) {
        if (logbook.routeKeysNamed(summit.summitKey, page.title.routeName) != QStringList{*key})
            std::abort();
    }
    return 0;
}
