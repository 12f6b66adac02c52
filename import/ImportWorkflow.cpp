/*
 * Drives one import from a browser page into the logbook. takeOver reads the page, readRoutePage
 * fills the displays and matchSummitAndRoute looks up the summit and route; compareEntries then
 * lists the page's entries not yet stored. save either appends comments to the matched route or
 * stores a new route under a freshly allocated key once the grade dialog closes. The state lives
 * in m_page, m_match, m_storedComments and m_comparison, and the displays are only written.
 * m_importChanges counts the steps that change the import, so a save waiting on the modal dialog
 * can tell it was overtaken; listener failures are logged and never undo a save.
 */
#include "import/ImportWorkflow.h"

#include "import/CommentsToAppend.h"
#include "import/CountText.h"
#include "import/FailureGuard.h"
#include "import/GermanNameOrder.h"
#include "import/ImportLog.h"
#include "import/MemoText.h"
#include "import/PageText.h"
#include "import/RouteKeys.h"
#include "import/SummitRouteMatching.h"
#include "logbook/Logbook.h"

#include <algorithm>

namespace {

// The page's comment lines as a save stores them: each line followed by CR LF.
QString commentsText(const QStringList &commentLines)
{
    return MemoText::withAppendedLines(QString(), commentLines);
}

} // namespace

void takeGrades(const GradeInput &grades, NewRouteRecord &record)
{
    const std::optional<QString> grade = grades.grade();
    // Throwing before any field is set leaves the record as it was; saveNewRoute's catch then
    // drops the allocated key and rethrows.
    if (!grade)
        throw Failure(QStringLiteral("Der Weg wurde nicht gespeichert: im Feld „Grad af“ ist kein Grad gewählt"));
    record.grade = *grade;
    record.gradeWithoutSupport = grades.gradeWithoutSupport();
    record.redPointGrade = grades.redPointGrade();
    record.jumpGrade = grades.jumpGrade();
}

// Only references are kept, so the displays, page source and logbook must outlive the workflow.
ImportWorkflow::ImportWorkflow(ImportDisplays &displays, ElementTextSource &page, Logbook &logbook)
    : m_displays(displays)
    , m_pageSource(page)
    , m_logbook(logbook)
{
}

NewRouteRecord ImportWorkflow::newRouteRecord() const
{
    NewRouteRecord record;
    record.name = m_match.routeName;
    record.summitKey = m_match.summitKey;
    record.comments = commentsText(m_page.commentLines);
    return record;
}

void ImportWorkflow::takeOver()
{
    // Counted first, so a save waiting in the grade dialog sees this take-over even when reading
    // the page throws.
    ++m_importChanges;
    // The old match and page are dropped before reading, so a failure below leaves an empty import
    // rather than a mix of two pages.
    m_match = RouteMatch{};
    m_page = ImportPage{};
    m_displays.storedComments().clear();
    m_displays.pageComments().clear();
    m_displays.newComments().clear();

    try {
        // Only the texts of body elements are read; PageText narrows them and splits them into
        // lines.
        m_page.lines = PageText::fromElementTexts(m_pageSource.elementTexts(QStringLiteral("body")));
        m_page.address = m_pageSource.address();
        readRoutePage();
    } catch (...) {
        // The import state is gone; a save now would store the previous page's comments under a
        // new route, so saving waits for the next comparison.
        m_displays.setEnabled(Control::SaveButton, false);
        throw;
    }
    // Runs only after the page was read without failure; compareEntries itself returns at once
    // when the summit was not found.
    compareEntries();
}

void ImportWorkflow::readRoutePage()
{
    // The candidate controls are hidden first and shown again only when matchSummitAndRoute finds
    // neither a route nor a transliterated match.
    showCandidateChoice(false);
    m_displays.storedComments().clear();
    m_displays.pageComments().clear();
    m_displays.newComments().clear();

    // The displays are filled as far as the page goes: a page too short for line 2 keeps the
    // route name, grade and comments already shown.
    const RouteTitle title = readTitleLine(pageLine(m_page.lines, 0));
    // The page's name goes into the match; a transliterated match later replaces it with the
    // stored name.
    m_match.routeName = title.routeName;
    m_displays.routeName().setText(title.routeName);
    m_displays.grade().setText(title.grade);
    m_page.commentLines = commentLines(m_page.lines);
    m_displays.pageComments().appendLines(m_page.commentLines);

    // Index 0 of the page lines is the title line, index 2 the place line with summit and area.
    const RoutePlace place = readPlaceLine(pageLine(m_page.lines, 2), m_areaNames);
    m_displays.summit().setText(place.summitName);
    m_displays.area().setText(place.areaName);

    matchSummitAndRoute(place.summitName, title.routeName);
}

