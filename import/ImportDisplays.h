#pragma once

#include <QString>
#include <QStringList>

// The window's controls as the workflow sees them. The real window binds each to the control of
// the same name; tests bind them to recording doubles.

// A label's text.
class TextDisplay
{
public:
    virtual ~TextDisplay() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// A memo. Its lines are its hard lines: the text split at CR LF, lone CR or lone LF, with no empty
// line after a final line break (see MemoText). The widget may wrap long lines for display only.
class MemoDisplay
{
public:
    virtual ~MemoDisplay() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // Appends each line followed by CR LF.
    virtual void appendLines(const QStringList &lines) = 0;
    virtual QStringList lines() const = 0;

    void clear() { setText(QString()); }
    void appendLine(const QString &line) { appendLines(QStringList{line}); }
    int lineCount() const { return int(lines().size()); }
};

// The candidate list: route names kept sorted (see GermanNameOrder), a tick per item, at most one
// selected item.
class RouteListDisplay
{
public:
    virtual ~RouteListDisplay() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString &name) = 0;
    virtual int count() const = 0;
    virtual QString item(int index) const = 0;
    virtual bool isSelected(int index) const = 0;
    virtual bool isTicked(int index) const = 0;
    virtual void setTicked(int index, bool ticked) = 0;
};

enum class Control {
    CheckListBoxWege,
    Label1,
    Label2,
    CheckBox1,
    BitBtn1,
    SpeedButton2,
};

enum class MessageKind {
    Error,       // caption "Fehler", error icon
    Information, // caption "Information", information icon
    ErrorReport, // the default error report: caption = application title, error icon
};

class ImportDisplays
{
public:
    virtual ~ImportDisplays() = default;

    virtual TextDisplay &LabelWeg() = 0;
    virtual TextDisplay &LabelGrad() = 0;
    virtual TextDisplay &LabelGipfel() = 0;
    virtual TextDisplay &LabelGebiet() = 0;
    virtual TextDisplay &LabelREG() = 0;
    virtual MemoDisplay &Memo1() = 0;
    virtual MemoDisplay &Memo2() = 0;
    virtual MemoDisplay &Memo3() = 0;
    virtual RouteListDisplay &CheckListBoxWege() = 0;

    virtual void setVisible(Control control, bool visible) = 0;
    virtual bool isVisible(Control control) const = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual bool isEnabled(Control control) const = 0;

    // The tick of CheckBox1 as the widget holds it. Setting it here runs no handler: program-made
    // changes go through ImportWorkflow::setCheckBox1Ticked, which applies the click rule.
    virtual bool isCheckBox1Ticked() const = 0;
    virtual void setCheckBox1TickedSilently(bool ticked) = 0;

    // A modal message with one OK button; returns when the user has closed it.
    virtual void showMessage(MessageKind kind, const QString &text) = 0;
    // Draws the window now, before a slow step.
    virtual void repaintNow() = 0;
};
