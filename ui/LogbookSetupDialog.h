#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class Failure;

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The dialog that sets up the logbook: an existing one on this computer (an SQLite file or a folder
// of Paradox tables, chosen with the desktop's file dialog), one on a PostgreSQL server, or the
// demo logbook. The dialog only gathers the choice: `attempt` (given by app/) checks, stores and
// opens it, and throws a Failure whose message the dialog shows, growing to hold it; the input at
// fault gets the focus with its text selected, and the user can choose again. Opened to switch
// from a logbook in use, it names that logbook and says "Logbuch wechseln".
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

    struct Setting
    {
        QString demoPath;       // where the demo logbook is made
        QString passwordFile;   // where a server's password is stored
        // Switching from the logbook in use: where it is, empty when it could not be opened.
        // None at the first set-up.
        std::optional<QString> currentLogbook;
    };

    LogbookSetupDialog(const Setting &setting, Attempt attempt, QWidget *parent = nullptr);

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout(const Setting &setting);
    void choosePath(PathKind kind);
    void updateEnabled();
    void trySetUp();
    void showProblem(const QString &text, QWidget *atFault = nullptr);
    QWidget *inputAtFault(const Failure &failure) const;
    void fitToContents();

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
