/*
 * Adapts the main window's Qt widgets to the display roles that the import workflow writes to:
 * labels that resize to their text, plain-text editors that hold memo lines, and the route check
 * list. MainWindowDisplays takes the widget pointers once, wraps each widget in its display, and
 * maps each Control value to a widget so it can be shown, hidden or enabled. Memo text comes in
 * with CR or CR LF breaks, which become LF blocks, and text() joins the blocks back with CR LF.
 * Messages open modal boxes parented to the window.
 */
#include "ui/MainWindowDisplays.h"

#include "import/MemoText.h"
#include "ui/MessageBoxes.h"
#include "ui/RouteCheckList.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The widget's form of memo text: one block per line, blocks separated by LF.
QString toWidgetText(const QString &memoText)
{
    QString text = memoText;
    // CR LF must be replaced before a lone CR. In the other order, "a\r\nb" would become "a\n\nb",
    // which adds an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return text;
}

} // namespace

LabelDisplay::LabelDisplay(QLabel &label)
    : m_label(label)
{
}

void LabelDisplay::setText(const QString &text)
{
    m_label.setText(text);
    // Resizes the label to the new text, so a short name shown after a long one does not keep the
    // old width.
    m_label.adjustSize();
}

QString LabelDisplay::text() const
{
    return m_label.text();
}

MemoWidgetDisplay::MemoWidgetDisplay(QPlainTextEdit &memo)
    : m_memo(memo)
{
}

void MemoWidgetDisplay::setText(const QString &text)
{
    m_memo.setPlainText(toWidgetText(text));
}

void MemoWidgetDisplay::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QTextDocument &document = *m_memo.document();
    const bool empty = document.isEmpty();
    const QTextBlock last = document.lastBlock();
    // Text ending in LF leaves an empty last block of length 1, which holds only its separator,
    // after at least one other block. An empty document is also a single block of length 1, so
    // blockCount > 1 tells the two apart. Example: "a\n" has the blocks "a" and "", so no LF is
    // put in front.
    const bool endsWithLineBreak = !empty && last.length() == 1 && document.blockCount() > 1;

    QString appended;
    // Without this break, the first new line would join the last shown one: "a" plus ["b"] would
    // read "ab".
    if (!empty && !endsWithLineBreak)
        appended += u'\n';
    for (const QString &line : lines) {
        appended += toWidgetText(line);
        // Each line ends with LF, so after this call the memo ends in an empty block and the next
        // append needs no leading break.
        appended += u'\n';
    }
    // A cursor at the end inserts without replacing the document, unlike setPlainText, so the text
    // already shown is kept.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(appended);
}

QString MemoWidgetDisplay::text() const
{
    // toRawText keeps no-break spaces, which toPlainText would turn into blanks.
    QString text = m_memo.document()->toRawText();
    // toRawText separates blocks with U+2029. Example: the blocks "a" and "" give "a\r\n".
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

QStringList MemoWidgetDisplay::lines() const
{
    return MemoText::lines(text());
}

RouteListWidgetDisplay::RouteListWidgetDisplay(RouteCheckList &list)
    : m_list(list)
{
}

void RouteListWidgetDisplay::clear()
{
    m_list.clear();
}

void RouteListWidgetDisplay::addItem(const QString &name)
{
    m_list.addRoute(name);
}

void RouteListWidgetDisplay::setTicked(int index, bool ticked)
{
    // index must name an existing row, because item() is dereferenced directly.
    m_list.item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void RouteListWidgetDisplay::untickAll()
{
    for (int i = 0, count = m_list.count(); i < count; ++i)
        setTicked(i, false);
}

bool RouteListWidgetDisplay::isTicked(int index) const
{
    return m_list.item(index)->checkState() == Qt::Checked;
}

// Each pointer in controls must be non-null and its widget must outlive this object. The struct is
// copied so that widget() can reach the headings and buttons, which have no display wrapper.
MainWindowDisplays::MainWindowDisplays(const Controls &controls)
    : m_controls(controls)
    , m_area(*controls.area)
    , m_summit(*controls.summit)
    , m_routeName(*controls.routeName)
    , m_grade(*controls.grade)
    , m_routeKey(*controls.routeKey)
    , m_pageComments(*controls.pageComments)
    , m_storedComments(*controls.storedComments)
    , m_newComments(*controls.newComments)
    , m_candidates(*controls.candidates)
{
}

QWidget &MainWindowDisplays::widget(Control control) const
{
    switch (control) {
    case Control::Candidates:
        return *m_controls.candidates;
    case Control::CandidatesHeading:
        return *m_controls.candidatesHeading;
    case Control::NewRouteHeading:
        return *m_controls.newRouteHeading;
    case Control::NewRouteBox:
        return *m_controls.newRouteBox;
    case Control::TakeOverButton:
        return *m_controls.takeOverButton;
    case Control::SaveButton:
        return *m_controls.saveButton;
    }
    // Each Control value returns above, so only a value outside the enumeration gets here.
    Q_UNREACHABLE();
}

void MainWindowDisplays::setVisible(Control control, bool visible)
{
    widget(control).setVisible(visible);
}

bool MainWindowDisplays::isVisible(Control control) const
{
    // The control's own state, also while the window itself is not shown yet.
    return !widget(control).isHidden();
}

void MainWindowDisplays::setEnabled(Control control, bool enabled)
{
    widget(control).setEnabled(enabled);
}

bool MainWindowDisplays::isEnabled(Control control) const
{
    return widget(control).isEnabled();
}

bool MainWindowDisplays::isNewRouteTicked() const
{
    return m_controls.newRouteBox->isChecked();
}

void MainWindowDisplays::setNewRouteTickedSilently(bool ticked)
{
    // Blocks all of the check box's signals until the end of the scope, so handlers bound to it do
    // not run when the workflow sets the tick itself.
    const QSignalBlocker blocker(m_controls.newRouteBox);
    m_controls.newRouteBox->setChecked(ticked);
}

void MainWindowDisplays::showMessage(MessageKind kind, const QString &text)
{
    switch (kind) {
    case MessageKind::Error:
        MessageBoxes::show(m_controls.window, QStringLiteral("Fehler"), QMessageBox::Critical, text);
        return;
    case MessageKind::Information:
        MessageBoxes::show(m_controls.window, QStringLiteral("Information"), QMessageBox::Information, text);
        return;
    case MessageKind::ErrorReport:
        // The caption is the application's display name, while the other two kinds use a fixed
        // German caption.
        MessageBoxes::show(m_controls.window, QApplication::applicationDisplayName(), QMessageBox::Critical, text);
        return;
    }
}

void MainWindowDisplays::repaintNow()
{
    // repaint() paints at once, unlike update(), so changes show before a long step keeps the
    // event loop busy.
    m_controls.window->repaint();
}
