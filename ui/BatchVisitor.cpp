#include "ui/BatchVisitor.h"

#include "import/ImportLog.h"
#include "logbook/Failure.h"
#include "ui/PageTextReader.h"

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
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_loading || !m_page)
            return;
        m_timedOut = true;
        m_page->triggerAction(QWebEnginePage::Stop);
    });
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
    // A fresh page per run: nothing of the previous run's page is left over.
    m_page = std::make_unique<QWebEnginePage>(m_profile);
    m_page->setAudioMuted(true);
    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &BatchVisitor::loadingChanged);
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
    m_loading = true;
    m_timedOut = false;
    m_timeout.start(m_pageTimeout);
    m_page->load(url);
}

void BatchVisitor::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (!m_loading || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_loading = false;
    m_timeout.stop();
    m_sinceLastLoad.start();
    const QUrl url = m_urls.at(m_next);

    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        pageDone(unloadedPage(url, m_timedOut ? QStringLiteral("Zeitüberschreitung") : QStringLiteral("abgebrochen")));
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            const int status = info.errorCode();
            m_pages.append(unloadedPage(url, QStringLiteral("HTTP %1").arg(status)));
            ++m_next;
            if (askedToStop(status)) {
                finish(Ending::StoppedBySite,
                       QStringLiteral("Die Website hat mit HTTP %1 geantwortet (zu viele Anfragen oder überlastet); "
                                      "der Besuch der Seiten wurde beendet.\rBitte später noch einmal versuchen.")
                           .arg(status));
                return;
            }
            visitNext();
            return;
        }
        pageDone(unloadedPage(url, info.errorString().isEmpty() ? QStringLiteral("Fehler %1").arg(info.errorCode())
                                                                : info.errorString()));
        return;
    }

    BatchPage page;
    try {
        const QStringList texts = PageTextReader::elementTexts(m_page.get(), QStringLiteral("body"),
                                                               QStringLiteral("Hintergrund"));
        page = examinePage(m_logbook, url, texts);
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: reading" << url << "failed:" << failure.message();
        page = unloadedPage(url, failure.message());
    }
    // The read let the window's events run: the run may have been ended meanwhile.
    if (!m_running)
        return;
    pageDone(page);
}

void BatchVisitor::pageDone(BatchPage page)
{
    m_pages.append(std::move(page));
    ++m_next;
    visitNext();
}

void BatchVisitor::finish(Ending ending, const QString &message)
{
    m_running = false;
    m_loading = false;
    m_wait.stop();
    m_timeout.stop();
    // Deleted later: this may run inside a signal of the page.
    if (m_page) {
        m_page->disconnect(this);
        m_page.release()->deleteLater();
    }
    emit finished(ending, message);
}
