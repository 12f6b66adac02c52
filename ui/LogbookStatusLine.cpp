/*
 * Shows the open logbook's location in a sunken line, followed by three auto-raised tool buttons.
 * updateText rebuilds the label from m_location whenever the location, the warning note's
 * visibility or the width changes, shortening the middle to fit. Clicks on the history and switch
 * buttons are forwarded as signals. The warning button shows the stored reason in a message box.
 * The line's height is fixed once, measured with the note shown.
 */
#include "ui/LogbookStatusLine.h"

#include "ui/MessageBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

LogbookStatusLine::LogbookStatusLine(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("LogbookLine"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->setSpacing(6);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("LogbookLocation"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAccessibleName(QStringLiteral("Geöffnetes Logbuch"));
    // The text is shortened to the line's width; it never widens the window.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_text, 1);

    m_notKept = new QToolButton(this);
    m_notKept->setObjectName(QStringLiteral("HistoryNotKept"));
    m_notKept->setText(QStringLiteral("Verlauf wird nicht geführt"));
    m_notKept->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_notKept->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // These buttons are reached by Tab only; a mouse click does not take the focus.
    m_notKept->setFocusPolicy(Qt::TabFocus);
    m_notKept->setAutoRaise(true);
    m_notKept->hide();
    layout->addWidget(m_notKept);
    // The box reads m_historyNotKept when clicked, so it shows the latest reason.
    connect(m_notKept, &QToolButton::clicked, this, [this] {
        MessageBoxes::show(window(), QStringLiteral("Verlauf"), QMessageBox::Warning, m_historyNotKept);
    });

    m_history = new QToolButton(this);
    m_history->setObjectName(QStringLiteral("ShowHistory"));
    m_history->setText(QStringLiteral("&Verlauf …"));
    m_history->setAccessibleName(QStringLiteral("Verlauf"));
    m_history->setToolTip(QStringLiteral("Was gespeichert wurde, und es rückgängig machen"));
    m_history->setFocusPolicy(Qt::TabFocus);
    m_history->setAutoRaise(true);
    layout->addWidget(m_history);
    connect(m_history, &QToolButton::clicked, this, &LogbookStatusLine::historyRequested);

    m_switch = new QToolButton(this);
    m_switch->setObjectName(QStringLiteral("SwitchLogbook"));
    m_switch->setText(QStringLiteral("Logbuch &wechseln …"));
    m_switch->setAccessibleName(QStringLiteral("Logbuch wechseln"));
    m_switch->setToolTip(QStringLiteral("Ein anderes Logbuch einrichten und öffnen"));
    m_switch->setFocusPolicy(Qt::TabFocus);
    m_switch->setAutoRaise(true);
    layout->addWidget(m_switch);
    connect(m_switch, &QToolButton::clicked, this, &LogbookStatusLine::switchRequested);

    // As high as the line is with the note shown, so that the note never moves the window's parts.
    m_notKept->setIconSize(QSize(m_notKept->fontMetrics().height(), m_notKept->fontMetrics().height()));
    m_notKept->show();
    // The size hint is taken while the note and its one-line-high icon are visible.
    setFixedHeight(sizeHint().height());
    m_notKept->hide();
    // This sets the initial text "keines geöffnet" and its tooltip.
    showLocation(QString());
}

QList<QWidget *> LogbookStatusLine::tabStops() const
{
    return {m_notKept, m_history, m_switch};
}

void LogbookStatusLine::showLocation(const QString &location)
{
    m_location = location;
    m_text->setToolTip(location.isEmpty() ? QStringLiteral("Kein Logbuch geöffnet") : location);
    updateText();
}

void LogbookStatusLine::showHistoryNotKept(const QString &why)
{
    m_historyNotKept = why;
    m_notKept->setToolTip(why);
    m_notKept->setAccessibleDescription(why);
    m_notKept->setVisible(!why.isEmpty());
    // The location gets the room that is left.
    layout()->activate();
    updateText();
}

void LogbookStatusLine::resizeEvent(QResizeEvent *event)
{
    // The text is elided again on every resize, since the label's size ignores its text.
    QFrame::resizeEvent(event);
    updateText();
}

void LogbookStatusLine::updateText()
{
    const QString prefix = QStringLiteral("Logbuch: ");
    if (m_location.isEmpty()) {
        m_text->setText(prefix + QStringLiteral("keines geöffnet"));
        return;
    }
    // Example: a 300-pixel label with a 60-pixel prefix leaves 240 pixels, and the location loses
    // its middle to fit there. A prefix wider than the label gives zero rather than a negative
    // width.
    const int room = m_text->width() - m_text->fontMetrics().horizontalAdvance(prefix);
    m_text->setText(prefix + m_text->fontMetrics().elidedText(m_location, Qt::ElideMiddle, std::max(room, 0)));
}