void ImportWorkflow::matchSummitAndRoute(const QString &summitName, const QString &routeName)
{
    const SummitSearch summit = FindSummit(m_logbook, summitName);
    // From the second try on, the summit is the swapped name, found or not; the batch's review
    // names it the same way.
    if (summit.swapped)
        m_displays.summit().setText(summit.name);
    // A missing summit stops here with summitMissing set, so compareEntries and save do nothing
    // until setRouteKey or a new take-over clears it.
    if (!summit.found) {
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Gipfel ") + summit.name + QStringLiteral(" nicht gefunden,"));
        m_match.summitMissing = true;
        return;
    }
    m_match.summitName = summit.name;
    m_match.summitKey = summit.summitKey;

    const RouteSearch route = FindRoute(m_logbook, m_match.summitKey, routeName);
    // NoRoutes leaves the key empty, so the page's route counts as new; Found takes the stored key
    // as it is.
    switch (route.outcome) {
    case RouteSearch::Outcome::NoRoutes:
        return;
    case RouteSearch::Outcome::Found:
        m_match.routeKey = route.reg;
        return;
    case RouteSearch::Outcome::Transliterated:
    case RouteSearch::Outcome::NoMatch:
        break;
    }

    // The list keeps its names sorted; the match keeps them in the same order.
    m_match.candidates = route.candidates;
    // stable_sort keeps names that the collator finds equal, such as names differing only in case,
    // in the order FindRoute gave them.
    std::stable_sort(m_match.candidates.begin(), m_match.candidates.end(), germanNameLess);
    CandidateDisplay &list = m_displays.candidates();
    list.clear();
    for (const QString &name : std::as_const(m_match.candidates))
        list.addItem(name);
    // A transliterated match takes the stored name and key; the list is still filled, but the
    // choice stays hidden.
    if (route.outcome == RouteSearch::Outcome::Transliterated) {
        m_match.routeName = route.storedName;
        m_displays.routeName().setText(route.storedName);
        m_match.routeKey = route.reg;
        return;
    }

    // With no match, the choice is shown and the route ticked as new; if the tick was not already
    // set, this runs markAsNew and a comparison with an empty key before takeOver's own
    // comparison.
    showCandidateChoice(true);
    setNewRouteTicked(true);
}

void ImportWorkflow::showCandidateChoice(bool visible)
{
    for (Control control : {Control::Candidates, Control::CandidatesHeading, Control::NewRouteHeading,
                            Control::NewRouteBox})
        m_displays.setVisible(control, visible);
}

void ImportWorkflow::setRouteKey(const QString &key)
{
    // Every key set here clears summitMissing, the empty key of a new route included, so
    // compareEntries and save run again afterwards.
    m_match.summitMissing = false;
    m_match.routeKey = key;
}

void ImportWorkflow::reset()
{
    // Counted as a change, so a new-route save waiting in the grade dialog stores nothing.
    ++m_importChanges;
    m_displays.newComments().clear();
    showCandidateChoice(false);
    // Saving stays off until the next comparison turns it on.
    m_displays.setEnabled(Control::SaveButton, false);
    for (TextDisplay *label : {&m_displays.routeKey(), &m_displays.area(), &m_displays.summit(),
                               &m_displays.routeName(), &m_displays.grade()})
        label->setText(QString());
    // The page, the stored comments and the last comparison stay as they are.
    m_match = RouteMatch{};
}

