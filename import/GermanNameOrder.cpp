/*
 * Compares names with one German collator, built on the first call and kept for every later
 * comparison.
 */
#include "import/GermanNameOrder.h"

#include <QCollator>
#include <QLocale>

bool germanNameLess(const QString &left, const QString &right)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(left, right) < 0;
}
