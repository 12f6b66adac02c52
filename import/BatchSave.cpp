/*
 * Turns one reviewed batch row into a change of the logbook: saveNewComments appends a known
 * route's new entries, keyForNewRoute proposes the key a new route would get, saveNewRoute stores
 * the new route, and saveText words the result. Every logbook call runs inside failureOf, which
 * turns a thrown Failure or std::exception into a Failed BatchSave, so a row reports its failure
 * instead of throwing. After a committed change, savedRoute builds the record the listener gets
 * and tell hands it over, where a listener's failure only sets listenerFailed and never undoes the
 * change.
 */
#include "import/BatchSave.h"

#include "import/CommentsToAppend.h"
#include "import/CountText.h"
#include "import/ImportLog.h"
#include "import/ImportWorkflow.h"
#include "import/RouteKeys.h"
#include "import/SummitRouteMatching.h"
#include "logbook/Logbook.h"

namespace {

// The problem text of a Failed save when the summit has no free route key left, that is when
// NextRouteKey or storeUnderFreeKey gives none.
const QString RouteLimit = QStringLiteral("Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!");

// The outcome is left at its default, Failed, so callers only supply the texts.
BatchSave failed(const QString &problem, const QString &detail = QString())
{
    BatchSave save;
    save.problem = problem;
    save.detail = detail;
    return save;
}

// Runs a change of the logbook; its failure becomes a Failed save.
template<typename Change>
std::optional<BatchSave> failureOf(const BatchPage &page, Change &&change)
{
    // An empty result means the change ran without throwing; callers then check what the change
    // captured. Only Failure and std::exception are caught, and any other exception passes on to
    // the caller.
    try {
        change();
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: saving" << page.url << "failed:" << failure.message();
        return failed(failure.message());
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "batch: saving" << page.url << "failed:" << error.what();
        return failed(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

// Tells the listener of a committed save. What it throws never undoes the save.
void tell(const SaveListener &listener, const SavedRoute &saved, BatchSave &save)
{
    // Without a listener nothing is told and listenerFailed stays false.
    if (!listener)
        return;
    try {
        listener(saved);
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: save of" << saved.reg << "not recorded:" << failure.message();
        save.listenerFailed = true;
    } catch (...) {
        qCWarning(lcImport) << "batch: save of" << saved.reg << "not recorded";
        save.listenerFailed = true;
    }
}

SavedRoute savedRoute(Logbook &logbook, const BatchPage &page, SavedRoute::Kind kind, const QString &reg)
{
    SavedRoute saved;
    saved.kind = kind;
    saved.savedAt = QDateTime::currentDateTimeUtc();
    saved.logbook = logbook.location();
    saved.reg = reg;
    saved.summitName = page.summit;
    // A chosen candidate's name wins over the name the page gives.
    const QString shown = page.chosenRoute.isEmpty() ? page.route : page.chosenRoute;
    // The route written, as the logbook names it (a new route: the name it was stored under).
    saved.routeName = kind == SavedRoute::Kind::NewRoute ? shown : NameOfRouteWritten(logbook, page.summitKey, reg, shown);
    saved.pageAddress = page.url.toString();
    return saved;
}

} // namespace

BatchSave saveNewComments(Logbook &logbook, const BatchPage &page, const SaveListener &listener)
{
    // Only a known route with new comments can be appended to; any other row is refused before the
    // logbook is touched.
    if (page.outcome != BatchOutcome::NewComments || page.reg.isEmpty())
        return failed(QStringLiteral("Nur neue Einträge eines Weges im Steigheft werden so gespeichert"));

    // Filled inside the append callback, so the comparison is made against the comments stored at
    // the moment of the change, not at the visit.
    Comparison now;
    QString comparisonFailure;
    QString before;
    QString appended;
    bool routeFound = false;
    // A comparison Failure is caught inside the callback and kept in comparisonFailure, the
    // callback returning an empty text; it is reported after the change with its own message
    // rather than by failureOf as a logbook failure.
    if (std::optional<BatchSave> failure = failureOf(page, [&] {
            routeFound = logbook.appendComments(page.reg, [&](const QString &stored) -> QString {
                try {
                    // The stored text before the append is kept for the listener's record.
                    before = stored;
                    appended = commentsToAppend(stored, page.commentLines, now);
                    return appended;
                } catch (const Failure &failure) {
                    comparisonFailure = failure.message();
                    appended.clear();
                    return QString();
                }
            });
        }))
        return *failure;
    if (!routeFound)
        return failed(QStringLiteral("Der Weg %1 ist nicht mehr im Steigheft").arg(page.reg));
    // The comparison's own message becomes the detail, while the problem says in the program's
    // words that nothing was stored.
    if (!comparisonFailure.isEmpty()) {
        qCWarning(lcImport) << "batch: comparison at saving" << page.reg << "failed:" << comparisonFailure;
        return failed(QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert"),
                      comparisonFailure);
    }

    BatchSave save;
    save.reg = page.reg;
    save.newestStored = now.newestStored;
    save.savedCount = now.newCount;
    // Example: the visit found 3 new entries, but another program stored the first 2 meanwhile;
    // the fresh comparison finds 1 newer entry, its lines differ from page.newLines, so the
    // outcome is SavedNewer with savedCount 1.
    if (now.newCount == 0)
        save.outcome = BatchSave::Outcome::NothingNew;
    else if (now.newLines != page.newLines)
        save.outcome = BatchSave::Outcome::SavedNewer;
    else
        save.outcome = BatchSave::Outcome::Saved;
    // The listener hears only of an actual append, so a NothingNew row tells no one.
    if (!appended.isEmpty()) {
        SavedRoute saved = savedRoute(logbook, page, SavedRoute::Kind::CommentsAppended, page.reg);
        saved.commentsBefore = before;
        saved.appended = appended;
        tell(listener, saved, save);
    }
    return save;
}

std::optional<QString> keyForNewRoute(Logbook &logbook, const BatchPage &page, BatchSave &refusal)
{
    if (page.outcome != BatchOutcome::NewRoute || page.summitKey.isEmpty()) {
        refusal = failed(QStringLiteral("Nur ein neuer Weg an einem Gipfel im Steigheft wird so gespeichert"));
        return std::nullopt;
    }
    std::optional<QString> key;
    // NextRouteKey may throw, which becomes the refusal; an empty key from it means the summit is
    // full.
    if (std::optional<BatchSave> failure = failureOf(page, [&] { key = NextRouteKey(logbook, page.summitKey); })) {
        refusal = *failure;
        return std::nullopt;
    }
    // On success `refusal` is left untouched.
    if (!key)
        refusal = failed(RouteLimit);
    return key;
}

BatchSave saveNewRoute(Logbook &logbook, const BatchPage &page, const QString &key, const GradeInput &grades,
                       const SaveListener &listener)
{
    if (page.outcome != BatchOutcome::NewRoute || page.summitKey.isEmpty() || key.isEmpty())
        return failed(QStringLiteral("Nur ein neuer Weg an einem Gipfel im Steigheft wird so gespeichert"));

    // The comments are the text of newRouteComments, so the stored text is the one the review
    // showed with its entry count.
    NewRouteRecord record;
    record.name = page.route;
    record.summitKey = page.summitKey;
    record.comments = newRouteComments(page).text;
    std::optional<QString> stored;
    // takeGrades runs inside failureOf, so a Failure it throws ends the save as Failed just like a
    // logbook failure. storeUnderFreeKey gets NextRouteKey to find another key when `key` is no
    // longer free.
    if (std::optional<BatchSave> failure = failureOf(page, [&] {
            takeGrades(grades, record);
            stored = storeUnderFreeKey(logbook, record, key,
                                       [&](const QString &summitKey) { return NextRouteKey(logbook, summitKey); });
        }))
        return *failure;
    if (!stored)
        return failed(RouteLimit);

    BatchSave save;
    save.outcome = BatchSave::Outcome::NewRouteSaved;
    save.reg = *stored;
    // The record carries the key it was really stored under, which can differ from `key`.
    record.reg = *stored;
    SavedRoute saved = savedRoute(logbook, page, SavedRoute::Kind::NewRoute, *stored);
    saved.newRoute = record;
    tell(listener, saved, save);
    return save;
}

BatchSave skippedSave()
{
    BatchSave save;
    save.outcome = BatchSave::Outcome::Skipped;
    return save;
}

QString saveText(const BatchSave &save)
{
    QString text;
    switch (save.outcome) {
    case BatchSave::Outcome::Saved:
        text = countText(save.savedCount, QStringLiteral("%n Eintrag gespeichert"), QStringLiteral("%n Einträge gespeichert"));
        break;
    case BatchSave::Outcome::SavedNewer:
        text = QStringLiteral("Steigheft inzwischen geändert");
        // The stamp is added only when one is stored.
        if (!save.newestStored.isEmpty())
            text += QStringLiteral(" (letzte Eintragung von %1)").arg(save.newestStored);
        text += QStringLiteral("; ")
              + countText(save.savedCount, QStringLiteral("%n neuerer Eintrag gespeichert"),
                          QStringLiteral("%n neuere Einträge gespeichert"));
        break;
    case BatchSave::Outcome::NothingNew:
        text = QStringLiteral("nichts Neues: schon im Steigheft (letzte Eintragung von %1)").arg(save.newestStored);
        break;
    case BatchSave::Outcome::NewRouteSaved:
        text = QStringLiteral("als neuer Weg gespeichert unter %1").arg(save.reg);
        break;
    case BatchSave::Outcome::Skipped:
        text = QStringLiteral("nicht gespeichert: Grad-Dialog abgebrochen");
        break;
    case BatchSave::Outcome::Failed:
        text = QStringLiteral("fehlgeschlagen: ") + save.problem;
        break;
    }
    // Appended to any outcome whose listener failed.
    if (save.listenerFailed)
        text += QStringLiteral("; im Fenster nicht rückgängig zu machen");
    return text;
}
