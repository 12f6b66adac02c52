#pragma once

#include <QString>
#include <QStringList>

// What the import shows, in roles. The workflow only writes here and never reads anything back:
// its state is its own. The window binds each role to one of its controls (docs/ARCHITECTURE.md);
// tests bind them to recording doubles.

// A one-line text: area, summit, route name, grade, route key.
class TextDisplay
{
public:
    virtual ~TextDisplay() = default;
    virtual void setText(const QString &text) = 0;
};

// Lines of comments. A text given whole keeps its own line breaks (CR LF, lone CR or lone LF);
// appended lines are each followed by CR LF, and a text that does not end in a line break gets
// one first (see MemoText). The widget may wrap long lines for display only.
class LinesDisplay
{
public:
    virtual ~LinesDisplay() = default;
    virtual void setText(const QString &text) = 0;
    virtual void appendLines(const QStringList &lines) = 0;

    void clear() { setText(QString()); }
};

// The candidate list: route names kept sorted (see GermanNameOrder), a tick per item.
class CandidateDisplay
{
public:
    virtual ~CandidateDisplay() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString &name) = 0;
    virtual void setTicked(int index, bool ticked) = 0;
    virtual void untickAll() = 0;
};

// The controls whose visibility or enabled state the import changes.
enum class Control {
    Candidates,        // the candidate list
    CandidatesHeading, // heads the candidate list
    NewRouteHeading,   // heads the new-route box
    NewRouteBox,       // declares the page's route a new one
    TakeOverButton,
    SaveButton,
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

    virtual TextDisplay &area() = 0;
    virtual TextDisplay &summit() = 0;
    virtual TextDisplay &routeName() = 0;
    virtual TextDisplay &grade() = 0;
    virtual TextDisplay &routeKey() = 0;
    virtual LinesDisplay &pageComments() = 0;
    virtual LinesDisplay &storedComments() = 0;
    virtual LinesDisplay &newComments() = 0;
    virtual CandidateDisplay &candidates() = 0;

    virtual void setVisible(Control control, bool visible) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;

    // Shows the new-route box's tick. Runs no step: program-made changes go through
    // ImportWorkflow::setNewRouteTicked, which applies the tick rule.
    virtual void setNewRouteTickedSilently(bool ticked) = 0;

    // A modal message with one OK button; returns when the user has closed it.
    virtual void showMessage(MessageKind kind, const QString &text) = 0;
    // Draws the window now, before a slow step.
    virtual void repaintNow() = 0;
};
