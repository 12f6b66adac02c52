/*
 * Drives one run of visits over the route pages remembered for the open logbook through the batch
 * take-over, and records in the history what each batch visit found. start checks the history,
 * orders the remembered pages, may ask before a long run, counts the logbook's routes without a
 * known page and hands the addresses to the batch. Each pageVisited signal then reaches remember,
 * tagged with m_run. reviewReady ends the run and, for a run started here, shows the one-time note
 * on unseen routes for the logbook that was open at start.
 */
#include "ui/SeenRoutesRun.h"

#include "history/History.h"
#include "history/HistoryLog.h"
#include "import/CountText.h"
#include "import/TimeLeft.h"
#include "logbook/Failure.h"
#include "logbook/Logbook.h"
#include "ui/BatchTakeOver.h"
#include "ui/MessageBoxes.h"

#include <QSet>

#include <algorithm>
#include <utility>

const QString SeenRoutesRun::Caption = QStringLiteral("Neues auf meinen Wegen");

SeenRoutesRun::SeenRoutesRun(History &history, Logbook &logbook, BatchTakeOver &batch, QWidget &window)
    : m_history(history)
    , m_logbook(logbook)
    , m_batch(batch)
    , m_window(window)
{
    // Every visited page of the batch is remembered, also in batches not started here, where m_run
    // is 0.
    connect(&m_batch, &BatchTakeOver::pageVisited, this, &SeenRoutesRun::remember);
    // The review is open: the run is over, what it visited is remembered.
    connect(&m_batch, &BatchTakeOver::reviewReady, this, [this] {
        // Only a run begun by start tells the note; the reset makes later batches remember their
        // pages with run 0.
        if (m_run > 0)
            tellOfUnseenRoutes();
        m_run = 0;
    });
}

void SeenRoutesRun::start()
{
    // A busy batch ignores the click without a message.
    if (m_batch.isBusy())
        return;
    if (!m_history.isAvailable())
        throw Failure(QStringLiteral("Ohne Verlauf kennt das Programm keine Wegseiten: %1").arg(m_history.notice()));
    const QList<SeenPage> remembered = m_history.seenPages(m_logbook.location());
    const QList<SeenPage> ordered = SeenPages::visitingOrder(remembered);
    // An empty order with remembered pages means visitingOrder kept none of them, hence the second
    // message.
    if (ordered.isEmpty()) {
        MessageBoxes::show(&m_window, Caption, QMessageBox::Information,
                           remembered.isEmpty()
                               ? QStringLiteral("Für dieses Logbuch kennt das Programm noch keine Wegseite.\r"
                                                "Es merkt sich jede Wegseite, die „Daten Übernehmen“ oder „Alle Wege "
                                                "dieser Seite“ einem Weg des Logbuchs zuordnet.")
                               : QStringLiteral("Keine der bekannten Wegseiten dieses Logbuchs ist noch erreichbar."));
        return;
    }
    // Declining leaves the state of the previous run untouched.
    if (ordered.size() > BatchTakeOver::MaximumWithoutAsking
        && !MessageBoxes::ask(&m_window, Caption, longRunQuestion(ordered.size(), m_batch.visitor().delay()))) {
        return;
    }
    m_visiting.clear();
    for (const SeenPage &page : ordered)
        m_visiting.append(QUrl(page.address));
    m_run = SeenPages::nextRun(remembered);
    // Counted before the visits, from the pages remembered so far.
    m_unseen = unseenRoutes(remembered);
    m_unseenLocation = m_logbook.location(); // the note is for this logbook, even if another is opened meanwhile
    m_batch.visitPages(m_visiting, Caption);
}

// Counts the route keys that no remembered page carries as reg: keys A, B, C with a page only for
// A give 2, and a key listed twice counts twice.
int SeenRoutesRun::unseenRoutes(const QList<SeenPage> &remembered) const
{
    // Without a writable history the note could not be marked as told, so nothing is counted.
    if (!m_history.isWritable() || m_history.hasTold(m_logbook.location(), History::Note::UnseenRoutes))
        return 0;
    QSet<QString> seen;
    for (const SeenPage &page : remembered)
        seen.insert(page.reg);
    try {
        const QStringList keys = m_logbook.routeKeys();
        return int(std::count_if(keys.begin(), keys.end(), [&seen](const QString &key) { return !seen.contains(key); }));
    } catch (const Failure &failure) {
        // Only a note is lost; the run goes on.
        qCWarning(lcHistory) << "routes of the logbook not counted:" << failure.message();
        return 0;
    }
}

void SeenRoutesRun::tellOfUnseenRoutes()
{
    // Cleared first, so one count is told at most once, even when marking it fails.
    const int unseen = std::exchange(m_unseen, 0);
    if (unseen <= 0)
        return;
    // Told once: a note that cannot be remembered as told is not told at all, rather than at every run.
    try {
        // Marked before it is shown, against the logbook that was open at start.
        m_history.markTold(m_unseenLocation, History::Note::UnseenRoutes, QDateTime::currentDateTimeUtc());
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "note on unseen routes not remembered:" << failure.message();
        return;
    }
    MessageBoxes::show(&m_window, Caption, QMessageBox::Information, unseenRoutesText(unseen));
}

QString SeenRoutesRun::longRunQuestion(qint64 pages, std::chrono::milliseconds pause)
{
    // When the duration text is empty, the clause on the least time is left out.
    const QString least = leastDurationText(pages, pause);
    return countText(pages, QStringLiteral("%n bekannte Wegseite"), QStringLiteral("%n bekannte Wegseiten"))
         + QStringLiteral(" werden eine nach der anderen besucht")
         + (least.isEmpty() ? QString() : QStringLiteral(", das dauert mindestens ") + least)
         + QStringLiteral(". „Abbrechen“ behält, was bis dahin besucht ist; der nächste Lauf macht dort weiter.\r"
                          "Alle besuchen?");
}

QString SeenRoutesRun::unseenRoutesText(int unseen)
{
    return QStringLiteral("Zu %1 dieses Logbuchs kennt das Programm noch keine Wegseite; „%2“ besucht nur die "
                          "bekannten.\r„Alle Wege dieser Seite“ auf der Seite eines Gebiets oder Gipfels findet die "
                          "fehlenden, danach sind sie bei jedem Lauf dabei.\rDieser Hinweis erscheint nur einmal.")
        .arg(countText(unseen, QStringLiteral("%n Weg"), QStringLiteral("%n Wegen")), Caption);
}

void SeenRoutesRun::remember(const BatchPage &page)
{
    const QList<SeenPage> told = SeenPages::fromVisit(page, m_logbook.location(), QDateTime::currentDateTimeUtc(), m_run);
    if (told.isEmpty() || !m_history.isWritable())
        return;
    // Remembering is the program's own affair: a history that refuses never stops the visits.
    try {
        m_history.rememberVisit(told);
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "route page not remembered:" << page.url << failure.message();
    }
}
