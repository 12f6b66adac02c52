#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The dialog that sets up the logbook: an existing one on this computer (an SQLite file or a folder
// of Paradox tables, chosen with the desktop's file dialog), one on a PostgreSQL server, or the
// demo logbook. The dialog only gathers the choice: `attempt` (given by app/) checks, stores and
// opens it, and throws a Failure whose message the dialog shows; the user can then choose again.
class LogbookSetupDialog : public QDialog
{
    Q_OBJECT

public:
    struct Request
    {
        enum class Way { SqliteFile, ParadoxFolder, Server, Demo };
        Way way = Way::Demo;
        QString path; // SqliteFile, ParadoxFolder
        QString host; // Server
        QString port;
        QString database;
        QString user;
        QString password;
    };
    using Attempt = std::function<void(const Request &request)>;

    // `demoPath` is where the demo logbook is made; the dialog names it.
    LogbookSetupDialog(const QString &demoPath, Attempt attempt, QWidget *parent = nullptr);

    // Shows the dialog modally; true when an attempt succeeded, false after "Abbrechen".
    bool run();

    // For tests: while set, the chooser answers instead of the desktop's file dialog (which cannot be
    // driven offscreen); an empty answer is a cancelled file dialog.
    enum class PathKind { File, Folder };
    using PathChooser = std::function<QString(PathKind kind)>;
    static void setTestPathChooser(PathChooser chooser);

    // For tests: while set, each showing runs the answer inside the dialog's modal loop; the answer
    // fills the inputs and presses the buttons.
    using TestAnswer = std::function<void(LogbookSetupDialog &dialog)>;
    static void setTestAnswer(TestAnswer answer);

    // The problem the last attempt ran into, as shown; empty when there is none.
    QString problem() const;

private:
    void buildLayout(const QString &demoPath);
    void choosePath(PathKind kind);
    void updateEnabled();
    void trySetUp();
    void showProblem(const QString &text);

    Attempt m_attempt;
    Request::Way m_chosenKind = Request::Way::SqliteFile;

    QRadioButton *m_existing = nullptr;
    QLineEdit *m_path = nullptr;
    QToolButton *m_chooseFile = nullptr;
    QToolButton *m_chooseFolder = nullptr;
    QRadioButton *m_server = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QRadioButton *m_demo = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_setUp = nullptr;
    QPushButton *m_cancel = nullptr;
};
