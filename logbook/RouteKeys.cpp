/*
 * Gives the next free route key for a summit: the summit key followed by a three-digit number one
 * above the greatest stored one. The query counts the keys in the bound range and takes the
 * greatest of them.
 */
#include "logbook/RouteKeys.h"

#include "logbook/CaseSensitivePrefix.h"
#include "logbook/DataSet.h"

namespace {

const QString RouteKeyStatement = QStringLiteral(
    "SELECT COUNT(REG) AS \"COUNT OF REG\", MAX(REG) AS \"MAX OF REG\" FROM wege "
    "WHERE REG >= ? AND REG < ?");

constexpr int LastRouteNumber = 999;

int routeNumber(const QString &key)
{
    // The number is read from the characters at positions 7 to 9 of the greatest key. Anything
    // other than three digits there throws.
    const QString digits = key.mid(7, 3);
    bool allDigits = digits.size() == 3;
    for (const QChar c : digits)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (!allDigits)
        throw Failure(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(digits));
    return digits.toInt();
}

} // namespace

std::optional<QString> NextRouteKey(QueryObject &q1, const QString &summitKey)
{
    if (summitKey.isEmpty())
        throw Failure(QStringLiteral("Kein Gipfel bekannt: ohne Gipfelschlüssel kann kein Wegschlüssel vergeben werden"));
    q1.Close();
    // The two bounds from CaseSensitivePrefix::bounds fill the REG >= ? AND REG < ? range.
    q1.SetStatement(RouteKeyStatement, CaseSensitivePrefix::bounds(summitKey));
    q1.Open();

    // No key in range: the numbering starts at "001".
    QString number = QStringLiteral("001");
    if (q1.ColumnValue(QStringLiteral("COUNT OF REG")).toLongLong() > 0) {
        const int next = routeNumber(q1.FieldAsText(QStringLiteral("MAX OF REG"))) + 1;
        // For example, a greatest key ending in "041" gives "042", but one ending in "999" gives
        // 1000 and none is returned. The query is closed on both paths.
        if (next > LastRouteNumber) {
            q1.Close();
            return std::nullopt;
        }
        number = QString::number(next).rightJustified(3, u'0');
    }
    q1.Close();
    return summitKey + number;
}
