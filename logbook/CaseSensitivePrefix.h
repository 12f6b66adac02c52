#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// "field begins with prefix", with case, as a half-open range for the statement text
// `field >= ? AND field < ?`. SQLite's LIKE ignores ASCII case and reads % and _ as wildcards;
// the range does neither, and an index on the field serves it.
namespace CaseSensitivePrefix {

// The two values to bind, lower bound first: the prefix itself and the prefix with its last
// character raised by one. SQLite compares texts by code point, so the raise works on code
// points; a last code point that cannot be raised is dropped and the one before raised.
inline QVariantList bounds(const QString &prefix)
{
    QList<uint> codePoints = prefix.toUcs4();
    while (!codePoints.isEmpty()) {
        uint &last = codePoints.last();
        if (last < 0x10FFFF) {
            ++last;
            if (last >= 0xD800 && last <= 0xDFFF) // surrogates are no characters
                last = 0xE000;
            break;
        }
        codePoints.removeLast();
    }
    if (codePoints.isEmpty()) {
        // Nothing to raise (empty prefix): every text sorts before any blob in SQLite, so an empty
        // blob as the upper bound lets every text through.
        return {prefix, QByteArray("", 0)};
    }
    return {prefix, QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size())};
}

} // namespace CaseSensitivePrefix
