#include "ui/BatchVisitor.h"

#include "import/ImportLog.h"
#include "logbook/Failure.h"
#include "ui/PageTextReader.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

BatchVisitor::BatchVisitor(QWebEngineProfile *profile, Logbook &logbook, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_logbook(logbook)
{
    m_wait.setSingleShot(true);
    m_timeout.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &BatchVisitor::loadCurrent);
    connect(&m_timeout, &QTimer::timeout, this, &BatchVisitor::timedOut);
}

BatchVisitor::~BatchVisitor() = default;

void BatchVisitor::start(const QList<QUrl> &urls)
{
    if (m_running)
        return;
    m_running = true;
    m_cancelRequested = false;
    m_urls = urls;
    m_pages.clear();
    m_next = 0;
    m_sinceLastLoad.invalidate();
    visitNext();
}

void BatchVisitor::visitNext()
{
    if (m_cancelRequested) {
        finish(Ending::Cancelled);
        return;
    }
    if (m_next >= m_urls.size()) {
        finish(Ending::Completed);
        return;
    }
    const qint64 waited = m_sinceLastLoad.isValid() ? m_sinceLastLoad.elapsed() : m_delay.count();
    m_wait.start(std::chrono::milliseconds(std::max<qint64>(0, m_delay.count() - waited)));
}

void BatchVisitor::loadCurrent()
{
    if (m_cancelRequested) {
        finish(Ending::Cancelled);
        return;
    }
    const QUrl url = m_urls.at(m_next);
    emit pageStarted(m_next + 1, int(m_urls.size()), url);

    if (!m_page) {
        m_page = std::make_unique<QWebEnginePage>(m_profile);
        m_page->setAudioMuted(true);
        connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &BatchVisitor::loadingChanged);
    }
    m_phase = Phase::Loading;
    m_timeout.start(m_pageTimeout);
    m_page->load(url);
}

void BatchVisitor::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_phase != Phase::Loading || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_sinceLastLoad.start();
    const QUrl url = m_urls.at(m_next);

    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        pageDone(unloadedPage(url, QStringLiteral("abgebrochen")));
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            const int status = info.errorCode();
            if (askedToStop(status)) {
                m_pages.append(unloadedPage(url, QStringLiteral("HTTP %1").arg(status)));
                ++m_next;
                finish(Ending::StoppedBySite,
                       QStringLiteral("Die Website hat mit HTTP %1 geantwortet (zu viele Anfragen oder überlastet); "
                                      "der Besuch der Seiten wurde beendet.\rBitte später noch einmal versuchen.")
                           .arg(status));
                return;
            }
            pageDone(unloadedPage(url, QStringLiteral("HTTP %1").arg(status)));
            return;
        }
        pageDone(unloadedPage(url, info.errorString().isEmpty() ? QStringLiteral("Fehler %1").arg(info.errorCode())
                                                                : info.errorString()));
        return;
    }

    // Read without waiting: a nested event loop here would hold up the browser's own work.
    m_phase = Phase::Reading;
    const int visit = m_next;
    QPointer<BatchVisitor> self(this);
    PageTextReader::readElementTexts(*m_page, QStringLiteral("body"),
                                     [self, visit, url](std::optional<QStringList> texts) {
                                         if (self && self->m_phase == Phase::Reading && self->m_next == visit)
                                             self->pageRead(url, texts);
                                     });
}

void BatchVisitor::pageRead(const QUrl &url, const std::optional<QStringList> &texts)
{
    if (!texts) {
        pageDone(unloadedPage(url, QStringLiteral("Der Text der Seite konnte nicht gelesen werden")));
        return;
    }
    pageDone(examinePage(m_logbook, url, *texts));
}

void BatchVisitor::timedOut()
{
    if (m_phase == Phase::Idle)
        return;
    qCWarning(lcImport) << "batch: page timed out:" << m_urls.at(m_next);
    m_sinceLastLoad.start();
    pageDone(unloadedPage(m_urls.at(m_next), QStringLiteral("Zeitüberschreitung")));
}

void BatchVisitor::pageDone(BatchPage page)
{
    m_phase = Phase::Idle;
    m_timeout.stop();
    m_pages.append(std::move(page));
    ++m_next;
    visitNext();
}

void BatchVisitor::finish(Ending ending, const QString &message)
{
    m_running = false;
    m_phase = Phase::Idle;
    m_wait.stop();
    m_timeout.stop();
    dropPage();
    emit finished(ending, message);
}

void BatchVisitor::dropPage()
{
    // Deleted later: this may run inside a signal of the page.
    if (m_page) {
        m_page->disconnect(this);
        m_page.release()->deleteLater();
    }
}
