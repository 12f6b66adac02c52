#include "app/ProgramStart.h"

#include "app/CurrentLogbook.h"
#include "app/LogbookSetupFlow.h"
#include "import/FailureGuard.h"
#include "logbook/EngineConfig.h"
#include "app/StartupMeasurement.h"
#include "stores/OpenLogbook.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchTakeOver.h"
#include "ui/GradeDialog.h"
#include "ui/HistoryWindow.h"
#include "ui/LogbookStatusLine.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/PageTextReader.h"
#include "ui/SeenRoutesRun.h"
#include "history/HistoryLog.h"

#include <QApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>

#include <exception>

#ifndef ZW_VERSION
#error "ZW_VERSION must name the program's version"
#endif

namespace {

const QString LogbookAlias = QStringLiteral("HEFTBASIS");

void reportApplicationError(const QString &message)
{
    MessageBoxes::show(nullptr, QStringLiteral("Anwendungsfehler"), QMessageBox::Critical, message);
}

void tellInterruptedSave(QWidget *window, const InterruptedSave &save)
{
    MessageBoxes::show(window, QStringLiteral("Speichern unterbrochen"), QMessageBox::Warning, interruptedSaveNotice(save));
}

} // namespace

void nameApplication()
{
    // The application name, not a display name: Qt would append a display name to every caption.
    QApplication::setApplicationName(QStringLiteral("Zackenwelt Import"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zackenwelt-import"));
}

Program::Program(std::unique_ptr<Logbook> logbook, const QString &historyFile)
    : m_logbook(std::make_unique<CurrentLogbook>(std::move(logbook)))
    , m_window(std::make_unique<MainWindow>())
    , m_lowerBrowserText(std::make_unique<PageTextReader>(m_window->lowerBrowser(), QStringLiteral("unteren Browser")))
    , m_workflow(std::make_unique<ImportWorkflow>(m_window->displays(), *m_lowerBrowserText, *m_logbook))
{
    // Opening the routes: the comments of no route, which every store answers through the routes'
    // key at once (the routes of an empty summit key would read every route on Paradox tables).
    m_window->bindWorkflow(*m_workflow, [this] { m_logbook->storedComments(QString()); });
    m_batchTakeOver = std::make_unique<BatchTakeOver>(*m_window->upperBrowser().page(), *m_logbook, *m_window,
                                                      m_window->displays());
    m_batchTakeOver->setGradeDialog([this] { return m_gradeDialog.get(); });
    m_window->bindBatchTakeOver(*m_batchTakeOver);
    m_window->logbookLine().showLocation(m_logbook->location());
    QObject::connect(&m_window->logbookLine(), &LogbookStatusLine::switchRequested, m_window.get(), [this] {
        runGuarded(m_window->displays(), [this] { switchLogbook(); });
    });

    m_history = std::make_unique<History>(historyFile);
    if (!m_history->isWritable())
        historyNotKept(m_history->notice().isEmpty() ? QStringLiteral("Der Verlauf %1 kann nicht geschrieben werden.")
                                                           .arg(m_history->file())
                                                     : m_history->notice());
    // Single saves and the batch's saves go into the history alike. A history that cannot be
    // written is told once, on the logbook line; the single save then says nothing more, and the
    // batch's row says that it cannot be undone from the window.
    m_workflow->setSaveListener([this](const SavedRoute &saved) { recordSave(saved); });
    m_workflow->setMatchListener([this](const MatchedPage &page) {
        rememberPage(page.logbook, page.pageAddress, page.reg, page.commentLines);
    });
    m_seenRoutes = std::make_unique<SeenRoutesRun>(*m_history, *m_logbook, *m_batchTakeOver, *m_window);
    m_window->bindSeenRoutes(*m_seenRoutes);
    m_batchTakeOver->setSaveListener([this](const SavedRoute &saved) {
        if (!recordSave(saved))
            throw Failure(m_window->logbookLine().historyNotKept());
    });
    QObject::connect(&m_window->logbookLine(), &LogbookStatusLine::historyRequested, m_window.get(), [this] {
        runGuarded(m_window->displays(), [this] { showHistory(); });
    });
}

bool Program::recordSave(const SavedRoute &saved)
{
    if (m_historyNotKept)
        return false;
    try {
        m_history->record(saved);
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "save not entered in the history:" << failure.message();
        historyNotKept(failure.message() + QStringLiteral("\n\nWas in diesem Lauf gespeichert wird, kommt nicht in den Verlauf "
                                                          "und kann nicht im Fenster „Verlauf“ rückgängig gemacht werden."));
        return false;
    }
    if (m_historyWindow && m_historyWindow->isVisible())
        m_historyWindow->reload();
    // A save ties its page to the route it went to (a candidate chosen, a new route).
    rememberPage(saved.logbook, saved.pageAddress, saved.reg, QStringList());
    return true;
}

void Program::historyNotKept(const QString &why)
{
    m_historyNotKept = true;
    m_window->logbookLine().showHistoryNotKept(why);
}

void Program::rememberPage(const QString &logbook, const QString &address, const QString &reg,
                           const QStringList &commentLines)
{
    if (!SeenPages::isWebPage(address) || reg.isEmpty() || !m_history->isWritable() || m_historyNotKept)
        return;
    SeenPage page;
    page.logbook = logbook;
    page.address = address;
    page.reg = reg;
    page.visitedAt = QDateTime::currentDateTimeUtc();
    page.newestStamp = SeenPages::newestStampOf(commentLines);
    // Remembering is the program's own affair: a history that refuses never fails the import.
    try {
        m_history->rememberPage(page);
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "route page not remembered:" << address << failure.message();
    }
}

void Program::showHistory()
{
    if (!m_historyWindow)
        m_historyWindow = std::make_unique<HistoryWindow>(*m_history, *m_logbook, m_window.get());
    else
        m_historyWindow->reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

Program::~Program() = default;

void Program::buildGradeDialog()
{
    m_gradeDialog = std::make_unique<GradeDialog>(m_logbook->grades(), m_window.get());
    m_window->setGradeInput(*m_gradeDialog);
}

Logbook &Program::logbook()
{
    return *m_logbook;
}

void Program::switchLogbook()
{
    if (m_gradeDialog && m_gradeDialog->isVisible())
        throw Failure(QStringLiteral("Bitte erst den Dialog für die Grade schließen, dann das Logbuch wechseln"));
    // The batch's rows were found and compared on the logbook open now; they are never saved into another.
    const auto shown = [](const QWidget *widget) { return widget && widget->isVisible(); };
    if (shown(m_batchTakeOver->progress()) || shown(m_batchTakeOver->review()))
        throw Failure(QStringLiteral("Bitte erst die Übernahme aller Wege beenden und ihre Übersicht schließen, dann das Logbuch wechseln"));
    std::optional<OpenedLogbook> opened = setUpLogbook(LogbookAlias, m_window.get(), m_logbook->location());
    if (!opened)
        return;
    const std::optional<InterruptedSave> setAside = std::move(opened->setAside);
    replaceLogbook(std::move(*opened));
    if (setAside)
        tellInterruptedSave(m_window.get(), *setAside);
}

void Program::replaceLogbook(OpenedLogbook opened)
{
    auto gradeDialog = std::make_unique<GradeDialog>(opened.grades, m_window.get());
    m_workflow->reset();
    // A start on a logbook that could not be opened left the area names unfilled.
    m_workflow->fillAreaNames();
    m_logbook->replace(std::move(opened.logbook));
    m_window->setGradeInput(*gradeDialog);
    m_gradeDialog = std::move(gradeDialog);
    m_window->logbookLine().showLocation(m_logbook->location());
    if (m_historyWindow && m_historyWindow->isVisible())
        m_historyWindow->reload();
}

int runProgram()
{
    std::unique_ptr<Logbook> logbook;
    QString aliasMissing;
    // An interrupted save that the opening left as it is: told once, over the opened window.
    std::optional<InterruptedSave> setAside;
    try {
        logbook = openLogbook(LogbookAlias, &setAside);
    } catch (const EngineConfig::AliasNotDefined &missing) {
        aliasMissing = missing.message();
    } catch (const Failure &failure) {
        // Reported by the window's start, as a routes table that cannot be opened.
        logbook = std::make_unique<UnavailableLogbook>(failure.message());
    }
    if (!aliasMissing.isEmpty()) {
        // Most likely the first start, from the menu: the logbook is set up here, or the run ends.
        std::optional<OpenedLogbook> opened = setUpAtFirstStart(LogbookAlias);
        if (!opened) {
            // Declined on purpose, not a crash: the box says so and how to go on.
            MessageBoxes::show(nullptr, QApplication::applicationName(), QMessageBox::Information,
                               QStringLiteral("Zackenwelt Import wird beendet, weil noch kein Logbuch eingerichtet ist.\n"
                                              "\n"
                                              "Beim nächsten Start bietet das Programm die Einrichtung wieder an."));
            return 1;
        }
        logbook = std::move(opened->logbook);
        setAside = std::move(opened->setAside);
    }
    Program program(std::move(logbook));

    // A failure while the dialog is built ends the program before the window is shown.
    try {
        program.buildGradeDialog();
    } catch (const Failure &failure) {
        reportApplicationError(failure.message());
        return 1;
    } catch (const std::exception &error) {
        reportApplicationError(QString::fromLocal8Bit(error.what()));
        return 1;
    }

    MainWindow &Form1 = program.window();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        Form1.move(screen->availableGeometry().center() - Form1.rect().center());
    StartupMeasurement::installIfRequested(Form1, [&program] {
        runGuarded(program.window().displays(), [&program] { program.workflow().takeOver(); });
    });
    Form1.show();
    if (setAside)
        QTimer::singleShot(0, &Form1, [&Form1, save = *setAside] { tellInterruptedSave(&Form1, save); });
    // A history that was set aside, or cannot be written, is told once the window is there.
    if (const QString notice = program.history().notice(); !notice.isEmpty())
        QTimer::singleShot(0, &Form1, [&Form1, notice] {
            MessageBoxes::show(&Form1, QStringLiteral("Verlauf"), QMessageBox::Warning, notice);
        });
    return QApplication::exec();
}
