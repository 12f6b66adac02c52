#pragma once

#include "history/HistoryEntry.h"

#include <QDialog>
#include <QList>

#include <functional>

class History;
class HistoryModel;
class HistoryFilter;
class Logbook;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;

// The window "Verlauf": the saves the history holds, newest first, for the logbook open now (all
// logbooks on request), filtered by summit or route; the selected entry's text; "Rückgängig" for
// the selected entries after a question that says what will happen, and a message with what
// came of each. Undo goes to the logbook open now only.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    HistoryWindow(History &history, Logbook &logbook, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Reads the history again (after a save, or another program's undo).
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void showSelected();
    // Gives the text pane the height its text needs, taken from the list as far as the list keeps
    // a few rows.
    void fitText();
    void undoSelected();
    // The selected entries, as listed or whole (read from the history).
    QList<HistoryEntry> selectedEntries(bool whole) const;

    History &m_history;
    Logbook &m_logbook;
    HistoryModel *m_model = nullptr;
    HistoryFilter *m_filter = nullptr;

    QLabel *m_notice = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_allLogbooks = nullptr;
    QTableView *m_list = nullptr;
    QSplitter *m_splitter = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_close = nullptr;
};
