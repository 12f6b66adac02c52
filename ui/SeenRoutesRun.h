#pragma once

#include "history/SeenPages.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>

class BatchTakeOver;
class History;
class Logbook;
class QWidget;

// "Neues auf meinen Wegen": visits every route page remembered for the logbook open now, with the
// batch take-over (the same visits, reading, matching, review and saving), in the order of
// SeenPages::visitingOrder. It also remembers what every visit of the batch takes in: a page
// matched to a route key, a page gone or moved. Nothing it remembers is written into the logbook.
//
// Once per logbook, after a run, it tells how many routes of the logbook have no page it knows
// (a run cannot visit them) and how "Alle Wege dieser Seite" finds them.
class SeenRoutesRun : public QObject
{
    Q_OBJECT

public:
    static const QString Caption;

    SeenRoutesRun(History &history, Logbook &logbook, BatchTakeOver &batch, QWidget &window);

    // The control's click. Failures (the history cannot be read) are thrown to the caller's
    // failure wrapper.
    void start();

    // The pages of the last start, in visiting order (for tests).
    const QList<QUrl> &visiting() const { return m_visiting; }

    // The question before a run over more than BatchTakeOver::MaximumWithoutAsking pages, with the
    // least time the pauses between them take.
    static QString longRunQuestion(qint64 pages, std::chrono::milliseconds pause);

    // The note on `unseen` routes without a known page.
    static QString unseenRoutesText(int unseen);

private:
    void remember(const BatchPage &page);
    // The routes of the logbook that no remembered page names; 0 when the note was told before
    // (or cannot be remembered as told).
    int unseenRoutes(const QList<SeenPage> &remembered) const;
    void tellOfUnseenRoutes();

    History &m_history;
    Logbook &m_logbook;
    BatchTakeOver &m_batch;
    QWidget &m_window;
    // The run going on, 0 while the batch visits the links of a page.
    qint64 m_run = 0;
    QList<QUrl> m_visiting;
    int m_unseen = 0; // the routes to tell of once the run is over
    QString m_unseenLocation; // of the logbook they belong to
};
