#pragma once

#include "import/CommentComparison.h"
#include "import/ImportDisplays.h"
#include "import/RoutePage.h"
#include "import/SavedRoute.h"

#include "logbook/Logbook.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the take-over gets the page's text: the inner texts of the elements with a tag of the
// lower browser's current page, in document order, as the browser gives them.
class ElementTextSource
{
public:
    virtual ~ElementTextSource() = default;
    virtual QStringList elementTexts(const QString &tag) = 0;
    // The address of the page the texts come from; empty when it is not known.
    virtual QString address() const { return QString(); }
};

// What the save of a new route reads from the missing-grade dialog.
class GradeInput
{
public:
    virtual ~GradeInput() = default;
    // Shows the dialog modally and returns when it is closed, by either button.
    virtual void showModal() = 0;
    virtual std::optional<QString> grade() const = 0;               // Box_NeuerWeg_GRD
    virtual std::optional<QString> gradeWithoutSupport() const = 0; // Box_NeuerWeg_GRDOU
    virtual std::optional<QString> redPointGrade() const = 0;       // Box_NeuerWeg_GRDRP
    virtual QString jumpGrade() const = 0;                          // Box_NeuerWeg_GRDSprung
    // Back to nothing chosen and empty texts, after a stored new route.
    virtual void reset() = 0;
};

// Puts the grades the dialog holds into the new route's row. Fails, with the message the user
// sees, when no grade is chosen in "Grad af".
void takeGrades(const GradeInput &grades, NewRouteRecord &record);

// The page as the last take-over read it, as far as the page went.
struct ImportPage
{
    QStringList lines; // in the Windows-1252 repertoire
    QStringList commentLines;
    QString address; // where the page was read; empty when not known
};

// What the page was matched to in the logbook.
struct RouteMatch
{
    // The page's summit is not in the logbook: there is nothing to compare or to save.
    bool summitMissing = false;
    QString summitName; // as shown: the page's, or its swapped form that was found
    QString summitKey;
    QString routeKey; // empty: the page's route is a new one
    // The route's name as shown: the page's, or the stored name it was matched to.
    QString routeName;
    // The stored names offered when the page's route matched none, in the list's order.
    QStringList candidates;
};

// The last comparison of the page's comments with the stored ones.
struct ComparisonOutcome
{
    enum class State { NotRun, Completed, Failed };
    State state = State::NotRun;
    QString routeKey; // the key it ran with
    QStringList newLines;
};

// The user's choice in the candidate list: its row as shown and its name.
struct ChosenCandidate
{
    int row = 0;
    QString name;
};

// The state of the current import and the steps that change it, in the order the window's events
// run them. The workflow keeps its state as values and only shows it on the displays; tests drive
// it with doubles. All logbook access goes through the one Logbook of the run.
class ImportWorkflow
{
public:
    ImportWorkflow(ImportDisplays &displays, ElementTextSource &page, Logbook &logbook);

    // The import state, for the window and for tests to look at.
    const ImportPage &page() const { return m_page; }
    const QStringList &pageLines() const { return m_page.lines; }
    const RouteMatch &match() const { return m_match; }
    const QString &routeKey() const { return m_match.routeKey; }
    const QString &summitKey() const { return m_match.summitKey; }
    bool summitMissing() const { return m_match.summitMissing; }
    const QString &storedComments() const { return m_storedComments; }
    const ComparisonOutcome &comparison() const { return m_comparison; }
    bool newRouteTicked() const { return m_newRouteTicked; }
    const AreaNameTable &areaNameTable() const { return m_areaNames; }
    // What a save of a new route would store now, but for its key and grades.
    NewRouteRecord newRouteRecord() const;

    // Start-up: empties the page lines; fills the area-name table.
    void clearPageLines() { m_page.lines.clear(); }
    void fillAreaNames() { m_areaNames = areaNames(); }

    // The steps.
    // Reads the lower browser's page, matches it to the logbook and compares the comments.
    void takeOver();
    // A new page arrived in the lower browser: the import starts over.
    void reset();
    // The user chose a stored route in the candidate list (none: a click beside the items).
    void pickCandidate(const std::optional<ChosenCandidate> &chosen);
    // The user ticked or unticked the new-route box; a tick makes the page's route a new one.
    void markAsNew(bool ticked);
    // Appends the new comments to the route, or stores the page's route as a new one.
    void save(GradeInput &grades);

    // Told of every save after its commit (the history of saves). A failure there never undoes the
    // save: the user is told that it cannot be undone from the window.
    void setSaveListener(SaveListener listener) { m_saveListener = std::move(listener); }
    // Told of every comparison of the page with a stored route (the pages the program has seen).
    void setMatchListener(MatchListener listener) { m_matchListener = std::move(listener); }

    // Every program-made change of the new-route tick goes through here: a change runs markAsNew
    // at once, setting the tick it already has runs nothing.
    void setNewRouteTicked(bool ticked);

private:
    void readRoutePage();
    void matchSummitAndRoute(const QString &summitName, const QString &routeName);
    void compareEntries();
    void showCandidateChoice(bool visible);
    void setRouteKey(const QString &key);
    std::optional<QString> allocateRouteKey(const QString &summitKey);
    void saveKnownRoute();
    void saveNewRoute(GradeInput &grades);
    void forgetAllocatedKey();
    // Stores the row under the key, or under the next free key when another program took it
    // meanwhile; none when the summit is full by then.
    std::optional<QString> storeNewRouteRow(QString key, NewRouteRecord record);
    void tellSaved(SavedRoute saved);
    void tellMatched();

    ImportDisplays &m_displays;
    ElementTextSource &m_pageSource;
    Logbook &m_logbook;

    ImportPage m_page;
    RouteMatch m_match;
    QString m_storedComments;
    ComparisonOutcome m_comparison;
    bool m_newRouteTicked = false;
    AreaNameTable m_areaNames;
    SaveListener m_saveListener;
    MatchListener m_matchListener;

    // Counts the steps that change the import, so that a save that waited for the grade dialog
    // sees whether the import it started from is still the current one.
    quint64 m_importChanges = 0;
};
