/*
 * Builds a benchmark logbook as a SQLite file, along with page texts that match it. write draws
 * every invented name, count and comment from one Mersenne Twister with a fixed seed and plans all
 * summits and routes in memory. It then creates an empty schema and hands every row to Writer,
 * which inserts them in one transaction. All draws for the fixed rows come before anything that
 * depends on routeCount, so those rows are the same for every size; reordering any draw changes
 * every later row. benchTipp and benchRouteCommentLines use generators of their own, so the stored
 * bench comments and the page comments that overlap them stay aligned whatever write has drawn.
 */
#include "SyntheticLogbook.h"

#include "logbook/Failure.h"
#include "sqlite/LogbookSchema.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace SyntheticLogbook {

namespace {

// One area of the region. Its two-letter code goes into summit keys as "SS" plus the code.
struct Area
{
    const char16_t *code;
    const char16_t *pageName;
};

// The areas of Saxon Switzerland as the site names them; the summit keys carry the code.
const std::array<Area, 13> saxonAreas{{
    {u"BI", u"Bielatal"},
    {u"ST", u"Gebiet der Steine"},
    {u"SR", u"Schrammsteine"},
    {u"SM", u"Schmilkaer Gebiet"},
    {u"RA", u"Rathener Gebiet"},
    {u"WE", u"Wehlener Gebiet"},
    {u"BR", u"Brandgebiet"},
    {u"KZ", u"Kleiner Zschand"},
    {u"GZ", u"Großer Zschand"},
    {u"AF", u"Affensteine"},
    {u"EG", u"Erzgebirgsgrenzgebiet"},
    {u"WG", u"Wildensteiner Gebiet"},
    {u"HH", u"Hinterhermsdorfer Gebiet"},
}};

// Regions outside Saxon Switzerland: never offered by the import.
const std::array<const char16_t *, 6> otherRegions{{u"BOEL", u"BOTI", u"BODO", u"BOKA", u"ZIOY", u"ZIJO"}};

// Of the Saxon summits, 14 are fixed, so 1186 are invented; all 300 other summits are invented.
constexpr int SaxonSummits = 1200;
constexpr int OtherSummits = 300;

// Qualifier, stem and ending combine into 7 × 24 × 12 = 2016 candidate summit names. That is more
// than the 1486 invented summits need, even after reserved names are removed.
const std::array<const char16_t *, 7> qualifiers{
    {u"", u"Großer ", u"Kleiner ", u"Vorderer ", u"Hinterer ", u"Östlicher ", u"Westlicher "}};
const std::array<const char16_t *, 24> stems{
    {u"Falken", u"Raben", u"Bären", u"Löwen", u"Krähen", u"Adler", u"Geier", u"Fuchs",
     u"Wolfs", u"Eulen", u"Mönchs", u"Jungfern", u"Höllen", u"Gänse", u"Lärchen", u"Türmer",
     u"Müller", u"Zwergen", u"Schwanen", u"Hühner", u"Königs", u"Brüder", u"Jäger", u"Förster"}};
const std::array<const char16_t *, 12> endings{{u"turm", u"stein", u"nadel", u"kegel", u"wand", u"zinne",
                                               u"horn", u"kopf", u"spitze", u"säule", u"wächter", u"riff"}};
// Suffixes for two-part summits. They are only ever appended to names that have no qualifier.
const std::array<const char16_t *, 2> summitParts{{u", Nordgipfel", u", Südgipfel"}};

// Together with the six plain names in routeNames, 16 adjectives × 14 nouns give a pool of 230
// route names.
const std::array<const char16_t *, 16> routeAdjectives{
    {u"Alte", u"Direkte", u"Linke", u"Rechte", u"Große", u"Kleine", u"Schöne", u"Böse", u"Späte",
     u"Frühe", u"Kühne", u"Schräge", u"Glatte", u"Rauhe", u"Überhängende", u"Südöstliche"}};
const std::array<const char16_t *, 14> routeNouns{
    {u"Kante", u"Wand", u"Verschneidung", u"Rinne", u"Platte", u"Führe", u"Reibung", u"Traverse",
     u"Schulter", u"Nase", u"Welle", u"Spur", u"Rampe", u"Hangel"}};

// Every generated comment draws one of these names for its header and one or two of the sentences
// below.
const std::array<const char16_t *, 16> climbers{
    {u"Kletterfex", u"Bergmaus", u"Sandsteinfloh", u"Gipfelstürmer", u"Rißkönig", u"Bärbel",
     u"Jürgen", u"Käthe", u"Förster Heinz", u"Seilschaft Müller", u"Ölberg-Uwe", u"Grüne Gämse",
     u"Zwergenkönig", u"Hüttenwirt", u"Schlingenfuß", u"Überhangjäger"}};
const std::array<const char16_t *, 14> sentences{
    {u"Schöner Einstieg, der erste Ring ist gut zu erreichen.",
     u"Nach Regen lange nass, die Reibung ist dann heikel.",
     u"Abseilen über die Nordseite, Öse am Gipfelbuch.",
     u"Der Überhang ist griffiger, als er aussieht.",
     u"Schlinge am zweiten Ring ist mürbe, bitte tauschen.",
     u"Kurz, aber fein; für die Bewertung recht schwer.",
     u"Gute Sicherung im Riß, Knotenschlingen mitnehmen.",
     u"Der Sprung ist weiter, als man denkt.",
     u"Im Frühjahr Brutsperre für Wanderfalken beachten!",
     u"Ausstieg über die Platte ist bröselig.",
     u"Tolle Aussicht übers Elbtal, Gipfelbuch ist voll.",
     u"Unterer Teil moosig, oben fester Sandstein.",
     u"Ring 3 wurde 2009 saniert.",
     u"Für Größere leichter, die Spreizen sind weit."}};

// Fixed cases: the same rows in every logbook.
const QString FoundSummit = QStringLiteral("Lärchenzinne");
// Fixed summit keys end in 901 and up. Invented Saxon keys only reach 092 (1186 summits over 13
// areas) and the other regions' keys 050, so the two never collide.
const QString FoundKey = QStringLiteral("SSSR901");
const QString SwappedSummitStored = QStringLiteral("Kleiner Mönchsturm");
const QString SwappedKey = QStringLiteral("SSRA901");
const QString WalkSummit = QStringLiteral("Höllenhund");
const QString WalkKey = QStringLiteral("SSAF901");
const QString AllocationSummit = QStringLiteral("Brandzinne");
const QString AllocationKey = QStringLiteral("SSBR901");
// The found and walk summits hold 40 routes, the allocation summit 150, and each of the ten save
// summits 100.
constexpr int FixedSummitRoutes = 40;
constexpr int AllocationRoutes = 150;
constexpr int SaveSummits = 10;
constexpr int SaveRoutesPerSummit = 100;

QString saveSummitKey(int index)
{
    // Index 0 to 9 gives "SSWE901" to "SSWE910".
    return QStringLiteral("SSWE%1").arg(901 + index);
}

QString routeKey(const QString &summitKey, int number)
{
    // "SSSR901" and 17 give "SSSR901017".
    return summitKey + QString::number(number).rightJustified(3, u'0');
}

QString stampText(const QDateTime &when)
{
    // The stamp that heads each stored comment: two-digit day and month, four-digit year, and
    // 24-hour time to the minute.
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// One stored comment: its header line and one or two text lines, each followed by CR LF.
QString commentText(std::mt19937 &random, const QDateTime &when)
{
    std::uniform_int_distribution<int> climber(0, int(climbers.size()) - 1);
    std::uniform_int_distribution<int> sentence(0, int(sentences.size()) - 1);
    std::uniform_int_distribution<int> lines(1, 2);
    QString text = stampText(when) + u' ' + QString::fromUtf16(climbers[climber(random)]) + QLatin1String("\r\n");
    for (int i = lines(random); i > 0; --i)
        text += QString::fromUtf16(sentences[sentence(random)]) + QLatin1String("\r\n");
    return text;
}

// A Tipp of this many comments in the order they were taken over, oldest first.
QString tippText(std::mt19937 &random, int comments)
{
    // The first stamp falls on a random day within a span of about twenty years. Each later
    // comment comes 60 minutes to 90 days after the previous one, so stamps strictly rise from
    // oldest to newest.
    std::uniform_int_distribution<int> startDay(0, 20 * 365);
    std::uniform_int_distribution<int> gapMinutes(60, 90 * 24 * 60);
    QDateTime when(QDate(1995, 1, 1).addDays(startDay(random)), QTime(8, 0), Qt::UTC);
    QString text;
    for (int i = 0; i < comments; ++i) {
        when = when.addSecs(60LL * gapMinutes(random));
        text += commentText(random, when);
    }
    return text;
}

// Stored comments per route: none for some, mostly a few dozen, a long tail up to 300.
int storedCommentCount(std::mt19937 &random)
{
    // 15 percent of routes have no comments. The rest get one plus an exponential draw with mean
    // 34, capped at 300, which averages about 0.85 × 35 ≈ 30.
    std::bernoulli_distribution none(0.15);
    std::exponential_distribution<double> tail(1.0 / 34.0);
    if (none(random))
        return 0;
    return std::min(300, 1 + int(tail(random)));
}

// The bench route's stored comments, and the stamp of the newest of them.
struct BenchTipp
{
    QString text;
    // Read by benchRouteCommentLines to place the page's comments around the last stored one.
    QDateTime newest;
};

const BenchTipp &benchTipp()
{
    // Built once with its own seed, so the bench route and all 1000 save routes hold this same
    // text. It has 30 comments spaced 37 days and 17 minutes apart.
    static const BenchTipp tipp = [] {
        std::mt19937 random(4711);
        BenchTipp result;
        QDateTime when(QDate(2001, 3, 1), QTime(9, 15), Qt::UTC);
        for (int i = 0; i < StoredComments; ++i) {
            when = when.addDays(37).addSecs(60 * 17);
            result.text += commentText(random, when);
        }
        result.newest = when;
        return result;
    }();
    return tipp;
}

// Distinct route names for one summit, from a shuffled pool of adjective and noun.
QStringList routeNames(std::mt19937 &random, int count)
{
    // The 230 names are built once. Each call shuffles a copy with the caller's generator, so
    // draws advance the shared generator.
    static const QStringList pool = [] {
        QStringList names{QStringLiteral("Alter Weg"), QStringLiteral("Talweg"), QStringLiteral("Nordweg"),
                          QStringLiteral("Südriß"), QStringLiteral("Westriß"), QStringLiteral("Kamin")};
        for (const char16_t *adjective : routeAdjectives)
            for (const char16_t *noun : routeNouns)
                names.append(QString::fromUtf16(adjective) + u' ' + QString::fromUtf16(noun));
        return names;
    }();
    QStringList shuffled = pool;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Large summits run out of plain names: the site numbers variants.
        const int round = i / int(shuffled.size());
        const QString &base = shuffled.at(i % shuffled.size());
        // With 230 names, i = 230 gives round 1 and "<first shuffled name> 1. Variante", so names
        // stay distinct for any count.
        names.append(round == 0 ? base : QStringLiteral("%1 %2. Variante").arg(base).arg(round));
    }
    return names;
}

// regRg is the key's region prefix, e.g. "SSBR" for "SSBR901".
struct SummitRow
{
    QString name;
    QString key;
    QString regRg;
};

struct RouteRow
{
    QString reg;
    QString weg;
    QString summitKey;
    QString grade;
    QString tipp;
};

// Owns one named Qt SQL connection for its lifetime. The UUID in the name keeps it apart from
// other connections in the process. Copying is deleted because the destructor closes and removes
// the connection by that name.
class Writer
{
public:
    explicit Writer(const QString &path)
        : m_name(QStringLiteral("synthetic-logbook-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        if (!database.open())
            throw EngineError(database.lastError().text());
    }
    ~Writer()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void exec(const QString &statement)
    {
        // Passing false fetches the already opened connection without opening it again.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement))
            throw EngineError(query.lastError().text());
    }

    void insertAll(const std::vector<SummitRow> &summits, const std::vector<RouteRow> &routes)
    {
        QSqlDatabase database = QSqlDatabase::database(m_name, false);
        // One immediate transaction holds every insert. Each insert statement is prepared once and
        // rerun with new bound values.
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        {
            QSqlQuery insert(database);
            prepare(insert, QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (?, ?, ?)"));
            for (const SummitRow &summit : summits)
                run(insert, {summit.name, summit.key, summit.regRg});
        }
        {
            QSqlQuery insert(database);
            prepare(insert, QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, GRD, Tipp) VALUES (?, ?, ?, ?, ?)"));
            // An empty Tipp binds a null QVariant, so the column holds NULL rather than an empty
            // text.
            for (const RouteRow &route : routes)
                run(insert, {route.reg, route.weg, route.summitKey, route.grade,
                             route.tipp.isEmpty() ? QVariant() : QVariant(route.tipp)});
        }
        exec(QStringLiteral("COMMIT"));
        // ANALYZE, run after the commit, gathers table and index statistics for SQLite's query
        // planner.
        exec(QStringLiteral("ANALYZE"));
    }

private:
    static void prepare(QSqlQuery &query, const QString &statement)
    {
        if (!query.prepare(statement))
            throw EngineError(query.lastError().text());
    }
    static void run(QSqlQuery &query, const QVariantList &values)
    {
        // Values bind by position, in the order of the statement's question marks.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            throw EngineError(query.lastError().text());
    }

    QString m_name;
};

// The lines are: title, first-ascent line, place, the "Kommentare" heading, the comment lines,
// then three footer lines. They are joined with CR LF, with no trailing break.
QString pageText(const QString &title, const QString &place, const QStringList &commentLines)
{
    QStringList lines{title, QStringLiteral("Erstbegehung: H. Müller, K. Jähnig, 1923"), place,
                      QStringLiteral("Kommentare")};
    lines += commentLines;
    lines << QStringLiteral("Neuen Kommentar zu diesem Weg schreiben") << QStringLiteral("Impressum")
          << QStringLiteral("Datenschutz");
    return lines.join(QLatin1String("\r\n"));
}

} // namespace

const Cases &cases()
{
    // Built once. benchRouteKey is "SSSR901017", and saveRouteKeys holds the 1000 keys
    // "SSWE901001" to "SSWE910100" in summit order.
    static const Cases fixed = [] {
        Cases c;
        c.foundSummitPage = FoundSummit + QStringLiteral(", Schrammsteine");
        c.foundSummitKey = FoundKey;
        c.benchRouteName = QStringLiteral("Südwestkante");
        c.benchRouteKey = routeKey(FoundKey, 17);
        c.swappedSummitPage = QStringLiteral("Mönchsturm, Kleiner, Rathener Gebiet");
        c.swappedRouteName = QStringLiteral("Nordriß");
        c.walkSummitPage = WalkSummit + QStringLiteral(", Affensteine");
        c.walkRouteName = QStringLiteral("Ueberfall der Baeren");
        c.missingSummitPage = QStringLiteral("Nebelhorn, Unbekannter, Brandgebiet");
        c.allocationSummitKey = AllocationKey;
        for (int s = 0; s < SaveSummits; ++s)
            for (int r = 1; r <= SaveRoutesPerSummit; ++r)
                c.saveRouteKeys.append(routeKey(saveSummitKey(s), r));
        return c;
    }();
    return fixed;
}

void write(const QString &path, int routeCount)
{
    // Fixed seed: the same routeCount always yields the same rows.
    std::mt19937 random(20240611);
    const Cases &c = cases();
    const QStringList &grades = LogbookSchema::saxonGrades();
    std::uniform_int_distribution<int> grade(0, int(grades.size()) - 1);

    // Summits: the fixed ones and invented names, no name twice.
    QSet<QString> reserved{FoundSummit, SwappedSummitStored, WalkSummit, AllocationSummit};
    QStringList names;
    for (const char16_t *qualifier : qualifiers)
        for (const char16_t *stem : stems)
            for (const char16_t *ending : endings)
                names.append(QString::fromUtf16(qualifier) + QString::fromUtf16(stem) + QString::fromUtf16(ending));
    std::shuffle(names.begin(), names.end(), random);
    // Drops candidates equal to a fixed summit's name, so no summit name is stored twice.
    names.erase(std::remove_if(names.begin(), names.end(), [&](const QString &n) { return reserved.contains(n); }),
                names.end());
    // Some summits come in two parts with a comma, as the site writes them too.
    std::bernoulli_distribution twoPart(0.05);
    // Only names without a space (those without a qualifier) can get a part suffix, each with
    // chance 0.05.
    std::uniform_int_distribution<int> part(0, int(summitParts.size()) - 1);
    for (QString &name : names)
        if (!name.contains(u' ') && twoPart(random))
            name += QString::fromUtf16(summitParts[part(random)]);

    struct PlannedSummit
    {
        SummitRow row;
        bool fixed;
    };
    std::vector<PlannedSummit> summits;
    const int fixedSummits = 4 + SaveSummits;
    int nameIndex = 0;
    // Saxon summits go round the 13 areas: i = 0 is "SSBI001", i = 1 "SSST001", i = 13 "SSBI002",
    // i = 14 "SSST002".
    for (int i = 0; i < SaxonSummits - fixedSummits; ++i) {
        const Area &area = saxonAreas[i % saxonAreas.size()];
        const QString regRg = QStringLiteral("SS") + QString::fromUtf16(area.code);
        summits.push_back({{names.at(nameIndex++), regRg + QString::number(i / saxonAreas.size() + 1).rightJustified(3, u'0'), regRg},
                           false});
    }
    for (int i = 0; i < OtherSummits; ++i) {
        const QString regRg = QString::fromUtf16(otherRegions[i % otherRegions.size()]);
        summits.push_back({{names.at(nameIndex++), regRg + QString::number(i / otherRegions.size() + 1).rightJustified(3, u'0'), regRg},
                           false});
    }
    std::shuffle(summits.begin(), summits.end(), random);
    // The found summit lies deep in the summit list, the others anywhere.
    summits.insert(summits.begin() + std::ptrdiff_t(summits.size() * 9 / 10), {{FoundSummit, FoundKey, QStringLiteral("SSSR")}, true});
    // The found summit went in at 9/10 of the 1486 shuffled summits, index 1337. Each insert here
    // counts positions in the list as it stands, so inserts at lower indices push earlier ones
    // further down.
    summits.insert(summits.begin() + 200, {{SwappedSummitStored, SwappedKey, QStringLiteral("SSRA")}, true});
    summits.insert(summits.begin() + 700, {{WalkSummit, WalkKey, QStringLiteral("SSAF")}, true});
    summits.insert(summits.begin() + 50, {{AllocationSummit, AllocationKey, QStringLiteral("SSBR")}, true});
    // The save summits land near indices 103, 203 and so on up to 1003.
    for (int s = 0; s < SaveSummits; ++s)
        summits.insert(summits.begin() + 100 * (s + 1) + 3,
                       {{QStringLiteral("%1. Wehlener Pfeiler").arg(s + 1), saveSummitKey(s), QStringLiteral("SSWE")}, true});

    // Routes of the fixed summits.
    std::vector<RouteRow> routes;
    // Routes are numbered from 1 in list order. Each route's grade is drawn from the shared
    // generator.
    const auto addRoutes = [&](const QString &summitKey, const QStringList &routeNamesOfSummit,
                               const std::function<QString(int)> &tippOf) {
        for (int i = 0; i < routeNamesOfSummit.size(); ++i)
            routes.push_back({routeKey(summitKey, i + 1), routeNamesOfSummit.at(i), summitKey,
                              grades.at(grade(random)), tippOf(i + 1)});
    };
    const auto randomTipp = [&](int) { return tippText(random, storedCommentCount(random)); };

    QStringList foundRoutes = routeNames(random, FixedSummitRoutes);
    // Removing the bench name first keeps it from appearing twice. Inserting it at index 16 makes
    // it route 17, key "SSSR901017", and mid trims the list back to 40.
    foundRoutes.removeAll(c.benchRouteName);
    foundRoutes.insert(16, c.benchRouteName);
    foundRoutes = foundRoutes.mid(0, FixedSummitRoutes);
    // Only route 17 gets the shared bench Tipp.
    addRoutes(FoundKey, foundRoutes, [&](int number) {
        return number == 17 ? benchTipp().text : randomTipp(number);
    });

    QStringList swappedRoutes = routeNames(random, 20);
    // Index 7 is route number 8.
    swappedRoutes[7] = c.swappedRouteName;
    addRoutes(SwappedKey, swappedRoutes, randomTipp);

    // Stored names that, with their umlauts spelled out, never equal the page's name but the last.
    QStringList walkRoutes = routeNames(random, FixedSummitRoutes - 1);
    // Appended last, so this is route 40 of the walk summit.
    walkRoutes.append(QStringLiteral("Überfall der Bären"));
    addRoutes(WalkKey, walkRoutes, randomTipp);

    // With 150 routes, the next free number on the allocation summit is 151.
    addRoutes(AllocationKey, routeNames(random, AllocationRoutes), randomTipp);
    for (int s = 0; s < SaveSummits; ++s)
        addRoutes(saveSummitKey(s), routeNames(random, SaveRoutesPerSummit), [](int) { return benchTipp().text; });

    // The other routes, spread unevenly: a few summits hold many routes.
    const int fixedRoutes = int(routes.size());
    // At this point fixedRoutes is 40 + 20 + 40 + 150 + 1000 = 1250, so a routeCount of 1250 or
    // less adds no other routes.
    std::vector<std::size_t> open;
    std::vector<double> weights;
    // About 15 percent of the open summits get weight 4, so on average they draw four times as
    // many routes as the rest.
    std::bernoulli_distribution big(0.15);
    for (std::size_t i = 0; i < summits.size(); ++i) {
        if (summits[i].fixed)
            continue;
        open.push_back(i);
        weights.push_back(big(random) ? 4.0 : 1.0);
    }
    std::vector<int> counts(summits.size(), 0);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    for (int i = fixedRoutes; i < routeCount; ++i) {
        std::size_t at = open[pick(random)];
        // Route numbers have three digits, so a summit that already holds 999 routes is skipped
        // and the draw repeated.
        while (counts[at] >= 999)
            at = open[pick(random)];
        ++counts[at];
    }
    // A count of 0 gives routeNames an empty list, so addRoutes adds nothing for that summit.
    for (std::size_t at : open) {
        const QString &summitKey = summits[at].row.key;
        addRoutes(summitKey, routeNames(random, counts[at]), randomTipp);
    }
    // Rows arrive in the order they were entered over the years, not by key.
    std::shuffle(routes.begin(), routes.end(), random);

    std::vector<SummitRow> summitRows;
    summitRows.reserve(summits.size());
    for (const PlannedSummit &summit : summits)
        summitRows.push_back(summit.row);

    // The schema is created first; Writer then opens the same file and fills it.
    LogbookSchema::createEmpty(path);
    Writer writer(path);
    writer.insertAll(summitRows, routes);
}

QStringList benchRouteCommentLines(int comments)
{
    // A generator seeded by the count gives the same lines for the same count on every call.
    std::mt19937 random(815 + comments);
    const QDateTime newest = benchTipp().newest;
    // With 10 comments old is 5: i = 0 lies four hours before the newest stored stamp, i = 4
    // equals it, and i = 5 is one hour after. With 5 comments, 2 are old and 3 new.
    const int old = comments / 2;
    QStringList lines;
    for (int i = 0; i < comments; ++i) {
        // The older half ends at the newest stored stamp, the newer half follows it by the hour.
        const QDateTime when = i < old ? newest.addSecs(-3600LL * (old - 1 - i)) : newest.addSecs(3600LL * (i - old + 1));
        // Splitting on CR LF and skipping empty parts yields the header and text lines without the
        // trailing break.
        lines += commentText(random, when).split(QLatin1String("\r\n"), Qt::SkipEmptyParts);
    }
    return lines;
}

QString benchRoutePage(int comments)
{
    const Cases &c = cases();
    // The title is the route name with its grade in brackets; the place line is the found summit's
    // page form.
    return pageText(c.benchRouteName + QStringLiteral(" [VIIb]"), c.foundSummitPage, benchRouteCommentLines(comments));
}

QString pageWithoutComments(const QString &title, const QString &place)
{
    return pageText(title, place, {});
}

} // namespace SyntheticLogbook
