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
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return text;
}

} // namespace

LabelDisplay::LabelDisplay(QLabel &label)
    : m_label(label)
{
}

QString LabelDisplay::text() const
{
    return m_label.text();
}

void LabelDisplay::setText(const QString &text)
{
    m_label.setText(text);
    m_label.adjustSize();
}

MemoWidgetDisplay::MemoWidgetDisplay(QPlainTextEdit &memo)
    : m_memo(memo)
{
}

QString MemoWidgetDisplay::text() const
{
    // toRawText keeps no-break spaces, which toPlainText would turn into blanks.
    QString text = m_memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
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
    const bool endsWithLineBreak = !empty && last.length() == 1 && document.blockCount() > 1;

    QString appended;
    if (!empty && !endsWithLineBreak)
        appended += u'\n';
    for (const QString &line : lines) {
        appended += toWidgetText(line);
        appended += u'\n';
    }
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(appended);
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

int RouteListWidgetDisplay::count() const
{
    return m_list.count();
}

QString RouteListWidgetDisplay::item(int index) const
{
    return m_list.item(index)->text();
}

bool RouteListWidgetDisplay::isSelected(int index) const
{
    return m_list.item(index)->isSelected();
}

bool RouteListWidgetDisplay::isTicked(int index) const
{
    return m_list.item(index)->checkState() == Qt::Checked;
}

void RouteListWidgetDisplay::setTicked(int index, bool ticked)
{
    m_list.item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

MainWindowDisplays::MainWindowDisplays(const Controls &controls)
    : m_controls(controls)
    , m_labelWeg(*controls.LabelWeg)
    , m_labelGrad(*controls.LabelGrad)
    , m_labelGipfel(*controls.LabelGipfel)
    , m_labelGebiet(*controls.LabelGebiet)
    , m_labelREG(*controls.LabelREG)
    , m_memo1(*controls.Memo1)
    , m_memo2(*controls.Memo2)
    , m_memo3(*controls.Memo3)
    , m_routeList(*controls.CheckListBoxWege)
{
}

QWidget &MainWindowDisplays::widget(Control control) const
{
    switch (control) {
    case Control::CheckListBoxWege:
        return *m_controls.CheckListBoxWege;
    case Control::Label1:
        return *m_controls.Label1;
    case Control::Label2:
        return *m_controls.Label2;
    case Control::CheckBox1:
        return *m_controls.CheckBox1;
    case Control::BitBtn1:
        return *m_controls.BitBtn1;
    case Control::SpeedButton2:
        return *m_controls.SpeedButton2;
    }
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

bool MainWindowDisplays::isCheckBox1Ticked() const
{
    return m_controls.CheckBox1->isChecked();
}

void MainWindowDisplays::setCheckBox1TickedSilently(bool ticked)
{
    const QSignalBlocker blocker(m_controls.CheckBox1);
    m_controls.CheckBox1->setChecked(ticked);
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
        MessageBoxes::show(m_controls.window, QApplication::applicationDisplayName(), QMessageBox::Critical, text);
        return;
    }
}

void MainWindowDisplays::repaintNow()
{
    m_controls.window->repaint();
}
