/*
 * Picks the form by count and replaces each "%n" with the count.
 */
#include "import/CountText.h"

QString countText(qint64 count, const QString &singular, const QString &plural)
{
    QString text = count == 1 ? singular : plural;
    return text.replace(QLatin1String("%n"), QString::number(count));
}
