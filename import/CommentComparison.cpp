#include "import/ImportWorkflow.h"

#include "import/StampValue.h"
#include "logbook/DataSet.h"

#include <vector>

namespace {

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
            const qint64 value = stampMinutes(stamp);
            if (newestStored.isEmpty() || value > newestValue) {
                newestStored = stamp;
                newestValue = value;
            }
        }
        m_lastComparison.storedStampFound = !newestStored.isEmpty();

        m_displays.Memo3().clear();
        int count = 0;
        for (const Entry &entry : entries) {
            if (!newestStored.isEmpty() && stampMinutes(entry.stamp) <= newestValue)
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
