#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

// The line under the import strip that shows which logbook the window works on: its file, folder,
// or server and database, shortened in the middle where the line is too narrow, with the whole
// location as tooltip; the button that opens the history of saves, and the one that asks for
// another logbook. When the history cannot be written, a note beside them says so.
class LogbookStatusLine : public QFrame
{
    Q_OBJECT

public:
    explicit LogbookStatusLine(QWidget *parent = nullptr);

    // An empty location: no logbook is open.
    void showLocation(const QString &location);
    const QString &location() const { return m_location; }

    // Says on the line that the history of saves is not kept in this run, `why` on request (its
    // tooltip, and a box when clicked). An empty text takes the note away.
    void showHistoryNotKept(const QString &why);

    // The line's buttons in reading order, for the window's Tab chain.
    QList<QWidget *> tabStops() const;
    const QString &historyNotKept() const { return m_historyNotKept; }

signals:
    void switchRequested();
    void historyRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateText();

    QLabel *m_text = nullptr;
    QToolButton *m_switch = nullptr;
    QToolButton *m_history = nullptr;
    QToolButton *m_notKept = nullptr;
    QString m_location;
    QString m_historyNotKept;
};
