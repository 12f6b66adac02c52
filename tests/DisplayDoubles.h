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
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text = QStringLiteral(" ");
};

class MemoDouble : public MemoDisplay
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }
    void appendLines(const QStringList &lines) override
    {
        m_text = MemoText::withAppendedLines(std::move(m_text), lines);
    }
    QStringList lines() const override { return MemoText::lines(m_text); }

private:
    QString m_text;
};

class RouteListDouble : public RouteListDisplay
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
        m_selected = -1;
    }
    void addItem(const QString &name) override
    {
        // Sorted insertion after equal names, as a sorted list box keeps them.
        auto pos = std::upper_bound(m_items.begin(), m_items.end(), name,
                                    [](const QString &n, const Item &item) { return germanNameLess(n, item.name); });
        const int index = int(pos - m_items.begin());
        m_items.insert(pos, Item{name, false});
        if (m_selected >= index)
            ++m_selected;
    }
    int count() const override { return int(m_items.size()); }
    QString item(int index) const override { return m_items.at(index).name; }
    bool isSelected(int index) const override { return index == m_selected; }
    bool isTicked(int index) const override { return m_items.at(index).ticked; }
    void setTicked(int index, bool ticked) override { m_items[index].ticked = ticked; }

    void select(int index) { m_selected = index; }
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

    TextDisplay &LabelWeg() override { return labelWeg; }
    TextDisplay &LabelGrad() override { return labelGrad; }
    TextDisplay &LabelGipfel() override { return labelGipfel; }
    TextDisplay &LabelGebiet() override { return labelGebiet; }
    TextDisplay &LabelREG() override { return labelREG; }
    MemoDisplay &Memo1() override { return memo1; }
    MemoDisplay &Memo2() override { return memo2; }
    MemoDisplay &Memo3() override { return memo3; }
    RouteListDisplay &CheckListBoxWege() override { return list; }

    void setVisible(Control control, bool visible) override { m_visible[control] = visible; }
    bool isVisible(Control control) const override { return m_visible.value(control, false); }
    void setEnabled(Control control, bool enabled) override { m_enabled[control] = enabled; }
    bool isEnabled(Control control) const override { return m_enabled.value(control, false); }

    bool isCheckBox1Ticked() const override { return m_ticked; }
    void setCheckBox1TickedSilently(bool ticked) override { m_ticked = ticked; }

    void showMessage(MessageKind kind, const QString &text) override
    {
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

    LabelDouble labelWeg, labelGrad, labelGipfel, labelGebiet, labelREG;
    MemoDouble memo1, memo2, memo3;
    RouteListDouble list;
    QList<Message> messages;
    std::function<void(MessageKind, const QString &)> onMessage;
    int repaints = 0;

private:
    QMap<Control, bool> m_visible;
    QMap<Control, bool> m_enabled;
    bool m_ticked = false;
};

// Hands the take-over a fixed page text.
class PageDouble : public ElementTextSource
{
public:
    QStringList ElementTexts(const QString &tag) override
    {
        lastTag = tag;
        if (failure)
            throw Failure(*failure);
        return texts;
    }
    QStringList texts;
    QString lastTag;
    std::optional<QString> failure;
};

// The grade dialog as the save reads it; showModal runs an optional answer.
class GradeDouble : public GradeInput
{
public:
    void showModal() override
    {
        ++shown;
        if (answer)
            answer(*this);
    }
    std::optional<QString> grade() const override { return grd; }
    std::optional<QString> gradeWithoutSupport() const override { return grdOU; }
    std::optional<QString> redPointGrade() const override { return grdRP; }
    QString jumpGrade() const override { return sprung; }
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
