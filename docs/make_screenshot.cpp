// make_screenshot: the README's screenshot, made by the program's own window on the demo site.
// It builds the program as a start does (the logbook of the alias HEFTBASIS), connects to the
// start page (ZACKENWELT_START_URL), opens a route page in the lower browser, takes it over and
// saves the window as a PNG. With --batch it instead runs "Alle Wege dieser Seite" on the start
// page and saves the review dialog. Run by scripts/screenshot.sh.
//   make_screenshot ROUTE_PAGE_URL OUTPUT.png
//   make_screenshot --batch OUTPUT.png
// With --setup-dialog it saves the set-up dialog instead, as the first start shows it, with an
// existing logbook file chosen; nothing is checked or written.
//   make_screenshot --setup-dialog LOGBOOK_FILE OUTPUT.png
// With --file-dialog it saves the file dialog that the set-up's "Datei (SQLite) …" opens (Qt's
// own, in German); with --batch-saved the review after "Ausgewählte speichern".
//   make_screenshot --file-dialog OUTPUT.png
//   make_screenshot --batch-saved OUTPUT.png
// With --seen-progress and --seen-review it runs "Alle Wege dieser Seite", then "Neues auf meinen
// Wegen" over the pages that run saw, and saves that run's progress or its review.
//   make_screenshot --seen-progress OUTPUT.png
//   make_screenshot --seen-review OUTPUT.png

#include "app/LogbookSetupFlow.h"
#include "app/ProgramStart.h"
#include "app/QtTranslations.h"
#include "logbook/Failure.h"
#include "stores/OpenLogbook.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchTakeOver.h"
#include "ui/LogbookSetupDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int ExitFailure = 1;
constexpr int PageTimeoutMs = 60000;