void ImportWorkflow::pickCandidate(const std::optional<ChosenCandidate> &chosen)
{
    ++m_importChanges;
    // Choosing a candidate unticks the new-route box; markAsNew(false) only records the tick.
    setNewRouteTicked(false);

    QString chosenName;
    // With no chosen item the lookup runs with an empty name; whenever FindRouteREG finds no key,
    // the previous key stays and is compared again below.
    if (chosen) {
        m_displays.candidates().untickAll();
        m_displays.candidates().setTicked(chosen->row, true);
        chosenName = chosen->name;
    }

    if (const std::optional<QString> key = FindRouteREG(m_logbook, m_match.summitKey, chosenName))
        setRouteKey(*key);
    m_displays.routeKey().setText(m_match.routeKey);
    compareEntries();
}

void ImportWorkflow::markAsNew(bool ticked)
{
    // Unticking only records the tick: key, list and comparison stay as they were, and no change
    // is counted.
    m_newRouteTicked = ticked;
    if (!ticked)
        return;
    ++m_importChanges;
    m_displays.candidates().untickAll();
    // An empty key makes the route a new one; compareEntries then reads no stored comments and
    // compares the page against none.
    setRouteKey(QString());
    compareEntries();
}

void ImportWorkflow::setNewRouteTicked(bool ticked)
{
    // Comparing with the recorded tick keeps a repeated call from running markAsNew and its
    // comparison again.
    if (m_newRouteTicked == ticked)
        return;
    // The box is set silently, so markAsNew below runs once for this change.
    m_displays.setNewRouteTickedSilently(ticked);
    markAsNew(ticked);
}

void ImportWorkflow::compareEntries()
{
    // Without a summit nothing is compared, and the previous outcome stays.
    if (m_match.summitMissing)
        return;

    const QString key = m_match.routeKey;
    // The outcome is reset to NotRun with this key before anything can fail, so saveKnownRoute
    // refuses a comparison made for another key or one that threw.
    m_comparison = ComparisonOutcome{ComparisonOutcome::State::NotRun, key, {}};
    try {
        // Save is turned on up front; below it is turned off again only when no entry is new.
        m_displays.setEnabled(Control::SaveButton, true);
        m_displays.routeKey().setText(key);

        m_storedComments.clear();
        m_displays.storedComments().clear();
        m_displays.repaintNow();
        // An empty key finds no route: every stored route has one.
        if (!key.isEmpty()) {
            // When the logbook gives no comments, m_storedComments stays empty and every page line
            // is compared against none.
            if (const std::optional<QString> stored = m_logbook.storedComments(key)) {
                m_storedComments = *stored;
                m_displays.storedComments().setText(m_storedComments);
            }
        }

        m_displays.newComments().clear();
        Comparison comparison;
        try {
            compareComments(m_page.commentLines, MemoText::lines(m_storedComments), comparison);
        } catch (...) {
            // The entries found new before the failing stamp stay listed.
            m_displays.newComments().appendLines(comparison.newLines);
            throw;
        }
        m_displays.newComments().appendLines(comparison.newLines);
        m_comparison.newLines = comparison.newLines;
        m_comparison.state = ComparisonOutcome::State::Completed;
        m_displays.showMessage(MessageKind::Information, comparisonMessage(key.isEmpty(), comparison));
        // Only a comparison with a stored route is reported to the match listener.
        if (!key.isEmpty())
            tellMatched();

        // With no new entry there is nothing to append, so saving is turned off.
        if (comparison.newCount == 0)
            m_displays.setEnabled(Control::SaveButton, false);
    } catch (...) {
        // Any failure in the steps above, a display's included, ends as Failed; it is logged and
        // shown here, not rethrown.
        m_comparison.state = ComparisonOutcome::State::Failed;
        qCWarning(lcImport) << "comparison failed:" << currentFailureMessage();
        m_displays.showMessage(MessageKind::Error, QStringLiteral("Keine Übernahme möglich!"));
    }
}

std::optional<QString> ImportWorkflow::allocateRouteKey(const QString &summitKey)
{
    const std::optional<QString> key = NextRouteKey(m_logbook, summitKey);
    // NextRouteKey gives none when the summit has no free key; the user is told and the caller
    // stores nothing.
    if (!key) {
        m_displays.showMessage(
            MessageKind::Error,
            QStringLiteral("Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!"));
        return std::nullopt;
    }
    // The key is shown at once, before the grade dialog, even though the save may still drop it.
    m_displays.routeKey().setText(*key);
    return key;
}

