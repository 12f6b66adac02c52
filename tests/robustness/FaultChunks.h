#pragma once

#include <QString>

// The comment text that the fault helper appends in its i-th save: a header line and text lines,
// every seventh one long, so that a kill often lands inside a write.
inline QString faultChunk(int index)
{
    const int day = 1 + index % 28;
    const int month = 1 + (index / 28) % 12;
    QString chunk = QStringLiteral("%1.%2.2030 %3:%4 Speicher %5\r\n")
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(month, 2, 10, QLatin1Char('0'))
                        .arg(index / 60 % 24, 2, 10, QLatin1Char('0'))
                        .arg(index % 60, 2, 10, QLatin1Char('0'))
                        .arg(index);
    const int lines = index % 7 == 0 ? 3000 : 2;
    for (int line = 0; line < lines; ++line)
        chunk += QStringLiteral("Sicherung %1, Zeile %2: Überhang, Reibung, Riß.\r\n").arg(index).arg(line);
    return chunk;
}
