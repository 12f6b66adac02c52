/*
 * Words the remaining run time and the least possible run time for the progress display, in
 * German. Each amount is handed to countText with a singular and a plural form.
 */
#include "import/TimeLeft.h"

#include "import/CountText.h"

QString timeLeftText(std::chrono::milliseconds elapsed, int done, int count)
{
    if (done <= 0 || done >= count || elapsed.count() < 0)
        return QString();
    // The mean time per page so far, times the pages left, in seconds. E.g. 120000 ms for 4 of 20
    // pages gives 480 s, shown as 8 minutes.
    const double left = double(elapsed.count()) / done * (count - done) / 1000.0;
    if (left < 60)
        return QStringLiteral("noch weniger als eine Minute");
    const qint64 minutes = qint64(left / 60 + 0.5);
    if (minutes < 60)
        return QStringLiteral("noch etwa ") + countText(minutes, QStringLiteral("%n Minute"), QStringLiteral("%n Minuten"));
    // Above an hour a quarter is precise enough: the pages' load times vary more than that.
    const qint64 quarters = (minutes + 7) / 15;
    const qint64 hours = quarters / 4;
    const qint64 rest = quarters % 4 * 15;
    QString text = QStringLiteral("noch etwa ") + countText(hours, QStringLiteral("%n Stunde"), QStringLiteral("%n Stunden"));
    if (rest > 0)
        text += QStringLiteral(" %1 Minuten").arg(rest);
    return text;
}

QString leastDurationText(qint64 pages, std::chrono::milliseconds pause)
{
    if (pages < 2 || pause.count() <= 0)
        return QString();
    // Integer division rounds down: 100 pages 1500 ms apart give 99 × 1500 / 1000 = 148 seconds,
    // shown as 2 minutes.
    const qint64 seconds = (pages - 1) * pause.count() / 1000;
    if (seconds < 1)
        return QString();
    if (seconds < 60)
        return countText(seconds, QStringLiteral("%n Sekunde"), QStringLiteral("%n Sekunden"));
    const qint64 minutes = seconds / 60;
    const auto inMinutes = [](qint64 count) { return countText(count, QStringLiteral("%n Minute"), QStringLiteral("%n Minuten")); };
    if (minutes < 60)
        return inMinutes(minutes);
    QString text = countText(minutes / 60, QStringLiteral("%n Stunde"), QStringLiteral("%n Stunden"));
    if (minutes % 60 > 0)
        text += u' ' + inMinutes(minutes % 60);
    return text;
}