void ImportWorkflow::save(GradeInput &grades)
{
    // Without the page's summit in the logbook there is no route to append to or to store under.
    if (m_match.summitMissing)
        return;
    // An empty key means a new route; any other key appends to that stored route.
    if (m_match.routeKey.isEmpty())
        saveNewRoute(grades);
    else
        saveKnownRoute();
}

void ImportWorkflow::saveKnownRoute()
{
    // Key, page lines and last outcome are copied, so the callback below works on values fixed
    // when the save started.
    const QString key = m_match.routeKey;
    const QStringList pageLines = m_page.commentLines;
    const ComparisonOutcome compared = m_comparison;

    // What is appended is decided against the comments stored at the moment of the save, so that
    // comments someone stored since the comparison are not stored twice.
    bool comparisonFailed = false;
    Comparison now;
    SavedRoute saved;
    // The callback gets the text stored now and returns the text to append; it returns empty
    // whenever the comparison cannot be trusted. A false result, route not found, ends the save
    // without a message.
    const bool routeFound = m_logbook.appendComments(key, [&](const QString &stored) -> QString {
        // Example: a comparison that failed, or one made before pickCandidate changed the key,
        // blocks the save until the user compares again.
        if (compared.routeKey != key || compared.state != ComparisonOutcome::State::Completed) {
            comparisonFailed = true;
            return QString();
        }
        try {
            saved.commentsBefore = stored;
            saved.appended = commentsToAppend(stored, pageLines, now);
            return saved.appended;
        } catch (const Failure &failure) {
            // Only a Failure is caught here, such as a stored stamp that is no valid date; any
            // other exception leaves through appendComments.
            qCWarning(lcImport) << "comparison at saving failed:" << failure.message();
            comparisonFailed = true;
            return QString();
        }
    });
    if (!routeFound)
        return;
    if (comparisonFailed) {
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert."));
        return;
    }
    // Turned off once the append went through, even when nothing was appended.
    m_displays.setEnabled(Control::SaveButton, false);
    // Only a non-empty append is told to the save listener.
    if (!saved.appended.isEmpty()) {
        saved.kind = SavedRoute::Kind::CommentsAppended;
        saved.reg = key;
        tellSaved(saved);
    }
    // Equal new lines mean the user saw exactly what was stored, so nothing more is said.
    if (now.newLines == compared.newLines)
        return;
    // Every entry shown as new was stored by someone else meanwhile, so the append was empty.
    if (now.newCount == 0) {
        m_displays.showMessage(MessageKind::Information,
                               QStringLiteral("Die neuen Einträge sind inzwischen schon im Steigheft gespeichert "
                                              "(letzte Steigheft Eintragung von %1);\res wurde nichts gespeichert.")
                                   .arg(now.newestStored));
        return;
    }
    // Example: three entries shown as new, one stored meanwhile; now.newCount is 2, so the plural
    // form is chosen and reads that only the 2 newer entries were stored.
    m_displays.showMessage(MessageKind::Information,
                           QStringLiteral("Das Steigheft wurde inzwischen geändert (letzte Steigheft Eintragung von %1);"
                                          "\rgespeichert %2.")
                               .arg(now.newestStored,
                                    countText(now.newCount, QStringLiteral("wurde nur der eine Eintrag, der neuer ist"),
                                              QStringLiteral("wurden nur die %n Einträge, die neuer sind"))));
}

