#pragma once

#include "app/LogbookSetupFlow.h"
#include "history/History.h"
#include "import/ImportWorkflow.h"
#include "logbook/Logbook.h"

#include <memory>

class BatchTakeOver;
class CurrentLogbook;
class GradeDialog;
class HistoryWindow;
class MainWindow;
class PageTextReader;
class SeenRoutesRun;

// Names the application; called right after the application object is made.
void nameApplication();

// One run of the program: the logbook, the main window, the workflow on the window's displays and
// the grade dialog, built in the order start-up builds them.
class Program
{
public:
    // Builds the window and the workflow and runs the window's FormCreate, which reports a logbook
    // whose routes cannot be read (the window comes up anyway). Every save is entered in the
    // history of saves in `historyFile`.
    explicit Program(std::unique_ptr<Logbook> logbook, const QString &historyFile = History::defaultFile());
    ~Program();

    // Builds the grade dialog from the logbook's grade list. Throws when the list cannot be read.
    void buildGradeDialog();

    // Shows the set-up dialog over the window (the window's "Logbuch wechseln …"); a logbook set up
    // there replaces the current one at once, as replaceLogbook() says. "Abbrechen" changes nothing.
    void switchLogbook();

    // From now on the whole run works on the opened logbook: the import is reset (nothing matched
    // or compared on the old logbook can be saved into the new one), the grade dialog is built
    // anew from the new grade list, the window names the new logbook, and the old one is closed.
    void replaceLogbook(OpenedLogbook opened);

    // Opens the window "Verlauf" (the window's "Verlauf …"), or brings it to the front.
    void showHistory();

    Logbook &logbook();
    History &history() { return *m_history; }
    HistoryWindow *historyWindow() { return m_historyWindow.get(); }
    MainWindow &window() { return *m_window; }
    ImportWorkflow &workflow() { return *m_workflow; }
    GradeDialog *gradeDialog() { return m_gradeDialog.get(); }
    BatchTakeOver &batchTakeOver() { return *m_batchTakeOver; }
    SeenRoutesRun &seenRoutes() { return *m_seenRoutes; }

private:
    // Enters the save in the history; false when the history is not kept in this run. The first
    // refusal is told on the logbook line, and the history is not tried again in this run.
    bool recordSave(const SavedRoute &saved);
    void historyNotKept(const QString &why);
    // Remembers that the page belongs to the route (the pages "Neues auf meinen Wegen" visits).
    void rememberPage(const QString &logbook, const QString &address, const QString &reg,
                      const QStringList &commentLines);

    std::unique_ptr<CurrentLogbook> m_logbook;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<PageTextReader> m_lowerBrowserText;
    std::unique_ptr<ImportWorkflow> m_workflow;
    std::unique_ptr<GradeDialog> m_gradeDialog;
    std::unique_ptr<BatchTakeOver> m_batchTakeOver;
    std::unique_ptr<History> m_history;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<SeenRoutesRun> m_seenRoutes;
    bool m_historyNotKept = false;
};

// The program's start-up, event loop and shutdown. Without the alias the user is offered the
// set-up dialog first. Returns the exit code: 1 when no logbook was set up or the grade dialog
// cannot be built (the window is then never shown). An interrupted save that the opening had to
// leave as it is does not stop the start: one box over the opened window tells it.
int runProgram();
