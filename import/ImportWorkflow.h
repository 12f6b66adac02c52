#pragma once

#include "import/CommentComparison.h"
#include "import/ImportDisplays.h"
#include "import/RoutePage.h"

#include "logbook/Logbook.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the take-over gets the page's text: the inner texts of the elements with a tag of the
// lower browser's current page, in document order, in the Windows-1252 repertoire.
class ElementTextSource
{
public:
    virtual ~ElementTextSource() = default;
    virtual QStringList ElementTexts(const QString &tag) = 0;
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

// The not-found marker: the page's summit is not in the logbook.
inline const QString NotFoundMarker = QStringLiteral("9999");

// The state of the current import and the steps that change it, in the order the window's events
// run them. The window binds its controls to the displays and its events to the steps; tests drive
// it with doubles. All logbook access goes through the one Logbook of the run.
class ImportWorkflow
{
public:
    ImportWorkflow(ImportDisplays &displays, ElementTextSource &page, Logbook &logbook);

    // The import state, for the window and for tests to look at.
    const QString &currentREG() const { return m_currentREG; }
    const QString &currentRGGNr() const { return m_currentRGGNr; }
    const QStringList &pageLines() const { return m_pageLines; }
    const AreaNameTable &areaNameTable() const { return m_areaNames; }

    // Start-up: empties the page lines; fills the area-name table.
    void clearPageLines() { m_pageLines.clear(); }
    void fillAreaNames() { m_areaNames = areaNames(); }

    // The steps.
    void BitBtn1Click();
    void ResetImport();
    void CheckListBoxWegeClick();
    void CheckBox1Click();
    void SpeedButton2Click(GradeInput &grades);

    // Every program-made change of CheckBox1's tick goes through here: a change runs CheckBox1Click
    // at once, setting the state it already has runs nothing. The window runs CheckBox1Click itself
    // for the user's clicks.
    void setCheckBox1Ticked(bool ticked);

private:
    QString ReadRoutePage();
    QString MatchSummitAndRoute(const QString &summitName, const QString &routeName);
    void CompareEntries();
    std::optional<QString> NextRouteREG(const QString &summitKey);
    void saveKnownRoute();
    void saveNewRoute(GradeInput &grades);
    // Stores the row under the key, or under the next free key when another program took it
    // meanwhile; none when the summit is full by then.
    std::optional<QString> storeNewRouteRow(QString key, NewRouteRecord record);

    ImportDisplays &m_displays;
    ElementTextSource &m_page;
    Logbook &m_logbook;

    QString m_currentREG;
    QString m_currentRGGNr;
    QStringList m_pageLines;
    AreaNameTable m_areaNames;

    // What the last comparison found, for the save of a known route.
    struct LastComparison
    {
        QString reg;
        bool complete = false;
        QStringList newLines;
    };
    LastComparison m_lastComparison;
    struct NewRouteInputs
    {
        QString summitKey;
        QString name;
        QString comments;
        quint64 importChange = 0;
    };

    // Counts the steps that change the import, so that a save that waited for the grade dialog
    // sees whether the import it started from is still the current one.
    quint64 m_importChanges = 0;
};
