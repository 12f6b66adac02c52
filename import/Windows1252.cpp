#include "import/Windows1252.h"


namespace Windows1252 {

bool holds(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // The printable characters that the code page puts at 0x80 to 0x9F.
    switch (c) {
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
        return true;
    default:
        return false;
    }
}

QString fromUnicode(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            // A character outside the basic plane is never in the code page: one "?" for both halves.
            ++i;
            result.append(u'?');
            continue;
        }
        // A lone surrogate is not a character of the code page either.
        result.append(holds(ch.unicode()) ? ch : QChar(u'?'));
    }
    return result;
}

} // namespace Windows1252
