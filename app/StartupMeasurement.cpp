/*
 * Measures a start-up when the environment asks for it. An event filter on the main window prints
 * the time of the first paint. It may then load a page into the browser named WebBrowser2 and run
 * the take-over once that page has loaded. Finally it prints the peak resident memory and quits.
 * Message boxes are printed instead of shown, so the run never waits on one. Every output line
 * starts with a keyword for a script to read.
 */
#include "app/StartupMeasurement.h"

#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

namespace StartupMeasurement {

namespace {

long peakResidentKilobytes()
{
    // VmHWM in /proc/self/status is the peak resident size: "VmHWM:   123456 kB" gives 123456. The
    // result is -1 when the file or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void finish()
{
    std::printf("peak-rss-kb %ld\n", peakResidentKilobytes());
    // Flushed before quitting, so a reader on a pipe gets the line even when stdout is buffered.
    std::fflush(stdout);
    QApplication::quit();
}

// Waits for the window's first paint, the moment the user sees it.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget &window, std::function<void()> takeOver)
        : QObject(&window)
        , m_window(window)
        , m_takeOver(std::move(takeOver))
    {
        // Parented to the window and filtering its events, so the filter lives exactly as long as
        // the window.
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // m_seen reports only the first paint; later paints pass through untouched.
        if (watched == &m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("shown %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            // Deferred to a later pass of the event loop, so the paint finishes before loading or
            // quitting.
            QTimer::singleShot(0, this, [this] { afterShown(); });
        }
        return false;
    }

private:
    void afterShown()
    {
        const QString page = qEnvironmentVariable("ZACKENWELT_TAKE_OVER_PAGE");
        auto *browser = m_window.findChild<QWebEngineView *>(QStringLiteral("WebBrowser2"));
        // Without a page, a take-over or the browser, the run ends right after the first paint.
        if (page.isEmpty() || !m_takeOver || !browser) {
            finish();
            return;
        }
        // The single-shot connection runs the take-over on the first loadFinished only. The ok
        // flag is ignored, so a failed load still runs the take-over.
        connect(browser, &QWebEngineView::loadFinished, this, [this](bool) {
            m_takeOver();
            finish();
        }, Qt::SingleShotConnection);
        browser->setUrl(QUrl(page));
    }

    QWidget &m_window;
    std::function<void()> m_takeOver;
    bool m_seen = false;
};

} // namespace

void installIfRequested(QWidget &window, std::function<void()> takeOver)
{
    // Only the exact value "1" turns measuring on; otherwise nothing is installed.
    if (qEnvironmentVariable("ZACKENWELT_EXIT_AFTER_SHOW") != QLatin1String("1"))
        return;
    // The measured run ends by itself; a box (the take-over's result) is reported, not waited for.
    MessageBoxes::setTestHook([](QMessageBox &box) {
        std::printf("message %s\n", box.text().toUtf8().constData());
        std::fflush(stdout);
    });
    // Owned by the window through its QObject parent, so it is deleted with the window.
    new FirstPaint(window, std::move(takeOver));
}

} // namespace StartupMeasurement
