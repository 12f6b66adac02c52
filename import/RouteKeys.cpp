/*
 * Allocates route keys as a summit key plus a three-digit number and stores new routes under them.
 * NextRouteKey reads the greatest stored key of the summit and counts one on. storeUnderFreeKey
 * retries the insert when another program took the key first, asking a passed-in allocator for the
 * next key.
 */
#include "import/RouteKeys.h"

#include "import/ImportLog.h"
#include "logbook/Logbook.h"

namespace {

// Reads the three characters at 0-based 7 to 9 of a stored key. Any non-digit, or fewer than three
// characters, is a Failure rather than a silent zero.
int routeNumber(const QString &key)
{
    const QString digits = key.mid(7, 3);
    bool allDigits = digits.size() == 3;
    for (const QChar c : digits)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (!allDigits)
        throw Failure(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(digits));
    return digits.toInt();
}

} // namespace

std::optional<QString> NextRouteKey(Logbook &logbook, const QString &summitKey)
{
    if (summitKey.isEmpty())
        throw Failure(QStringLiteral("Kein Gipfel bekannt: ohne Gipfelschlüssel kann kein Wegschlüssel vergeben werden"));
    const std::optional<QString> greatest = logbook.greatestRouteKey(summitKey);
    if (!greatest)
        return summitKey + QStringLiteral("001");
    // E.g. a greatest key ending in 041 gives 42, written back as 042.
    const int next = routeNumber(*greatest) + 1;
    if (next > LastRouteNumber)
        return std::nullopt;
    return summitKey + QString::number(next).rightJustified(3, u'0');
}

std::optional<QString> storeUnderFreeKey(Logbook &logbook, NewRouteRecord record, QString key,
                                         const std::function<std::optional<QString>(const QString &summitKey)> &nextKey)
{
    constexpr int Attempts = 5;
    // The record is a copy, so setting reg here never reaches the caller. Only DuplicateRouteKey
    // is retried; any other error passes out at once.
    for (int attempt = 1;; ++attempt) {
        record.reg = key;
        try {
            logbook.storeNewRoute(record);
            return key;
        } catch (const DuplicateRouteKey &taken) {
            qCWarning(lcImport) << "route key taken meanwhile:" << key << taken.message();
            if (attempt == Attempts)
                throw Failure(QStringLiteral("Der Wegschlüssel wurde %1-mal hintereinander von einem anderen Programm "
                                             "vergeben; der Weg wurde nicht gespeichert. Bitte noch einmal speichern")
                                  .arg(Attempts));
        }
        const std::optional<QString> next = nextKey(record.summitKey);
        if (!next)
            return std::nullopt;
        key = *next;
    }
}
