#pragma once

#include "import/ImportDisplays.h"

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
    void setText(const QString &text) override;

    // What the label shows, for tests to look at.
    QString text() const;

private:
    QLabel &m_label;
};

// Lines shown in a QPlainTextEdit: one block per hard line. The widget may wrap long lines.
class MemoWidgetDisplay : public LinesDisplay
{
public:
    explicit MemoWidgetDisplay(QPlainTextEdit &memo);
    void setText(const QString &text) override;
    void appendLines(const QStringList &lines) override;

    // What the widget shows, for tests to look at: its blocks joined by CR LF, and its hard lines.
    QString text() const;
    QStringList lines() const;
    int lineCount() const { return int(lines().size()); }

private:
    QPlainTextEdit &m_memo;
};

class RouteListWidgetDisplay : public CandidateDisplay
{
public:
    explicit RouteListWidgetDisplay(RouteCheckList &list);
    void clear() override;
    void addItem(const QString &name) override;
    void setTicked(int index, bool ticked) override;
    void untickAll() override;

    bool isTicked(int index) const;

private:
    RouteCheckList &m_list;
};

// The main window's controls in the roles the import shows things in.
class MainWindowDisplays : public ImportDisplays
{
public:
    struct Controls
    {
        QLabel *area, *summit, *routeName, *grade, *routeKey;
        QPlainTextEdit *pageComments, *storedComments, *newComments;
        RouteCheckList *candidates;
        QWidget *candidatesHeading, *newRouteHeading;
        QCheckBox *newRouteBox;
        QWidget *takeOverButton, *saveButton;
        QWidget *window;
    };

    explicit MainWindowDisplays(const Controls &controls);

    LabelDisplay &area() override { return m_area; }
    LabelDisplay &summit() override { return m_summit; }
    LabelDisplay &routeName() override { return m_routeName; }
    LabelDisplay &grade() override { return m_grade; }
    LabelDisplay &routeKey() override { return m_routeKey; }
    MemoWidgetDisplay &pageComments() override { return m_pageComments; }
    MemoWidgetDisplay &storedComments() override { return m_storedComments; }
    MemoWidgetDisplay &newComments() override { return m_newComments; }
    RouteListWidgetDisplay &candidates() override { return m_candidates; }

    void setVisible(Control control, bool visible) override;
    void setEnabled(Control control, bool enabled) override;
    void setNewRouteTickedSilently(bool ticked) override;

    void showMessage(MessageKind kind, const QString &text) override;
    void repaintNow() override;

    // The controls' own states, for tests to look at, also while the window is not shown yet.
    bool isVisible(Control control) const;
    bool isEnabled(Control control) const;
    bool isNewRouteTicked() const;

private:
    QWidget &widget(Control control) const;

    Controls m_controls;
    LabelDisplay m_area, m_summit, m_routeName, m_grade, m_routeKey;
    MemoWidgetDisplay m_pageComments, m_storedComments, m_newComments;
    RouteListWidgetDisplay m_candidates;
};
