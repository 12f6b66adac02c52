/*
 * Finds which comments of a route page are later than the newest comment stored in the logbook.
 * EntryStamp recognises header lines, entryTable splits the page's lines into entries at those
 * headers, newestStamp finds the latest stored stamp, and compareComments keeps the page entries
 * strictly later than it. Stamps are ordered by stampMinutes, not as text. comparisonMessage words
 * the result in one of three texts.
 */
#include "import/CommentComparison.h"

#include "import/CountText.h"
#include "import/StampValue.h"

QString EntryStamp(const QString &line)
{
    // The positions are counted from 0: "dd.mm.yyyy hh:mm" has its dots at 2 and 5 and its colon
    // at 13.
    if (line.size() >= 18 && line.at(2) == u'.' && line.at(5) == u'.' && line.at(13) == u':')
        return line.left(16);
    return QString();
}

QList<CommentEntry> entryTable(const QStringList &lines)
{
    const int n = int(lines.size());
    QList<CommentEntry> entries;
    for (int k = 0; k < n; ++k) {
        const QString stamp = EntryStamp(lines.at(k));
        if (stamp.isEmpty())
            continue;
        // Each new header closes the previous entry on the line before it; the last entry runs to
        // the last line. Example: lines [intro, H1, a, H2, b] give entries (H1, 1, 2) and (H2, 3,
        // 4), and the intro line belongs to none.
        if (!entries.isEmpty())
            entries.last().lastLine = k - 1;
        entries.append(CommentEntry{stamp, k, n - 1});
    }
    return entries;
}

QString newestStamp(const QStringList &storedLines)
{
    QString newest;
    qint64 newestValue = 0;
    for (const QString &line : storedLines) {
        const QString stamp = EntryStamp(line);
        if (stamp.isEmpty())
            continue;
        const qint64 value = stampMinutes(stamp);
        // Only a strictly greater value replaces the newest, so the first of equal stamps is kept.
        if (newest.isEmpty() || value > newestValue) {
            newest = stamp;
            newestValue = value;
        }
    }
    return newest;
}

void compareComments(const QStringList &pageLines, const QStringList &storedLines, Comparison &result)
{
    // Reset first, so that after a failure `result` holds only what this call found.
    result = Comparison{};
    const QList<CommentEntry> entries = entryTable(pageLines);
    result.newestStored = newestStamp(storedLines);
    const qint64 newestValue = result.newestStored.isEmpty() ? 0 : stampMinutes(result.newestStored);
    for (const CommentEntry &entry : entries) {
        // A page entry with the same stamp as the newest stored one counts as stored. With nothing
        // stored, no entry is skipped, so every entry is new.
        if (!result.newestStored.isEmpty() && stampMinutes(entry.stamp) <= newestValue)
            continue;
        ++result.newCount;
        result.newLines += pageLines.mid(entry.firstLine, entry.lastLine - entry.firstLine + 1);
    }
}

Comparison compareComments(const QStringList &pageLines, const QStringList &storedLines)
{
    Comparison result;
    compareComments(pageLines, storedLines, result);
    return result;
}

QString comparisonMessage(bool newRoute, const Comparison &comparison)
{
    const QString found = countText(comparison.newCount, QStringLiteral("%n neue Eintragung gefunden"),
                                    QStringLiteral("%n neue Eintragungen gefunden"));
    // A new route with nothing stored gets its own text, counting all entries rather than new
    // ones.
    if (newRoute && comparison.newestStored.isEmpty())
        return QStringLiteral("Neuer Weg.\r")
             + countText(comparison.newCount, QStringLiteral("%n Eintragung gefunden"),
                         QStringLiteral("%n Eintragungen gefunden"));
    if (!comparison.newestStored.isEmpty())
        return QStringLiteral("Letzte Steigheft Eintragung von ") + comparison.newestStored + u'\r' + found;
    return QStringLiteral("Kein importierter Datenbankeintrag im Steigheft.\r") + found;
}
