// The batch take-over ("Alle Wege dieser Seite") against its floor, in one run:
//  1. 50 route pages served on 127.0.0.1, visited by BatchVisitor with the pause between two
//     loads set to zero (load, read the body text, read, match and compare against a real SQLite
//     logbook), against merely loading the same 50 pages one after the other in an off-screen
//     page of the same profile. Target: at most 1.2 times the floor.
//  2. The review dialog built and shown for 500 rows. Target: under 100 ms.
// Medians of 5 rounds, the two measurements of a round alternating. Exits 1 when a target is
// missed. Run by scripts/bench.sh with QT_QPA_PLATFORM=offscreen.
#include "DisplayDoubles.h"
#include "LogbookFixture.h"
#include "ui/TestSite.h"

#include "import/BatchPage.h"
#include "sqlite/SqliteLogbook.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchVisitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Pages = 50;
constexpr int Rounds = 5;
constexpr int ReviewRows = 500;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Loads each page and waits for its end, one after the other; nothing is read.
double loadOnly(QWebEngineProfile *profile, const QList<QUrl> &urls)
{
    QWebEnginePage page(profile);
    QElapsedTimer clock;
    clock.start();
    for (const QUrl &url : urls) {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        if (!finished.wait(30000))
            qFatal("page did not load: %s", qPrintable(url.toString()));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double batch(QWebEngineProfile *profile, Logbook &logbook, const QList<QUrl> &urls)
{
    BatchVisitor visitor(profile, logbook);
    visitor.setDelay(std::chrono::milliseconds(0));
    QSignalSpy finished(&visitor, &BatchVisitor::finished);
    QElapsedTimer clock;
    clock.start();
    visitor.start(urls);
    if (!finished.wait(120000))
        qFatal("the batch did not finish");
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    for (const BatchPage &page : visitor.pages()) {
        if (page.outcome != BatchOutcome::NewComments)
            qFatal("unexpected outcome for %s: %s", qPrintable(page.url.toString()), qPrintable(outcomeText(page)));
    }
    return elapsed;
}

double reviewDialog(Logbook &logbook)
{
    QList<BatchPage> pages;
    for (int i = 0; i < ReviewRows; ++i) {
        BatchPage page;
        page.url = QUrl(QStringLiteral("http://127.0.0.1/wege/weg/%1").arg(i));
        page.outcome = i % 3 == 0 ? BatchOutcome::NewComments : BatchOutcome::NothingNew;
        page.summit = QStringLiteral("Gipfel %1").arg(i / 10);
        page.route = QStringLiteral("Weg %1").arg(i);
        page.reg = QStringLiteral("SSBI%1").arg(i, 6, 10, QLatin1Char('0'));
        if (page.outcome == BatchOutcome::NewComments) {
            page.newCount = 2;
            page.newLines = {QStringLiteral("02.06.2022 09:05 Bert"), QStringLiteral("neu"),
                             QStringLiteral("03.07.2022 12:00 Carl"), QStringLiteral("neuer")};
        }
        pages.append(page);
    }
    QElapsedTimer clock;
    clock.start();
    DisplayDoubles reports;
    BatchReviewDialog dialog(pages, int(pages.size()), logbook, reports);
    dialog.show();
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    TestSite site;
    if (!site.start())
        qFatal("no port for the test site");
    LogbookFixture fixture;
    fixture.addSummit(QStringLiteral("Mönch"), QStringLiteral("SSRA001"), QStringLiteral("SSRA"));
    QList<QUrl> urls;
    for (int i = 1; i <= Pages; ++i) {
        const QString name = QStringLiteral("Weg %1").arg(i);
        const QString reg = QStringLiteral("SSRA001%1").arg(i, 3, 10, QLatin1Char('0'));
        fixture.addRoute(reg, name, QStringLiteral("SSRA001"), QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n"));
        QList<RouteComment> comments{RouteComment{QStringLiteral("01.05.2021 10:00 Anna"), {QStringLiteral("alt")}}};
        for (int c = 0; c < 20; ++c)
            comments.append(RouteComment{QStringLiteral("%1.06.2022 09:05 Bert").arg(c + 1, 2, 10, QLatin1Char('0')),
                                         {QStringLiteral("Ein Kommentar mit Umlauten: Größe, Überhang, Riß.")}});
        const QString path = QStringLiteral("/wege/weg/%1").arg(i);
        site.addRoutePage(SitePage{path, name, QStringLiteral("VIIa"), QStringLiteral("Mönch, Rathener Gebiet"), comments});
        urls.append(site.url(path));
    }
    SqliteLogbook logbook(fixture.path());
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();

    // One round of each first: Chromium's processes start, the caches fill.
    loadOnly(profile, urls);
    batch(profile, logbook, urls);
    reviewDialog(logbook);

    QList<double> floors;
    QList<double> batches;
    QList<double> reviews;
    for (int round = 0; round < Rounds; ++round) {
        floors << loadOnly(profile, urls);
        batches << batch(profile, logbook, urls);
        reviews << reviewDialog(logbook);
    }
    const double floor = median(floors);
    const double total = median(batches);
    const double review = median(reviews);
    const double ratio = total / floor;
    std::printf("BatchOf%dPages            %8.1f ms\n", Pages, total);
    std::printf("LoadOnly%dPages (floor)   %8.1f ms\n", Pages, floor);
    std::printf("ReviewDialog%dRows        %8.1f ms\n", ReviewRows, review);
    std::printf("target: batch / floor %.2f (limit 1.20)%s\n", ratio, ratio <= 1.2 ? "" : "  MISSED");
    std::printf("target: review dialog %.1f ms (limit 100)%s\n", review, review < 100 ? "" : "  MISSED");
    return ratio <= 1.2 && review < 100 ? 0 : 1;
}
