#pragma once

#include "import/BatchPage.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class Logbook;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEnginePage;
class QWebEngineProfile;

// Visits the pages of a batch take-over in pages that no view shows, in the browser profile of
// the window (the user's cookies and settings), reads each page's body text as the take-over
// reads the lower browser's, and examines it (examinePage). It stores nothing.
//
// Toward the site: one page load at a time, at least `delay` from the end of one load to the
// start of the next, each address once per run (the caller hands distinct addresses), and a stop
// when the site answers 429 or 503. A redirect is followed only within the site of the address
// asked for: the page it lands on is read (BatchPage::movedFrom says so); a redirect to another
// site is not followed (BatchPage::movedTo). A loaded page's text is read while the next page loads, in a
// second page object, so that the reading adds no time to the visits. A page that is not loaded,
// or not read, within the page timeout is listed as not loaded. Nothing here runs a nested event
// loop.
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
    std::chrono::milliseconds delay() const { return m_delay; }
    void setPageTimeout(std::chrono::milliseconds timeout) { m_pageTimeout = timeout; }

    // Starts visiting; the window's events go on running. Ignored while a run is going on.
    void start(const QList<QUrl> &urls);
    // Loads no further page; the run ends once the page being visited is done.
    void cancel() { m_cancelRequested = true; }
    bool isRunning() const { return m_running; }

    // What the run found, one entry per visited page, in visiting order.
    const QList<BatchPage> &pages() const { return m_pages; }

signals:
    // Page `number` (counted from 1) of `count` is being loaded.
    void pageStarted(int number, int count, const QUrl &url);
    // A page's visit is done (loaded and examined, or not loaded); told at once, not at the end.
    void pageVisited(const BatchPage &page);
    void finished(BatchVisitor::Ending ending, const QString &message);

private:
    // One of the two page objects: it loads a page, then its text is read while the other loads.
    struct Slot
    {
        std::unique_ptr<QWebEnginePage> page;
        int loading = -1; // the visit being loaded, or -1
        int reading = -1; // the visit whose text is being read, or -1
        QUrl offSite;     // the other site a redirect of the visit being loaded led to, not followed
        QUrl read;        // the address of the page whose text is being read
    };

    void visitNext();
    void loadCurrent();
    void loadingChanged(int slot, const QWebEngineLoadingInfo &info);
    void navigationRequested(int slot, QWebEngineNavigationRequest &request);
    void pageRead(int slot, int visit, const std::optional<QStringList> &texts);
    void loadTimedOut();
    void readTimedOut(int slot, int visit);
    void record(int visit, BatchPage page);
    bool busy() const;
    void finishWhenIdle();
    void dropPages();

    QWebEngineProfile *m_profile;
    Logbook &m_logbook;
    std::chrono::milliseconds m_delay = DefaultDelay;
    std::chrono::milliseconds m_pageTimeout = DefaultPageTimeout;

    std::array<Slot, 2> m_slots;
    QTimer m_wait;
    QTimer m_loadTimeout;
    QElapsedTimer m_sinceLastLoad;
    QList<QUrl> m_urls;
    QList<std::optional<BatchPage>> m_results;
    QList<BatchPage> m_pages;
    int m_next = 0;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::optional<QString> m_stoppedBySite;
};