void ImportWorkflow::saveNewRoute(GradeInput &grades)
{
    // What the save stores is taken now: while the dialog is open, other steps may run.
    NewRouteRecord record = newRouteRecord();
    // Taken before the dialog: after it, a different count means a step such as takeOver, reset,
    // pickCandidate or a tick as new ran meanwhile.
    const quint64 importChange = m_importChanges;
    const std::optional<QString> key = allocateRouteKey(record.summitKey);
    if (!key)
        return;
    // The allocated key becomes the match's key while the dialog is open; forgetAllocatedKey
    // clears it when a failure or a full summit leaves nothing stored.
    setRouteKey(*key);
    std::optional<QString> stored;
    try {
        grades.showModal();
        if (m_importChanges != importChange) {
            // The import the save started from is gone; the current one is left as it is.
            m_displays.showMessage(MessageKind::Error,
                                   QStringLiteral("Die Übernahme wurde inzwischen zurückgesetzt; der Weg wurde nicht gespeichert."));
            return;
        }
        takeGrades(grades, record);
        // takeGrades throws when "Grad af" is empty, before anything is stored.
        stored = storeNewRouteRow(*key, record);
    } catch (...) {
        // Any failure, the missing grade included, drops the allocated key before the error
        // reaches the caller.
        forgetAllocatedKey();
        throw;
    }
    // None means no free key was left for the row by the time it was stored.
    if (!stored) {
        forgetAllocatedKey();
        return;
    }
    // The row may sit under a later key than the one allocated, so the key it was stored under
    // replaces it.
    setRouteKey(*stored);
    m_displays.setEnabled(Control::SaveButton, false);
    // The dialog is emptied only after a stored route, so a failed save keeps the user's grades
    // for another try.
    grades.reset();
    SavedRoute saved;
    saved.kind = SavedRoute::Kind::NewRoute;
    saved.reg = *stored;
    saved.newRoute = record;
    saved.newRoute.reg = *stored;
    tellSaved(saved);
}

void ImportWorkflow::tellSaved(SavedRoute saved)
{
    // Without a listener nothing is filled in or reported.
    if (!m_saveListener)
        return;
    // The time is taken here, after the commit, in UTC.
    saved.savedAt = QDateTime::currentDateTimeUtc();
    saved.logbook = m_logbook.location();
    saved.summitName = m_match.summitName;
    // The route written, as the logbook names it: a candidate chosen or a name matched without
    // regard to case or umlauts is the stored route's, not the page's.
    saved.routeName = saved.kind == SavedRoute::Kind::NewRoute
        ? saved.newRoute.name
        : NameOfRouteWritten(m_logbook, m_match.summitKey, saved.reg, m_match.routeName);
    saved.pageAddress = m_page.address;
    // A std::exception from the listener is logged and shown but not rethrown: the save is already
    // committed.
    try {
        m_saveListener(saved);
    } catch (const std::exception &error) {
        // A Failure gives its own message; any other std::exception gives its what() text.
        const Failure *failure = dynamic_cast<const Failure *>(&error);
        const QString cause = failure ? failure->message() : QString::fromLocal8Bit(error.what());
        qCWarning(lcImport) << "save not entered in the history:" << cause;
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Gespeichert. Der Verlauf konnte die Speicherung aber nicht eintragen (%1);"
                                              "\rsie kann nicht im Fenster „Verlauf“ rückgängig gemacht werden.")
                                   .arg(cause));
    }
}

void ImportWorkflow::tellMatched()
{
    // A page with an unknown address is not remembered.
    if (!m_matchListener || m_page.address.isEmpty())
        return;
    // A failure to remember the page is only logged; the comparison already shown stands.
    try {
        m_matchListener(MatchedPage{m_logbook.location(), m_page.address, m_match.routeKey, m_page.commentLines});
    } catch (const std::exception &error) {
        const Failure *failure = dynamic_cast<const Failure *>(&error);
        qCWarning(lcImport) << "matched page not remembered:"
                            << (failure ? failure->message() : QString::fromLocal8Bit(error.what()));
    }
}

void ImportWorkflow::forgetAllocatedKey()
{
    // Nothing was stored: the import stays a new route, ready to be saved again.
    setRouteKey(QString());
    // The display shows the emptied key instead of the one shown when it was allocated.
    m_displays.routeKey().setText(m_match.routeKey);
}

// The retry reuses allocateRouteKey, so each new key is shown and a full summit is reported as at
// the first allocation.
std::optional<QString> ImportWorkflow::storeNewRouteRow(QString key, NewRouteRecord record)
{
    // Another program may take the key between the allocation and the insert: allocate again.
    return storeUnderFreeKey(m_logbook, std::move(record), std::move(key),
                             [this](const QString &summitKey) { return allocateRouteKey(summitKey); });
}
