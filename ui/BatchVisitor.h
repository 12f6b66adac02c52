#pragma once

#include "import/BatchPage.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class Logbook;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

// Visits the pages of a batch take-over one at a time in a page that no view shows, in the
// browser profile of the window (the user's cookies and settings), reads each page's body text
// as the take-over reads the lower browser's, and examines it (examinePage). It stores nothing.
//
// Toward the site: one page at a time, at least `delay` from the end of one load to the start of
// the next, each address once per run (the caller hands distinct addresses), and a stop at once
// when the site answers 429 or 503. A page that is not loaded and read within the page timeout is
// listed as not loaded. Nothing here runs a nested event loop.
class BatchVisitor : public QObject
{
    Q_OBJECT

public:
    enum class Ending {
        Completed,
        Cancelled,      // cancel() was asked for; the pages visited so far are listed
        StoppedBySite,  // the site answered 429 or 503; `message` says so
    };

    BatchVisitor(QWebEngineProfile *profile, Logbook &logbook, QObject *parent = nullptr);
    ~BatchVisitor() override;

    static constexpr std::chrono::milliseconds DefaultDelay{1000};
    static constexpr std::chrono::milliseconds DefaultPageTimeout{60000};
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    void setPageTimeout(std::chrono::milliseconds timeout) { m_pageTimeout = timeout; }

    // Starts visiting; the window's events go on running. Ignored while a run is going on.
    void start(const QList<QUrl> &urls);
    // Ends the run once the page being visited is done.
    void cancel() { m_cancelRequested = true; }
    bool isRunning() const { return m_running; }

    // What the run found, one entry per visited page, in visiting order.
    const QList<BatchPage> &pages() const { return m_pages; }

signals:
    // Page `number` (counted from 1) of `count` is being loaded.
    void pageStarted(int number, int count, const QUrl &url);
    void finished(BatchVisitor::Ending ending, const QString &message);

private:
    void visitNext();
    void loadCurrent();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void pageRead(const QUrl &url, const std::optional<QStringList> &texts);
    void timedOut();
    void pageDone(BatchPage page);
    void finish(Ending ending, const QString &message = QString());
    void dropPage();

    QWebEngineProfile *m_profile;
    Logbook &m_logbook;
    std::chrono::milliseconds m_delay = DefaultDelay;
    std::chrono::milliseconds m_pageTimeout = DefaultPageTimeout;

    std::unique_ptr<QWebEnginePage> m_page;
    QTimer m_wait;
    QTimer m_timeout;
    QElapsedTimer m_sinceLastLoad;
    QList<QUrl> m_urls;
    QList<BatchPage> m_pages;
    int m_next = 0;
    bool m_running = false;
    enum class Phase { Idle, Loading, Reading };
    Phase m_phase = Phase::Idle;
    bool m_cancelRequested = false;
};
