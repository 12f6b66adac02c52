/*
 * Walks m_urls by the index m_next, alternating between two page objects (the slot is the visit's
 * index modulo 2). visitNext waits out the rest of the delay, loadCurrent starts the load,
 * loadingChanged ends it and starts reading the text, and pageRead examines that text, so reading
 * on one slot overlaps loading on the other. record files each outcome in m_results at its visit's
 * index, so the order holds even when answers come out of order. Cancelling, timeouts and a site's
 * stop all lead to finishWhenIdle, which ends the run only once no slot loads or reads and no wait
 * is pending.
 */
#include "ui/BatchVisitor.h"

#include "import/BatchLinks.h"
#include "import/ImportLog.h"
#include "ui/PageTextReader.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

BatchVisitor::BatchVisitor(QWebEngineProfile *profile, Logbook &logbook, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_logbook(logbook)
{
    m_wait.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause between two loads is never below its length.
    m_wait.setTimerType(Qt::PreciseTimer);
    // One load timer serves both slots, since only one load runs at a time.
    m_loadTimeout.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &BatchVisitor::loadCurrent);
    connect(&m_loadTimeout, &QTimer::timeout, this, &BatchVisitor::loadTimedOut);
}

BatchVisitor::~BatchVisitor() = default;

void BatchVisitor::start(const QList<QUrl> &urls)
{
    if (m_running)
        return;
    m_running = true;
    m_cancelRequested = false;
    m_stoppedBySite.reset();
    m_urls = urls;
    // One empty entry per address; a visit that ends without an outcome simply leaves its entry
    // empty.
    m_results = QList<std::optional<BatchPage>>(urls.size());
    m_pages.clear();
    m_next = 0;
    // An invalid clock makes the first load start without waiting.
    m_sinceLastLoad.invalidate();
    visitNext();
}

void BatchVisitor::visitNext()
{
    // Only one load at a time: each event that ends a load, a read or the wait calls here again.
    if (!m_running || m_wait.isActive() || m_slots[0].loading >= 0 || m_slots[1].loading >= 0)
        return;
    if (m_cancelRequested || m_stoppedBySite || m_next >= m_urls.size()) {
        finishWhenIdle();
        return;
    }
    // The page object for this visit may still be reading the text of the visit before the last;
    // its answer comes first (pageRead calls here again).
    if (m_slots[m_next % 2].reading >= 0)
        return;
    // With a 1000 ms delay and the last load ended 300 ms ago, the wait is 700 ms; after 1500 ms
    // it is 0, as it is for the first visit.
    const qint64 waited = m_sinceLastLoad.isValid() ? m_sinceLastLoad.elapsed() : m_delay.count();
    m_wait.start(std::chrono::milliseconds(std::max<qint64>(0, m_delay.count() - waited)));
}

void BatchVisitor::loadCurrent()
{
    // A cancel may arrive during the wait, after visitNext had checked for it.
    if (m_cancelRequested) {
        finishWhenIdle();
        return;
    }
    const int visit = m_next;
    const int slotIndex = visit % 2;
    Slot &slot = m_slots[slotIndex];
    // Page objects are made on first use and kept until dropPages, each tied to its slot index.
    if (!slot.page) {
        slot.page = std::make_unique<QWebEnginePage>(m_profile);
        slot.page->setAudioMuted(true);
        connect(slot.page.get(), &QWebEnginePage::loadingChanged, this,
                [this, slotIndex](const QWebEngineLoadingInfo &info) { loadingChanged(slotIndex, info); });
        connect(slot.page.get(), &QWebEnginePage::navigationRequested, this,
                [this, slotIndex](QWebEngineNavigationRequest &request) { navigationRequested(slotIndex, request); });
    }
    emit pageStarted(visit + 1, int(m_urls.size()), m_urls.at(visit));
    // Marked before the load so that loadingChanged and navigationRequested recognise this visit.
    slot.loading = visit;
    slot.offSite.clear();
    m_loadTimeout.start(m_pageTimeout);
    slot.page->load(m_urls.at(visit));
}

