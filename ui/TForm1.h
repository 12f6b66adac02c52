#pragma once

#include "import/ImportWorkflow.h"
#include "logbook/DataSet.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class BrowserSplitter;
class MainWindowDisplays;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWebEngineView;
class RouteCheckList;

// The main window: two browsers one above the other, and below them the import controls, bound
// to the workflow. Every control's objectName is its member name.
class TForm1 : public QWidget, private ElementTextSource
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    ImportWorkflow &workflow() { return *m_workflow; }
    ImportDisplays &displays();

    // The missing-grade dialog, built after the window; the save of a new route shows it.
    void setGradeInput(GradeInput &grades) { m_gradeInput = &grades; }

    // The inner texts of the elements with the tag ("all": every element) of the browser's current
    // page, in document order, in the Windows-1252 repertoire. Waiting window events run meanwhile.
    QStringList ElementTexts(QWebEngineView &browser, const QString &tag);

private:
    QStringList ElementTexts(const QString &tag) override;

    void buildLayout();
    void bindEvents();

    void FormCreate();
    void SpeedButton1Click();
    void WebBrowser1NewWindow2();
    void BitBtn1Click();
    void CheckListBoxWegeClick();
    void CheckBox1Click();
    void SpeedButton2Click();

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

    TableObject TableWege;
    QueryObject Q1;
    std::unique_ptr<MainWindowDisplays> m_displays;
    std::unique_ptr<ImportWorkflow> m_workflow;
    GradeInput *m_gradeInput = nullptr;
};
