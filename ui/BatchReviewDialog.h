#pragma once

#include "import/BatchPage.h"
#include "import/BatchSave.h"
#include "import/SavedRoute.h"

#include <QDialog>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class GradeDialog;
class ImportDisplays;
class Logbook;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The review of a batch take-over: one row per visited page (summit, route, key, outcome, number
// of new comments). Rows with new comments for a known route come ticked; a row with several
// candidates offers them in a list in its row, with "Neuer Weg" below them: once a stored route is
// chosen the page is compared with it, and ticked when it has new comments; "Neuer Weg" makes it a
// new route, ticked. The choice can change until the row is saved. A new route at a summit of the
// logbook can be ticked; its count is every entry of its page. The selected row's whole outcome
// is shown below the table, with its new comments, or, for a new route, the text it is stored
// with. "Ausgewählte speichern" saves each ticked row on its own (a new route after the grade
// dialog, whose "Abbrechen" skips the row) and then shows a summary naming each route; a failed
// row never stops the others. A double click on a row, or Enter, asks for its page in the lower
// browser. The dialog is not modal: the window stays usable.
//
// Its handlers report failures through the window's failure wrapper (runGuarded on `reports`).
//
// objectNames: "BatchReviewDialog", the heading "BatchHeading", the table "BatchRows", a row's
// candidate list "BatchCandidates", the row's detail "BatchDetail", the comments
// "BatchNewComments", the buttons "BatchSave" and "BatchClose".
class BatchReviewDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { SummitColumn, RouteColumn, KeyColumn, OutcomeColumn, NewCountColumn, ColumnCount };

    // `linkCount`: the pages the run was to visit; fewer rows means the run ended early.
    BatchReviewDialog(QList<BatchPage> pages, int linkCount, Logbook &logbook, ImportDisplays &reports,
                      QWidget *parent = nullptr);

    // The dialog that asks for a new route's grades, looked up at each save (the program builds it
    // anew with each logbook).
    void setGradeDialog(std::function<GradeDialog *()> gradeDialog) { m_gradeDialog = std::move(gradeDialog); }
    // Told of every save after its commit.
    void setSaveListener(SaveListener listener) { m_listener = std::move(listener); }

    // The rows' pages, in the table's order; a candidate chosen is part of its page.
    const QList<BatchPage> &pages() const { return m_pages; }
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    // The list of candidates in the row, or none.
    QComboBox *candidateList(int row) const;
    // The last save of the row, if any.
    std::optional<BatchSave> lastSave(int row) const { return m_saves.value(row); }

    // "Ausgewählte speichern".
    void saveTicked();

signals:
    void openRequested(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void fillTable();
    QList<QWidget *> tabChain() const;
    void showRow(int row);
    void offerCandidates(int row);
    void candidateChosen(int row, int index);
    void updateHeading();
    void showSelectedRow();
    void openRow(int row);
    BatchSave saveRow(int row);
    BatchSave saveNewRouteRow(const BatchPage &page);
    void showSummary(const QList<int> &rows);

    QList<BatchPage> m_pages;
    QList<std::optional<BatchSave>> m_saves;
    int m_linkCount = 0;
    Logbook &m_logbook;
    ImportDisplays &m_reports;
    std::function<GradeDialog *()> m_gradeDialog;
    SaveListener m_listener;
    bool m_saving = false;
    QLabel *m_heading = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_detail = nullptr;
    QPlainTextEdit *m_newComments = nullptr;
    QPushButton *m_save = nullptr;
};