bool waitForLoad(QWebEngineView &browser, const std::function<void()> &start)
{
    QEventLoop loop;
    bool loaded = false;
    QObject::connect(&browser, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(PageTimeoutMs, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    return loaded;
}

// Gives the browsers' compositor a moment to put the last page on screen.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

int fail(const char *what)
{
    std::fprintf(stderr, "make_screenshot: %s\n", what);
    return ExitFailure;
}

int setupDialogPicture(const QString &logbookFile, const QString &output)
{
    bool saved = false;
    LogbookSetupDialog::setTestPathChooser([&](LogbookSetupDialog::PathKind) { return logbookFile; });
    LogbookSetupDialog::setTestAnswer([&](LogbookSetupDialog &dialog) {
        if (auto *chooseFile = dialog.findChild<QAbstractButton *>(QStringLiteral("ChooseFile")))
            chooseFile->click();
        settle(500);
        saved = dialog.grab().save(output);
        dialog.reject();
    });
    setUpLogbook(QStringLiteral("HEFTBASIS"), nullptr);
    return saved ? 0 : fail("Bild nicht gespeichert");
}

// The file dialog "Datei (SQLite) …" opens, as the set-up shows it; it is closed unchosen.
int fileDialogPicture(const QString &output)
{
    bool saved = false;
    LogbookSetupDialog::setTestAnswer([&](LogbookSetupDialog &dialog) {
        QTimer::singleShot(1500, [&] {
            if (QWidget *fileDialog = QApplication::activeModalWidget(); fileDialog && fileDialog != &dialog) {
                saved = fileDialog->grab().save(output);
                if (auto *modal = qobject_cast<QDialog *>(fileDialog))
                    modal->reject();
            }
        });
        if (auto *chooseFile = dialog.findChild<QAbstractButton *>(QStringLiteral("ChooseFile")))
            chooseFile->click();
        dialog.reject();
    });
    setUpLogbook(QStringLiteral("HEFTBASIS"), nullptr);
    return saved ? 0 : fail("Bild nicht gespeichert");
}

// Runs a batch over the start page and closes its review, so that the program knows the route
// pages; then runs "Neues auf meinen Wegen" and saves its progress (with the program's own pause
// between pages) or its review.
int seenRoutesPicture(Program &program, bool progress, const QString &output)
{
    BatchTakeOver &batch = program.batchTakeOver();
    const auto run = [&](const char *button) {
        QEventLoop loop;
        QObject::connect(&batch, &BatchTakeOver::reviewReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(PageTimeoutMs, &loop, &QEventLoop::quit);
        if (auto *control = program.window().findChild<QAbstractButton *>(QLatin1String(button)))
            control->click();
        loop.exec();
        return batch.review();
    };
    batch.visitor().setDelay(std::chrono::milliseconds(0));
    BatchReviewDialog *first = run("BitBtnAlleWege");
    if (!first)
        return fail("keine Übersicht der Seiten");
    first->close();
    settle(200);

    bool saved = false;
    if (progress) {
        batch.visitor().setDelay(BatchVisitor::DefaultDelay);
        // At the third page, or the last when there are fewer: the time left shows from the second on.
        QObject::connect(&batch.visitor(), &BatchVisitor::pageStarted, &batch, [&](int number, int count) {
            if (number != std::min(count, 3) || !batch.progress())
                return;
            QApplication::processEvents();
            saved = batch.progress()->grab().save(output);
        });
    }
    BatchReviewDialog *review = run("BitBtnMeineWege");
    if (!review)
        return fail("keine Übersicht von „Neues auf meinen Wegen“");
    if (!progress) {
        for (int row = 0; row < review->pages().size(); ++row) {
            if (review->pages().at(row).outcome == BatchOutcome::NewComments) {
                review->findChild<QTableWidget *>(QStringLiteral("BatchRows"))->selectRow(row);
                break;
            }
        }
        settle(500);
        saved = review->grab().save(output);
    }
    return saved ? 0 : fail("Bild nicht gespeichert");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    installGermanQtTranslations(application);
    if (argc == 4 && QByteArray(argv[1]) == "--setup-dialog") {
        nameApplication();
        return setupDialogPicture(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc != 3)
        return fail("Aufruf: make_screenshot ROUTE_PAGE_URL OUTPUT.png");
    nameApplication();
    if (QByteArray(argv[1]) == "--file-dialog")
        return fileDialogPicture(QString::fromLocal8Bit(argv[2]));
    // The take-over reports its counts in a box; the picture shows the window behind it.
    MessageBoxes::setTestHook([](QMessageBox &box) { std::printf("Meldung: %s\n", qPrintable(box.text())); });

    std::unique_ptr<Program> program;
    try {
        program = std::make_unique<Program>(openLogbook(QStringLiteral("HEFTBASIS")));
        program->buildGradeDialog();
    } catch (const Failure &failure) {
        return fail(qPrintable(failure.message()));
    }
    MainWindow &window = program->window();
    window.resize(1200, 860);
    window.show();

    auto *upper = window.findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"));
    auto *connectButton = window.findChild<QAbstractButton *>(QStringLiteral("SpeedButton1"));
    auto *takeOverButton = window.findChild<QAbstractButton *>(QStringLiteral("BitBtn1"));
    if (!upper || !connectButton || !takeOverButton)
        return fail("Fenster ohne WebBrowser1, SpeedButton1 oder BitBtn1");
    if (!waitForLoad(*upper, [connectButton] { connectButton->click(); }))
        return fail("Startseite nicht geladen");

    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == QLatin1String("--seen-progress") || mode == QLatin1String("--seen-review"))
        return seenRoutesPicture(*program, mode == QLatin1String("--seen-progress"), QString::fromLocal8Bit(argv[2]));
    const bool saving = QString::fromLocal8Bit(argv[1]) == QLatin1String("--batch-saved");
    if (saving || QString::fromLocal8Bit(argv[1]) == QLatin1String("--batch")) {
        BatchTakeOver &batch = program->batchTakeOver();
        // The demo site is local: no pause between its pages.
        batch.visitor().setDelay(std::chrono::milliseconds(0));
        QEventLoop loop;
        QObject::connect(&batch, &BatchTakeOver::reviewReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(PageTimeoutMs, &loop, &QEventLoop::quit);
        auto *batchButton = window.findChild<QAbstractButton *>(QStringLiteral("BitBtnAlleWege"));
        if (!batchButton)
            return fail("Fenster ohne BitBtnAlleWege");
        batchButton->click();
        loop.exec();
        BatchReviewDialog *review = batch.review();
        if (!review)
            return fail("keine Übersicht");
        // A candidate is chosen and a new route ticked, as the user decides them in the review.
        for (int row = 0; row < review->pages().size(); ++row) {
            if (QComboBox *candidates = review->candidateList(row); candidates && candidates->count() > 0) {
                candidates->setCurrentIndex(0);
                emit candidates->activated(0);
                break;
            }
        }
        for (int row = 0; row < review->pages().size() && !saving; ++row) {
            if (review->pages().at(row).outcome == BatchOutcome::NewRoute) {
                review->setTicked(row, true);
                break;
            }
        }
        // The first row with new comments is selected, so that they show below the table.
        for (int row = 0; row < review->pages().size(); ++row) {
            if (review->pages().at(row).outcome == BatchOutcome::NewComments && review->isTicked(row)) {
                review->findChild<QTableWidget *>(QStringLiteral("BatchRows"))->selectRow(row);
                break;
            }
        }
        if (saving) {
            // The ticked rows are saved (no new route: its grade dialog would wait for an answer);
            // the summary box is printed, the picture shows the review after it.
            auto *save = review->findChild<QAbstractButton *>(QStringLiteral("BatchSave"));
            if (!save)
                return fail("Übersicht ohne BatchSave");
            save->click();
        }
        settle(500);
        if (!review->grab().save(QString::fromLocal8Bit(argv[2])))
            return fail("Bild nicht gespeichert");
        return 0;
    }
    QWebEngineView &lower = window.lowerBrowser();
    const QUrl routePage(QString::fromLocal8Bit(argv[1]));
    if (!waitForLoad(lower, [&lower, &routePage] { lower.setUrl(routePage); }))
        return fail("Wegseite nicht geladen");

    takeOverButton->click();
    settle(1500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
        return fail("Bild nicht gespeichert");
    return 0;
}
