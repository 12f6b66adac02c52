#pragma once

#include "import/ImportDisplays.h"

#include <QMap>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QWidget;
class RouteCheckList;

// A label that sizes itself to its text.
class LabelDisplay : public TextDisplay
{
public:
    explicit LabelDisplay(QLabel &label);
    QString text() const override;
    void setText(const QString &text) override;

private:
    QLabel &m_label;
};

// A memo on a QPlainTextEdit. The widget holds one block per hard line; the memo's text is those
// lines joined by CR LF, so a text that ends in a line break shows an empty last block.
class MemoWidgetDisplay : public MemoDisplay
{
public:
    explicit MemoWidgetDisplay(QPlainTextEdit &memo);
    QString text() const override;
    void setText(const QString &text) override;
    void appendLines(const QStringList &lines) override;
    QStringList lines() const override;

private:
    QPlainTextEdit &m_memo;
};

class RouteListWidgetDisplay : public RouteListDisplay
{
public:
    explicit RouteListWidgetDisplay(RouteCheckList &list);
    void clear() override;
    void addItem(const QString &name) override;
    int count() const override;
    QString item(int index) const override;
    bool isSelected(int index) const override;
    bool isTicked(int index) const override;
    void setTicked(int index, bool ticked) override;

private:
    RouteCheckList &m_list;
};

// The main window's controls as the workflow sees them.
class MainWindowDisplays : public ImportDisplays
{
public:
    struct Controls
    {
        QLabel *LabelWeg, *LabelGrad, *LabelGipfel, *LabelGebiet, *LabelREG;
        QPlainTextEdit *Memo1, *Memo2, *Memo3;
        RouteCheckList *CheckListBoxWege;
        QCheckBox *CheckBox1;
        QWidget *Label1, *Label2, *BitBtn1, *SpeedButton2;
        QWidget *window;
    };

    explicit MainWindowDisplays(const Controls &controls);

    TextDisplay &LabelWeg() override { return m_labelWeg; }
    TextDisplay &LabelGrad() override { return m_labelGrad; }
    TextDisplay &LabelGipfel() override { return m_labelGipfel; }
    TextDisplay &LabelGebiet() override { return m_labelGebiet; }
    TextDisplay &LabelREG() override { return m_labelREG; }
    MemoDisplay &Memo1() override { return m_memo1; }
    MemoDisplay &Memo2() override { return m_memo2; }
    MemoDisplay &Memo3() override { return m_memo3; }
    RouteListDisplay &CheckListBoxWege() override { return m_routeList; }

    void setVisible(Control control, bool visible) override;
    bool isVisible(Control control) const override;
    void setEnabled(Control control, bool enabled) override;
    bool isEnabled(Control control) const override;

    bool isCheckBox1Ticked() const override;
    void setCheckBox1TickedSilently(bool ticked) override;

    void showMessage(MessageKind kind, const QString &text) override;
    void repaintNow() override;

private:
    QWidget &widget(Control control) const;

    Controls m_controls;
    LabelDisplay m_labelWeg, m_labelGrad, m_labelGipfel, m_labelGebiet, m_labelREG;
    MemoWidgetDisplay m_memo1, m_memo2, m_memo3;
    RouteListWidgetDisplay m_routeList;
};
