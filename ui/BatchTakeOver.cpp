/*
 * Drives the "Alle Wege dieser Seite" run. start reads the upper page's link addresses by script;
 * visitLinks keeps those of the same site and asks before a large run; visitPages prepares the
 * progress dialog and hands the list to the visitor. The visitor's signals then update the
 * progress label, and at the end visitsFinished builds the review from the pages found. The
 * progress dialog is kept across runs, while each run deletes the previous review; both sit in
 * QPointers, so a dialog deleted elsewhere reads as null. m_readingLinks covers the time between
 * the script call and its answer, so isBusy and visitPages refuse a second run meanwhile.
 */
#include "ui/BatchTakeOver.h"

#include "import/BatchLinks.h"
#include "import/CountText.h"
#include "import/FailureGuard.h"
#include "import/ImportLog.h"
#include "import/TimeLeft.h"
#include "logbook/Failure.h"
#include "ui/BatchReviewDialog.h"
#include "ui/MessageBoxes.h"

#include <QPointer>
#include <QProgressDialog>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWidget>

namespace {

const QString Caption = QStringLiteral("Alle Wege dieser Seite");

} // namespace

BatchTakeOver::BatchTakeOver(QWebEnginePage &upperPage, Logbook &logbook, QWidget &window, ImportDisplays &reports)
    : m_upperPage(upperPage)
    , m_logbook(logbook)
    , m_window(window)
    , m_reports(reports)
    , m_visitor(upperPage.profile(), logbook)
{
    connect(&m_visitor, &BatchVisitor::pageStarted, this, &BatchTakeOver::showProgress);
    connect(&m_visitor, &BatchVisitor::pageVisited, this, &BatchTakeOver::pageVisited);
    // The end of the run is handled under runGuarded, so a failure thrown while building the
    // review goes to the window's failure reports instead of out of a signal.
    connect(&m_visitor, &BatchVisitor::finished, this, [this](BatchVisitor::Ending ending, const QString &message) {
        runGuarded(m_reports, [&] { visitsFinished(ending, message); });
    });
}

BatchTakeOver::~BatchTakeOver()
{
    // Deleting through data() does nothing when a dialog is already gone (the review deletes
    // itself on close), since the QPointer is then null.
    delete m_progress.data();
    delete m_review.data();
}

QProgressDialog *BatchTakeOver::progress() const
{
    return m_progress.data();
}

BatchReviewDialog *BatchTakeOver::review() const
{
    return m_review.data();
}

void BatchTakeOver::start()
{
    if (isBusy())
        return;
    const QUrl page = m_upperPage.url();
    // Thrown, not shown: start's caller wraps it in its failure wrapper.
    if (page.isEmpty())
        throw Failure(QStringLiteral("Im oberen Browser ist keine Seite geöffnet"));

    // The addresses as the browser resolves them; read in the application's script world, out of
    // reach of the page's own scripts.
    m_readingLinks = true;
    // The script answers later; if this object was destroyed by then, the callback does nothing.
    QPointer<BatchTakeOver> self(this);
    m_upperPage.runJavaScript(QStringLiteral("Array.from(document.links, function (a) { return a.href; })"),
                              QWebEngineScript::ApplicationWorld, [self, page](const QVariant &hrefs) {
                                  if (!self)
                                      return;
                                  self->m_readingLinks = false;
                                  // The callback runs outside the caller's failure wrapper, so it
                                  // installs its own.
                                  runGuarded(self->m_reports, [&] { self->visitLinks(page, hrefs.toStringList()); });
                              });
}

void BatchTakeOver::visitLinks(const QUrl &page, const QStringList &hrefs)
{
    const QList<QUrl> links = BatchLinks::sameSiteLinks(page, hrefs);
    if (links.isEmpty()) {
        MessageBoxes::show(&m_window, Caption, QMessageBox::Information,
                           QStringLiteral("Die Seite im oberen Browser verweist auf keine andere Seite dieser Website."));
        return;
    }
    // With MaximumWithoutAsking at 200, 200 links are visited at once and 201 only after the
    // question is answered yes.
    if (links.size() > MaximumWithoutAsking
        && !MessageBoxes::ask(&m_window, Caption, manyLinksQuestion(links.size(), m_visitor.delay()))) {
        return;
    }
    visitPages(links, Caption);
}

