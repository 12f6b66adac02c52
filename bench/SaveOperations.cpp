/*
 * Times four logbook writes inside Google Benchmark loops. Each iteration builds its input from
 * SyntheticLogbook::cases() and the helpers below and makes one write on the given Logbook. For
 * the two undo measurements, the write being taken back runs first with timing paused. A new
 * route's key is the summit key plus a three-digit number, one past the summit's greatest stored
 * key. An EngineError from any write ends the loop and marks the run as failed with the error's
 * message.
 */
#include "SaveOperations.h"

#include "SyntheticLogbook.h"

#include "logbook/Failure.h"
#include "logbook/Logbook.h"

#include <optional>

namespace SaveOperations {

namespace {

// Built once and used by every append: the same line repeated ten times, each copy ending in CR
// LF.
const QString &appended()
{
    static const QString text =
        QStringLiteral("17.12.2026 10:00 Neuer Kommentar über den Weg, etwa achtzig Zeichen lang.\r\n").repeated(10);
    return text;
}

// The key is the summit key plus the number as three digits: summit "SSBR901" and number 151 give
// "SSBR901151". Grade and first comment are the same for every route.
NewRouteRecord newRoute(const QString &summit, int number, const QString &name)
{
    NewRouteRecord route;
    route.reg = summit + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    route.name = name;
    route.summitKey = summit;
    route.grade = QStringLiteral("VIIa");
    route.comments = QStringLiteral("17.12.2026 10:00 Erster Kommentar\r\n");
    return route;
}

// The last three characters of the summit's greatest key are read as its number and one is added,
// so "SSBR901150" gives 151. A summit with no routes starts at 1.
int nextNumber(Logbook &logbook, const QString &summit)
{
    const std::optional<QString> greatest = logbook.greatestRouteKey(summit);
    return greatest ? greatest->right(3).toInt() + 1 : 1;
}

} // namespace

void knownRouteSaves(benchmark::State &state, Logbook &logbook)
{
    const QStringList &keys = SyntheticLogbook::cases().saveRouteKeys;
    // next cycles through the keys. With 1000 save routes the 1001st iteration appends to the
    // first route again, so each route's comments keep growing across rounds.
    int next = 0;
    try {
        // The callback ignores the stored text and returns the same ten lines every time.
        for (auto _ : state)
            logbook.appendComments(keys[next++ % keys.size()], [](const QString &) { return appended(); });
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}

void newRouteSaves(benchmark::State &state, Logbook &logbook, int &spare)
{
    // The lambda reads spare by reference. Spare 0 is the allocation summit; spare 3 is "SSZX003".
    const auto summitKey = [&spare] {
        return spare == 0 ? SyntheticLogbook::cases().allocationSummitKey : QStringLiteral("SSZX%1").arg(spare, 3, 10, QLatin1Char('0'));
    };
    try {
        for (auto _ : state) {
            QString summit = summitKey();
            int number = nextNumber(logbook, summit);
            // A full summit (next number 1000) moves on to the next spare summit. The raised count
            // stays with the caller for later runs on the same store.
            if (number > 999) {
                ++spare;
                summit = summitKey();
                number = nextNumber(logbook, summit);
            }
            logbook.storeNewRoute(newRoute(summit, number, QStringLiteral("Neuer Weg %1").arg(number)));
        }
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}

void commentsPutBack(benchmark::State &state, Logbook &logbook)
{
    const QStringList &keys = SyntheticLogbook::cases().saveRouteKeys;
    int next = 0;
    try {
        for (auto _ : state) {
            const QString &reg = keys[next++ % keys.size()];
            // Reading the earlier comments and the append happen with timing paused.
            state.PauseTiming();
            const QString before = logbook.storedComments(reg).value_or(QString());
            logbook.appendComments(reg, [](const QString &) { return appended(); });
            state.ResumeTiming();
            // The callback hands back the earlier text only when the stored comments are exactly
            // that text plus the ten appended lines. Otherwise it returns no value.
            logbook.replaceComments(reg, [&before](const QString &stored) {
                return stored == before + appended() ? std::optional<QString>(before) : std::nullopt;
            });
        }
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}

void newRoutesDeleted(benchmark::State &state, Logbook &logbook)
{
    try {
        for (auto _ : state) {
            state.PauseTiming();
            // The key is free again after each round; a summit filled up by the new-route saves
            // before hands over to one of its own.
            QString summit = SyntheticLogbook::cases().allocationSummitKey;
            if (nextNumber(logbook, summit) > 999)
                summit = QStringLiteral("SSZY001");
            // The route goes in at the next free number, which is free again after the delete, so
            // every round stores at the same key.
            const NewRouteRecord route = newRoute(summit, nextNumber(logbook, summit), QStringLiteral("Neuer Weg"));
            logbook.storeNewRoute(route);
            state.ResumeTiming();
            // The callback compares the stored record's name and comments with those of the route
            // just stored.
            logbook.deleteRoute(route.reg, [&route](const NewRouteRecord &stored) {
                return stored.name == route.name && stored.comments == route.comments;
            });
        }
    } catch (const EngineError &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}

} // namespace SaveOperations
