#pragma once

#include "import/BatchPage.h"

#include <QDialog>
#include <QList>
#include <QUrl>

class ImportDisplays;
class Logbook;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The review of a batch take-over: one row per visited page (summit, route, key, outcome, number
// of new comments). Rows with new comments for a known route come ticked; the selected row's new
// comments are shown below the table. "Ausgewählte speichern" saves each ticked row on its own
// (saveNewComments) and then shows a summary; a failed row never stops the others. A double click
// on a row that needs a decision (candidates, new route) asks for its page in the lower browser,
// where the single take-over handles it. The dialog is not modal: the window stays usable.
//
// Its handlers report failures through the window's failure wrapper (runGuarded on `reports`).
//
// objectNames: "BatchReviewDialog", the table "BatchRows", the comments "BatchNewComments", the
// buttons "BatchSave" and "BatchClose".
class BatchReviewDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { SummitColumn, RouteColumn, KeyColumn, OutcomeColumn, NewCountColumn, ColumnCount };

    BatchReviewDialog(QList<BatchPage> pages, Logbook &logbook, ImportDisplays &reports, QWidget *parent = nullptr);

    // The rows' pages, in the table's order.
    const QList<BatchPage> &pages() const { return m_pages; }
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);

    // "Ausgewählte speichern".
    void saveTicked();

signals:
    void openRequested(const QUrl &url);

private:
    void fillTable();
    void showNewComments();
    void rowDoubleClicked(int row);

    QList<BatchPage> m_pages;
    Logbook &m_logbook;
    ImportDisplays &m_reports;
    QLabel *m_heading = nullptr;
    QTableWidget *m_table = nullptr;
    QPlainTextEdit *m_newComments = nullptr;
    QPushButton *m_save = nullptr;
};