QString BatchTakeOver::manyLinksQuestion(qint64 links, std::chrono::milliseconds pause)
{
    // countText picks the singular or plural text by `links`; the clause with the least duration
    // is left out when leastDurationText gives nothing.
    const QString least = leastDurationText(links, pause);
    return countText(links, QStringLiteral("Die Seite verweist auf %n Seite dieser Website. Sie wird"),
                     QStringLiteral("Die Seite verweist auf %n Seiten dieser Website. Sie werden eine nach der anderen"))
         + QStringLiteral(" besucht") + (least.isEmpty() ? QString() : QStringLiteral(", das dauert mindestens ") + least)
         + QStringLiteral(".\rAlle besuchen?");
}

void BatchTakeOver::visitPages(const QList<QUrl> &pages, const QString &caption)
{
    // Same guard as isBusy, plus an empty list, which would leave nothing to visit or review.
    if (m_visitor.isRunning() || m_readingLinks || pages.isEmpty())
        return;
    m_caption = caption;
    // Only one review exists at a time: a new run discards the previous one.
    delete m_review.data();
    if (!m_progress) {
        m_progress = new QProgressDialog(&m_window);
        m_progress->setObjectName(QStringLiteral("BatchProgress"));

        // Non-modal so the window stays usable; without autoClose and autoReset, reaching the
        // maximum neither hides nor resets the dialog, and visitsFinished hides it instead.
        m_progress->setWindowModality(Qt::NonModal);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        m_progress->setMinimumWidth(420);
        m_progress->setCancelButtonText(QStringLiteral("Abbrechen"));
        connect(m_progress, &QProgressDialog::canceled, this, [this] {
            // QProgressDialog's cancel hides the dialog; it is shown again so the user sees that
            // the run ends after the current page.
            m_visitor.cancel();
            m_progress->setLabelText(QStringLiteral("Wird nach der aktuellen Seite beendet …"));
            m_progress->show();
        });
    }
    m_progress->setWindowTitle(caption);
    // Clears a cancel from the previous run.
    m_progress->reset();
    m_progress->setRange(0, int(pages.size()));
    m_progress->setValue(0);
    m_progress->setLabelText(QStringLiteral("0 von %1 Seiten").arg(pages.size()));
    m_progress->show();
    m_linkCount = int(pages.size());
    // The time since this point, with the pages done, gives showProgress its estimate of the time
    // left.
    m_runClock.start();
    m_visitor.start(pages);
}

void BatchTakeOver::showProgress(int number, int count, const QUrl &url)
{
    if (!m_progress)
        return;
    // The bar counts pages done before this one: starting page 3 of 10 puts it at 2.
    m_progress->setValue(number - 1);
    QString pagesDone = QStringLiteral("%1 von %2 Seiten").arg(number).arg(count);
    // On page 1 no page is done yet, so there is no time per page to project from.
    const QString timeLeft = timeLeftText(std::chrono::milliseconds(m_runClock.elapsed()), number - 1, count);
    if (!timeLeft.isEmpty())
        pagesDone += QStringLiteral(", ") + timeLeft;
    m_progress->setLabelText(pagesDone + QStringLiteral("\n") + url.toDisplayString());
}

void BatchTakeOver::visitsFinished(BatchVisitor::Ending ending, const QString &message)
{
    if (m_progress)
        m_progress->hide();
    if (ending == BatchVisitor::Ending::StoppedBySite)
        MessageBoxes::show(&m_window, m_caption, QMessageBox::Warning, message);
    // Without any visited page, no review is built, but reviewReady still tells that the run is
    // over.
    if (m_visitor.pages().isEmpty()) {
        emit reviewReady();
        return;
    }
    // m_linkCount lets the review tell when fewer pages were visited than planned.
    m_review = new BatchReviewDialog(m_visitor.pages(), m_linkCount, m_logbook, m_reports, &m_window);
    // The review is the run's: "Neues auf meinen Wegen" reviews under its own name.
    m_review->setWindowTitle(m_caption);
    m_review->setGradeDialog(m_gradeDialog);
    m_review->setSaveListener(m_listener);
    // The review deletes itself on close; m_review then becomes null.
    m_review->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_review, &BatchReviewDialog::openRequested, this, &BatchTakeOver::openRequested);
    m_review->show();
    emit reviewReady();
}
