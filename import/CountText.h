#pragma once

#include <QString>

// A number with its noun, in the singular for exactly one and in the plural otherwise. German
// adjectives change with the number too, so both forms are given whole, with "%n" where the
// number stands: countText(1, "%n neuer Eintrag", "%n neue Einträge") is "1 neuer Eintrag".
QString countText(qint64 count, const QString &singular, const QString &plural);
