#include "paradox/KeyOrder.h"

namespace KeyOrder {

bool isCertain(const QString &key)
{
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() > 0x60)
            return false;
    return true;
}

std::optional<int> compare(const QString &left, const QString &right)
{
    if (!isCertain(left) || !isCertain(right))
        return std::nullopt;
    return left.compare(right, Qt::CaseSensitive);
}

bool canInsertUnder(quint8 sortCode, const QString &sortName)
{
    // ascii (code 0) and ANSIINTL (0x62): the two drivers whose order of the certain keys is known.
    if (sortCode == 0x00)
        return sortName.isEmpty() || sortName.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0;
    return sortCode == 0x62 && sortName.compare(QLatin1String("ANSIINTL"), Qt::CaseInsensitive) == 0;
}

} // namespace KeyOrder