void BatchVisitor::loadingChanged(int slotIndex, const QWebEngineLoadingInfo &info)
{
    Slot &slot = m_slots[slotIndex];
    const int visit = slot.loading;
    // Ignores notices after the load was given up (a timeout has already cleared `loading`) and
    // the start of a load.
    if (visit < 0 || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    slot.loading = -1;
    m_loadTimeout.stop();
    // The delay counts from the end of this load, not from its start.
    m_sinceLastLoad.start();
    m_next = visit + 1;
    const QUrl url = m_urls.at(visit);

    // The refused redirect ends the load as stopped or failed; what matters is where it led.
    if (!slot.offSite.isEmpty()) {
        record(visit, redirectedOffSite(url, slot.offSite));
        visitNext();
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus: {
        // Read without waiting: a nested event loop here would hold up the browser's own work.
        slot.reading = visit;
        // The address the page landed on, which differs from the one asked for after a same-site
        // redirect.
        slot.read = slot.page->url();
        QPointer<BatchVisitor> self(this);
        PageTextReader::readElementTexts(*slot.page, QStringLiteral("body"),
                                         [self, slotIndex, visit](std::optional<QStringList> texts) {
                                             if (self)
                                                 self->pageRead(slotIndex, visit, texts);
                                         });
        // This timer cannot be stopped; readTimedOut ignores it once `reading` no longer names
        // this visit.
        QTimer::singleShot(m_pageTimeout, this, [this, slotIndex, visit] { readTimedOut(slotIndex, visit); });
        break;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        record(visit, unloadedPage(url, QStringLiteral("abgebrochen")));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            const int status = info.errorCode();
            record(visit, unloadedPage(url, QStringLiteral("HTTP %1").arg(status), status));
            // askedToStop sets m_stoppedBySite, which makes the next visitNext end the run instead
            // of loading on.
            if (askedToStop(status)) {
                m_stoppedBySite =
                    QStringLiteral("Die Website hat mit HTTP %1 geantwortet (zu viele Anfragen oder überlastet); "
                                   "der Besuch der Seiten wurde beendet.\rBitte später noch einmal versuchen.")
                        .arg(status);
            }
        } else {
            record(visit, unloadedPage(url, info.errorString().isEmpty() ? QStringLiteral("Fehler %1").arg(info.errorCode())
                                                                         : info.errorString()));
        }
        break;
    }
    // After a success this starts the next load's wait while the text is still being read.
    visitNext();
}

void BatchVisitor::navigationRequested(int slotIndex, QWebEngineNavigationRequest &request)
{
    Slot &slot = m_slots[slotIndex];
    // Only redirects of the main frame during a load of this slot are checked.
    if (slot.loading < 0 || !request.isMainFrame()
        || request.navigationType() != QWebEngineNavigationRequest::RedirectNavigation)
        return;
    if (BatchLinks::isSameSite(m_urls.at(slot.loading), request.url()))
        return;
    qCInfo(lcImport) << "batch: redirect to another site not followed:" << m_urls.at(slot.loading) << request.url();
    slot.offSite = request.url();
    // The rejected redirect ends the load, and loadingChanged then records where it led.
    request.reject();
}

void BatchVisitor::pageRead(int slotIndex, int visit, const std::optional<QStringList> &texts)
{
    Slot &slot = m_slots[slotIndex];
    // A late answer, after a read timeout or after the run ended, is ignored.
    if (!m_running || slot.reading != visit)
        return;
    slot.reading = -1;
    const QUrl url = m_urls.at(visit);
    if (texts) {
        // A page reached by a same-site redirect is examined under the address it landed on, with
        // movedFrom keeping the one asked for.
        const bool moved = slot.read.isValid() && !BatchLinks::isSamePage(slot.read, url);
        BatchPage page = examinePage(m_logbook, moved ? slot.read : url, *texts);
        if (moved)
            page.movedFrom = url;
        record(visit, std::move(page));
    } else
        record(visit, unloadedPage(url, QStringLiteral("Der Text der Seite konnte nicht gelesen werden")));
    visitNext();
}

void BatchVisitor::loadTimedOut()
{
    // Both slots are checked, though at most one is loading.
    for (Slot &slot : m_slots) {
        if (slot.loading < 0)
            continue;
        const int visit = slot.loading;
        qCWarning(lcImport) << "batch: page timed out:" << m_urls.at(visit);
        slot.loading = -1;
        // Stopped after the loading mark is gone: the stop's own notification is not counted.
        slot.page->triggerAction(QWebEnginePage::Stop);
        m_sinceLastLoad.start();
        m_next = visit + 1;
        record(visit, unloadedPage(m_urls.at(visit), QStringLiteral("Zeitüberschreitung")));
    }
    visitNext();
}

void BatchVisitor::readTimedOut(int slotIndex, int visit)
{
    Slot &slot = m_slots[slotIndex];
    if (!m_running || slot.reading != visit)
        return;
    qCWarning(lcImport) << "batch: reading timed out:" << m_urls.at(visit);
    slot.reading = -1;
    record(visit, unloadedPage(m_urls.at(visit), QStringLiteral("Zeitüberschreitung")));
    visitNext();
}

void BatchVisitor::record(int visit, BatchPage page)
{
    // The signal passes the stored copy, since `page` has been moved from.
    m_results[visit] = std::move(page);
    emit pageVisited(*m_results[visit]);
}

bool BatchVisitor::busy() const
{
    for (const Slot &slot : m_slots) {
        if (slot.loading >= 0 || slot.reading >= 0)
            return true;
    }
    // A pending wait counts as busy, so the run does not end while a load is about to start.
    return m_wait.isActive();
}

void BatchVisitor::finishWhenIdle()
{
    // While busy, the end is put off; the pending read, load or wait calls visitNext again, which
    // comes back here.
    if (!m_running || busy())
        return;
    m_running = false;
    m_loadTimeout.stop();
    m_pages.clear();
    for (const std::optional<BatchPage> &page : std::as_const(m_results)) {
        if (page)
            m_pages.append(*page);
    }
    dropPages();
    // A site's stop outranks a cancel; a cancel counts only when pages are missing, so a cancel
    // after all 10 of 10 were recorded ends as Completed.
    const Ending ending = m_stoppedBySite ? Ending::StoppedBySite
                        : m_cancelRequested && m_pages.size() < m_urls.size() ? Ending::Cancelled
                                                                               : Ending::Completed;
    emit finished(ending, m_stoppedBySite.value_or(QString()));
}

void BatchVisitor::dropPages()
{
    // Deleted later: this may run inside a signal of the page.
    for (Slot &slot : m_slots) {
        if (slot.page) {
            // Disconnected first so that no signal of a page about to go reaches this visitor.
            slot.page->disconnect(this);
            slot.page.release()->deleteLater();
        }
        slot.loading = -1;
        slot.reading = -1;
    }
}
