#pragma once

#include "import/ImportDisplays.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class TableObject;
class QueryObject;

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
    virtual std::optional<QString> grade() const = 0;             // Box_NeuerWeg_GRD
    virtual std::optional<QString> gradeWithoutSupport() const = 0; // Box_NeuerWeg_GRDOU
    virtual std::optional<QString> redPointGrade() const = 0;      // Box_NeuerWeg_GRDRP
    virtual QString jumpGrade() const = 0;                         // Box_NeuerWeg_GRDSprung
    // Back to nothing chosen and empty texts, after a stored new route.
    virtual void reset() = 0;
};

// The not-found marker: the page's summit is not in the logbook.
inline const QString NotFoundMarker = QStringLiteral("9999");

// The state of the current import and the steps that change it. The window binds its controls to
// the displays and its events to the steps; tests drive it with doubles.
class ImportWorkflow
{
public:
    ImportWorkflow(ImportDisplays &displays, ElementTextSource &page, TableObject &tableWege,
                   QueryObject &q1);
    virtual ~ImportWorkflow() = default;

    // Import state.
    QString CurrentREG;
    QString CurrentRGGNr;
    QStringList PageLines;

    // Area-name table, indexes 1 to 13 (index 0 unused); empty until filled at start-up.
    std::array<QString, 14> AreaNamePage;
    std::array<QString, 14> AreaNameLocal;
    void fillAreaNames();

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

    QString ReadRoutePage();
    virtual QString MatchSummitAndRoute(const QString &summitName, const QString &routeName);
    virtual void CompareEntries();
    std::optional<QString> NextRouteREG(const QString &summitKey);

    static QString EntryStamp(const QString &line);

    ImportDisplays &displays() { return m_displays; }

    // What the last comparison found, for the save of a known route: only the lines it found new
    // are appended when the stored comments hold a stamp.
    struct LastComparison
    {
        QString reg;
        bool complete = false;
        bool storedStampFound = false;
        QStringList newLines;
    };
    const LastComparison &lastComparison() const { return m_lastComparison; }

protected:
    ImportDisplays &m_displays;
    ElementTextSource &m_page;
    TableObject &m_tableWege;
    QueryObject &m_q1;
    LastComparison m_lastComparison;
};
