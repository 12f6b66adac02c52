/*
 * Test doubles for the import window's displays. Labels and memos keep the text last written. The
 * candidate list keeps its names in German name order and tracks one selection plus a tick per
 * item. DisplayDoubles owns one of each and also records control visibility, enablement, messages
 * and repaints, so a test can inspect everything the workflow showed. PageDouble and GradeDouble
 * supply page text and grade-dialog answers, with hooks to throw a failure or to script the user's
 * input.
 */
#pragma once

#include "import/GermanNameOrder.h"
#include "import/ImportDisplays.h"
#include "import/ImportWorkflow.h"
#include "import/MemoText.h"
#include "logbook/Failure.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <algorithm>
#include <functional>
#include <optional>

// Recording doubles of the window's displays, for driving the workflow without a window.

class LabelDouble : public TextDisplay
{
public:
    QString text() const { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    // Starts as a single space, not empty, so text() of a label that was never written returns "
    // ".
    QString m_text = QStringLiteral(" ");
};

class MemoDouble : public LinesDisplay
{
public:
    QString text() const { return m_text; }
    void setText(const QString &text) override { m_text = text; }
    void appendLines(const QStringList &lines) override
    {
        // Joining is delegated to MemoText::withAppendedLines, and lines() splits the text back
        // with MemoText::lines.
        m_text = MemoText::withAppendedLines(std::move(m_text), lines);
    }
    QStringList lines() const { return MemoText::lines(m_text); }
    void appendLine(const QString &line) { appendLines(QStringList{line}); }

private:
    QString m_text;
};

class RouteListDouble : public CandidateDisplay
{
public:
    struct Item
    {
        QString name;
        bool ticked = false;
    };

    void clear() override
    {
        m_items.clear();
        // -1 means no selection; clearing drops the selection along with the items.
        m_selected = -1;
    }
    void addItem(const QString &name) override
    {
        // Sorted insertion after equal names, as a sorted list box keeps them.
        auto pos = std::upper_bound(m_items.begin(), m_items.end(), name,
                                    [](const QString &n, const Item &item) { return germanNameLess(n, item.name); });
        // Keeps the selection on the same name. For example, with items [A, C] and C selected at
        // 1, adding B inserts at index 1, so the selection moves to 2 and still marks C.
        const int index = int(pos - m_items.begin());
        m_items.insert(pos, Item{name, false});
        if (m_selected >= index)
            ++m_selected;
    }
    // index must lie in 0..count()-1.
    void setTicked(int index, bool ticked) override { m_items[index].ticked = ticked; }
    void untickAll() override
    {
        for (Item &item : m_items)
            item.ticked = false;
    }

    int count() const { return int(m_items.size()); }
    QString item(int index) const { return m_items.at(index).name; }
    bool isSelected(int index) const { return index == m_selected; }
    bool isTicked(int index) const { return m_items.at(index).ticked; }
    // The user's selection of an item, as the candidate step is then given it.
    std::optional<ChosenCandidate> select(int index)
    {
        // Stored even when out of range, so isSelected reports it; only an in-range index yields a
        // ChosenCandidate, with the item's current name.
        m_selected = index;
        if (index < 0 || index >= count())
            return std::nullopt;
        return ChosenCandidate{index, item(index)};
    }
    // First exact, case-sensitive match, so among duplicate names the earliest index is returned;
    // -1 when none matches.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < count(); ++i)
            if (m_items.at(i).name == name)
                return i;
        return -1;
    }
    QStringList names() const
    {
        QStringList result;
        for (const Item &item : m_items)
            result << item.name;
        return result;
    }
    QList<int> tickedIndexes() const
    {
        QList<int> result;
        for (int i = 0; i < count(); ++i)
            if (m_items.at(i).ticked)
                result << i;
        return result;
    }

private:
    QList<Item> m_items;
    int m_selected = -1;
};

class DisplayDoubles : public ImportDisplays
{
public:
    struct Message
    {
        MessageKind kind;
        QString text;
    };

    LabelDouble &area() override { return m_area; }
    LabelDouble &summit() override { return m_summit; }
    LabelDouble &routeName() override { return m_routeName; }
    LabelDouble &grade() override { return m_grade; }
    LabelDouble &routeKey() override { return m_routeKey; }
    MemoDouble &pageComments() override { return m_pageComments; }
    MemoDouble &storedComments() override { return m_storedComments; }
    MemoDouble &newComments() override { return m_newComments; }
    RouteListDouble &candidates() override { return m_candidates; }

    void setVisible(Control control, bool visible) override { m_visible[control] = visible; }
    // A control never set reads as hidden, and likewise as disabled below.
    bool isVisible(Control control) const { return m_visible.value(control, false); }
    void setEnabled(Control control, bool enabled) override { m_enabled[control] = enabled; }
    bool isEnabled(Control control) const { return m_enabled.value(control, false); }

    bool isNewRouteTicked() const { return m_ticked; }
    // Only stores the value; nothing else is notified.
    void setNewRouteTickedSilently(bool ticked) override { m_ticked = ticked; }

    void showMessage(MessageKind kind, const QString &text) override
    {
        // Recorded before onMessage runs, so the hook already finds this message in messages.
        messages.append(Message{kind, text});
        if (onMessage)
            onMessage(kind, text);
    }
    void repaintNow() override { ++repaints; }

    QStringList messageTexts() const
    {
        QStringList result;
        for (const Message &m : messages)
            result << m.text;
        return result;
    }

    QList<Message> messages;
    std::function<void(MessageKind, const QString &)> onMessage;
    int repaints = 0;

private:
    LabelDouble m_area, m_summit, m_routeName, m_grade, m_routeKey;
    MemoDouble m_pageComments, m_storedComments, m_newComments;
    RouteListDouble m_candidates;
    QMap<Control, bool> m_visible;
    QMap<Control, bool> m_enabled;
    bool m_ticked = false;
};

// Hands the take-over a fixed page text.
class PageDouble : public ElementTextSource
{
public:
    QStringList elementTexts(const QString &tag) override
    {
        // Set before the failure check, so lastTag holds the tag even when the call throws a
        // Failure carrying the failure text.
        lastTag = tag;
        if (failure)
            throw Failure(*failure);
        return texts;
    }
    QString address() const override { return pageAddress; }
    QStringList texts;
    QString pageAddress = QStringLiteral("https://zackenwelt.test/wege/weg.php?id=1");
    QString lastTag;
    std::optional<QString> failure;
};

// The grade dialog as the save reads it; showModal runs an optional answer.
class GradeDouble : public GradeInput
{
public:
    void showModal() override
    {
        // Counts every showing, then runs answer if one is set; answer can fill grd, grdOU, grdRP
        // and sprung as the user would.
        ++shown;
        if (answer)
            answer(*this);
    }
    std::optional<QString> grade() const override { return grd; }
    std::optional<QString> gradeWithoutSupport() const override { return grdOU; }
    std::optional<QString> redPointGrade() const override { return grdRP; }
    QString jumpGrade() const override { return sprung; }
    // Clears all four grade fields and counts the reset; answer and shown are left as they are.
    void reset() override
    {
        grd.reset();
        grdOU.reset();
        grdRP.reset();
        sprung.clear();
        ++resets;
    }

    std::optional<QString> grd, grdOU, grdRP;
    QString sprung;
    std::function<void(GradeDouble &)> answer;
    int shown = 0;
    int resets = 0;
};
