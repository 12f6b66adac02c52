/*
 * Turns a strict "dd.mm.yyyy hh:mm" stamp into a minute count: the Julian day times 1440 plus the
 * minutes of the day. So two stamps one day apart differ by exactly 1440.
 */
#include "import/StampValue.h"

#include "logbook/Failure.h"

#include <QDate>

qint64 stampMinutes(const QString &stamp)
{
    // Gives -1 at the first non-digit, which the range checks below reject.
    auto digits = [&stamp](int from, int count) -> int {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = stamp.at(i);
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    if (stamp.size() == 16 && stamp.at(2) == u'.' && stamp.at(5) == u'.' && stamp.at(10) == u' '
        && stamp.at(13) == u':') {
        const int day = digits(0, 2);
        const int month = digits(3, 2);
        const int year = digits(6, 4);
        const int hour = digits(11, 2);
        const int minute = digits(14, 2);
        // QDate rejects days that the month lacks, such as a 31st in a 30-day month.
        const QDate date(year, month, day);
        if (day >= 0 && month >= 0 && year >= 0 && date.isValid() && hour >= 0 && hour < 24
            && minute >= 0 && minute < 60)
            return date.toJulianDay() * 1440 + hour * 60 + minute;
    }
    throw Failure(QStringLiteral("'%1' ist kein gültiges Datum mit Uhrzeit").arg(stamp));
}
