#pragma once

#include "import/SavedRoute.h"
#include "ui/BatchVisitor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class BatchReviewDialog;
class GradeDialog;
class ImportDisplays;
class Logbook;
class QProgressDialog;
class QWebEnginePage;
class QWidget;

// "Alle Wege dieser Seite": takes the links of the page in the upper browser that lead to pages
// of the same site, visits them (BatchVisitor) while a progress dialog shows "k von n Seiten" and
// the current page, and then opens the review (BatchReviewDialog). More than MaximumWithoutAsking
// links are visited only after the user has agreed. From the second page on, the progress also
// says how long the rest will take, from the time the pages so far took. "Abbrechen" ends the visits after the current
// page; the review then lists the pages visited so far. Nothing is saved before the review's
// "Ausgewählte speichern".
class BatchTakeOver : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaximumWithoutAsking = 200;

    // `upperPage` is the upper browser's page; its profile is the one the visits use. Failures in
    // its handlers go to the window's failure wrapper (runGuarded on `reports`).
    BatchTakeOver(QWebEnginePage &upperPage, Logbook &logbook, QWidget &window, ImportDisplays &reports);
    ~BatchTakeOver() override;

    // The dialog that asks for a new route's grades, looked up at each save of the review.
    void setGradeDialog(std::function<GradeDialog *()> gradeDialog) { m_gradeDialog = std::move(gradeDialog); }
    // Told of every save of the review after its commit.
    void setSaveListener(SaveListener listener) { m_listener = std::move(listener); }

    // The control's click. Failures are thrown to the caller's failure wrapper.
    void start();
    // The question before visiting more than MaximumWithoutAsking links, with the least time the
    // pauses between them take.
    static QString manyLinksQuestion(qint64 links, std::chrono::milliseconds pause);
    // Visits the given pages as the links of a page are visited, with the progress, the review and
    // the site's request to stop titled `caption`, then opens the review. Ignored while a run is
    // going on.
    void visitPages(const QList<QUrl> &pages, const QString &caption);
    // A run is going on (reading the links or visiting pages).
    bool isBusy() const { return m_visitor.isRunning() || m_readingLinks; }

    // For tests and the benchmark: the pause between two page loads (one second by default).
    BatchVisitor &visitor() { return m_visitor; }
    QProgressDialog *progress() const;
    BatchReviewDialog *review() const;

signals:
    // The user asked for a page in the lower browser (a double click in the review).
    void openRequested(const QUrl &url);
    // The review is open (or the run ended without pages).
    void reviewReady();
    // A page's visit is done; told at once, so that what it found is kept even when the run is
    // cancelled or the program ends.
    void pageVisited(const BatchPage &page);

private:
    void visitLinks(const QUrl &page, const QStringList &hrefs);
    void showProgress(int number, int count, const QUrl &url);
    void visitsFinished(BatchVisitor::Ending ending, const QString &message);

    QWebEnginePage &m_upperPage;
    Logbook &m_logbook;
    QWidget &m_window;
    ImportDisplays &m_reports;
    BatchVisitor m_visitor;
    std::function<GradeDialog *()> m_gradeDialog;
    SaveListener m_listener;
    int m_linkCount = 0;
    QElapsedTimer m_runClock;
    QString m_caption;
    QPointer<QProgressDialog> m_progress;
    QPointer<BatchReviewDialog> m_review;
    bool m_readingLinks = false;
};
