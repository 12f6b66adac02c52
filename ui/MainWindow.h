#pragma once

#include "import/ImportWorkflow.h"
#include "ui/MainWindowDisplays.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BatchTakeOver;
class BrowserSplitter;
class LogbookStatusLine;
class MainWindowDisplays;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWebEngineView;
class RouteCheckList;
class SeenRoutesRun;

// The main window: two browsers one above the other, and below them the import controls. Every
// control's objectName is its member name, and the handlers keep the controls' names. The window
// opens no logbook: app/ builds the workflow on the window's displays and binds it here.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowDisplays &displays();
    QWebEngineView &lowerBrowser() { return *WebBrowser2; }
    QWebEngineView &upperBrowser() { return *WebBrowser1; }

    // Binds the controls' events to the workflow's steps and runs FormCreate, whose step that
    // opens the routes is `openRoutes` (a failure there is reported; the window comes up anyway).
    void bindWorkflow(ImportWorkflow &workflow, const std::function<void()> &openRoutes);
    ImportWorkflow &workflow() { return *m_workflow; }

    // Binds "Alle Wege dieser Seite" to the batch take-over; a page the batch's review asks for
    // opens in the lower browser, as a new window of the upper one does.
    void bindBatchTakeOver(BatchTakeOver &batch);
    // Binds "Neues auf meinen Wegen" to the run over the remembered route pages.
    void bindSeenRoutes(SeenRoutesRun &run);

    // The line under the import strip that names the logbook and offers to switch it.
    LogbookStatusLine &logbookLine() { return *m_logbookLine; }

    // The missing-grade dialog, built after the window; the save of a new route shows it.
    void setGradeInput(GradeInput &grades) { m_gradeInput = &grades; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildLayout();
    void bindEvents();
    QList<QWidget *> tabChain() const;
    void applyTabOrder();
    void nameForScreenReaders();
    std::optional<ChosenCandidate> chosenCandidate() const;

    void FormCreate(const std::function<void()> &openRoutes);
    void SpeedButton1Click();
    void WebBrowser1NewWindow2();
    void BitBtn1Click();
    void CheckListBoxWegeClick();
    void CheckBox1Click();
    void SpeedButton2Click();
    void BitBtnAlleWegeClick();
    void BitBtnMeineWegeClick();
    void openInLowerBrowser(const QUrl &url);

    BrowserSplitter *Splitter1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel4 = nullptr;
    QFrame *Panel5 = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;
    QWebEngineView *WebBrowser2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLabel *LabelGebiet = nullptr;
    QLabel *LabelGipfel = nullptr;
    QLabel *LabelWeg = nullptr;
    QLabel *LabelGrad = nullptr;
    QLabel *LabelREG = nullptr;
    QLabel *Label111 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QLabel *Label1 = nullptr;
    RouteCheckList *CheckListBoxWege = nullptr;
    QLabel *Label2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QPushButton *BitBtnAlleWege = nullptr;
    QPushButton *BitBtnMeineWege = nullptr;

    LogbookStatusLine *m_logbookLine = nullptr;

    std::unique_ptr<MainWindowDisplays> m_displays;
    ImportWorkflow *m_workflow = nullptr;
    GradeInput *m_gradeInput = nullptr;
    BatchTakeOver *m_batch = nullptr;
    SeenRoutesRun *m_seenRoutes = nullptr;
};
