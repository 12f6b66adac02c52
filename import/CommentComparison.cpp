#include "import/ImportWorkflow.h"

#include "logbook/DataSet.h"

#include <QDate>

#include <vector>

namespace {

// A stamp read as minutes since the start of the Julian day count: a plain calendar date and time
// of day, compared to the minute, free of time zones and daylight saving.
// Only the strict form "dd.mm.yyyy hh:mm" reads; anything else, or a date or time that does not
// exist, is a failure.
qint64 stampValue(const QString &stamp)
{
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
        const QDate date(year, month, day);
        if (day >= 0 && month >= 0 && year >= 0 && date.isValid() && hour >= 0 && hour < 24
            && minute >= 0 && minute < 60)
            return date.toJulianDay() * 1440 + hour * 60 + minute;
    }
    throw Failure(QStringLiteral("'%1' ist kein gültiges Datum mit Uhrzeit").arg(stamp));
}

struct Entry
{
    QString stamp;
    int firstLine;
    int lastLine;
};

} // namespace

QString ImportWorkflow::EntryStamp(const QString &line)
{
    if (line.size() >= 18 && line.at(2) == u'.' && line.at(5) == u'.' && line.at(13) == u':')
        return line.left(16);
    return QString();
}

void ImportWorkflow::CompareEntries()
{
    if (CurrentREG == NotFoundMarker)
        return;

    m_lastComparison = LastComparison{CurrentREG, false, false, {}};
    try {
        m_displays.setEnabled(Control::SpeedButton2, true);
        m_displays.LabelREG().setText(CurrentREG);

        // The entry table: one entry per header line, covering the lines up to the next header.
        const QStringList pageLines = m_displays.Memo2().lines();
        const int n = int(pageLines.size());
        std::vector<Entry> entries;
        for (int k = 0; k < n; ++k) {
            const QString stamp = EntryStamp(pageLines.at(k));
            if (stamp.isEmpty())
                continue;
            if (!entries.empty())
                entries.back().lastLine = k - 1;
            entries.push_back(Entry{stamp, k, n - 1});
        }

        m_displays.Memo1().clear();
        QString newestStored;
        m_displays.repaintNow();

        if (m_tableWege.Locate(QStringLiteral("REG"), CurrentREG, Qt::CaseSensitive))
            m_displays.Memo1().setText(m_tableWege.FieldAsText(QStringLiteral("Tipp")));

        qint64 newestValue = 0;
        for (const QString &line : m_displays.Memo1().lines()) {
            const QString stamp = EntryStamp(line);
            if (stamp.isEmpty())
                continue;
            const qint64 value = stampValue(stamp);
            if (newestStored.isEmpty() || value > newestValue) {
                newestStored = stamp;
                newestValue = value;
            }
        }
        m_lastComparison.storedStampFound = !newestStored.isEmpty();

        m_displays.Memo3().clear();
        int count = 0;
        for (const Entry &entry : entries) {
            if (!newestStored.isEmpty() && stampValue(entry.stamp) <= newestValue)
                continue;
            ++count;
            const QStringList lines = pageLines.mid(entry.firstLine, entry.lastLine - entry.firstLine + 1);
            m_displays.Memo3().appendLines(lines);
            m_lastComparison.newLines += lines;
        }

        const QString countText = QString::number(count);
        QString message;
        if (CurrentREG.isEmpty() && newestStored.isEmpty())
            message = QStringLiteral("Neuer Weg.\r") + countText + QStringLiteral(" Eintragungen gefunden");
        else if (!newestStored.isEmpty())
            message = QStringLiteral("Letzte Steigheft Eintragung von ") + newestStored + u'\r' + countText
                      + QStringLiteral(" neue Eintragungen gefunden");
        else
            message = QStringLiteral("Kein importierter Datenbankeintrag im Steigheft.\r") + countText
                      + QStringLiteral(" neue Eintragungen gefunden");
        m_lastComparison.complete = true;
        m_displays.showMessage(MessageKind::Information, message);

        if (count == 0)
            m_displays.setEnabled(Control::SpeedButton2, false);
    } catch (...) {
        m_lastComparison.complete = false;
        m_displays.showMessage(MessageKind::Error, QStringLiteral("Keine Übernahme möglich!"));
    }
}
