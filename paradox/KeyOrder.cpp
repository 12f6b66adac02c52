#include "paradox/KeyOrder.h"

#include "paradox/CodePage.h"
#include "paradox/TableHeader.h"

#include <algorithm>

namespace {

// Primary weights of ANSIINTL, in the order of the driver: control bytes, blank and the signs up
// to '@' in code order, the letters A-Z, å, Å, the signs '[' to '`', '{' to 0x7F, the bytes
// 0x80-0xBF in code order, × and ÷ last.
constexpr int LetterBase = 0x41;
constexpr int RingLower = LetterBase + 26;
constexpr int RingUpper = RingLower + 1;
constexpr int SignsAfterLetters = RingUpper + 1;     // [ \ ] ^ _ `
constexpr int BracesAfterLetters = SignsAfterLetters + 6; // { | } ~ 0x7F
constexpr int HighBytes = BracesAfterLetters + 5;     // 0x80..0xBF
constexpr int Times = HighBytes + 0x40;
constexpr int Divide = Times + 1;

// Secondary weights: lower case before upper case, plain before accented, expansions last.
constexpr int UpperCase = 10;
constexpr int Expanded = 20;

struct Letter
{
    char base;     // the letter its primary weight is taken from, lower case
    int secondary; // 0 plain; accents in the driver's order
};

// The letters of code page 1252 above 0xBF that are one collation element: base letter and the
// accent rank (á à â ã, then the others), lower-case forms; the upper-case forms lie 0x20 below.
std::optional<Letter> accented(quint8 lower)
{
    switch (lower) {
    case 0xE1: return Letter{'a', 1};
    case 0xE0: return Letter{'a', 2};
    case 0xE2: return Letter{'a', 3};
    case 0xE3: return Letter{'a', 4};
    case 0xE7: return Letter{'c', 1};
    case 0xE9: return Letter{'e', 1};
    case 0xE8: return Letter{'e', 2};
    case 0xEA: return Letter{'e', 3};
    case 0xEB: return Letter{'e', 4};
    case 0xED: return Letter{'i', 1};
    case 0xEC: return Letter{'i', 2};
    case 0xEE: return Letter{'i', 3};
    case 0xEF: return Letter{'i', 4};
    case 0xF0: return Letter{'d', 1};
    case 0xF1: return Letter{'n', 1};
    case 0xF3: return Letter{'o', 1};
    case 0xF2: return Letter{'o', 2};
    case 0xF4: return Letter{'o', 3};
    case 0xF5: return Letter{'o', 4};
    case 0xF8: return Letter{'o', 5};
    case 0xFA: return Letter{'u', 1};
    case 0xF9: return Letter{'u', 2};
    case 0xFB: return Letter{'u', 3};
    case 0xFD: return Letter{'y', 1};
    case 0xFF: return Letter{'y', 2};
    default: return std::nullopt;
    }
}

// ä ö ü ß æ þ and their upper-case forms become two elements.
std::optional<std::pair<char, char>> expansion(quint8 lower)
{
    switch (lower) {
    case 0xE4: return std::pair('a', 'e');
    case 0xF6: return std::pair('o', 'e');
    case 0xFC: return std::pair('u', 'e');
    case 0xDF: return std::pair('s', 's');
    case 0xE6: return std::pair('a', 'e');
    case 0xFE: return std::pair('t', 'h');
    default: return std::nullopt;
    }
}

int compareBytes(const QByteArray &left, const QByteArray &right)
{
    const auto unsignedLess = [](char a, char b) { return quint8(a) < quint8(b); };
    if (std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), unsignedLess))
        return -1;
    return std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end(), unsignedLess) ? 1 : 0;
}

bool isPlainKeyCharacter(QChar c)
{
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

} // namespace

KeyOrder::KeyOrder(const TableHeader &header)
    : KeyOrder(header.sortCode, header.sortName, header.codePage)
{
}

KeyOrder::KeyOrder(quint8 sortCode, const QString &sortName, int codePage)
    : m_name(sortName.isEmpty() ? QStringLiteral("0x%1").arg(sortCode, 2, 16, QLatin1Char('0')) : sortName)
    , m_codePage(codePage)
{
    // The byte at 0x29 and the name must agree; a table that names one driver and codes another
    // gets only the order every driver shares.
    if (sortCode == 0x00 && (sortName.isEmpty() || sortName.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0))
        m_driver = Driver::Ascii;
    else if (sortCode == 0x62 && sortName == QLatin1String("ANSIINTL") && codePage == 1252)
        m_driver = Driver::AnsiIntl;
}

std::optional<QByteArray> KeyOrder::bytes(const QString &key) const
{
    bool ok = true;
    const QByteArray encoded = CodePage::encode(m_codePage, key, &ok);
    if (!ok || encoded.contains('\0'))
        return std::nullopt;
    return encoded;
}

std::optional<QList<KeyOrder::Element>> KeyOrder::elements(const QString &key) const
{
    const std::optional<QByteArray> encoded = bytes(key);
    if (!encoded)
        return std::nullopt;
    QList<Element> result;
    result.reserve(encoded->size());
    for (const char c : *encoded) {
        const quint8 byte = quint8(c);
        if (byte <= 0x40) {
            result.append({byte, 0});
        } else if (byte <= 0x5A) {
            result.append({LetterBase + byte - 0x41, UpperCase});
        } else if (byte <= 0x60) {
            result.append({SignsAfterLetters + byte - 0x5B, 0});
        } else if (byte <= 0x7A) {
            result.append({LetterBase + byte - 0x61, 0});
        } else if (byte <= 0x7F) {
            result.append({BracesAfterLetters + byte - 0x7B, 0});
        } else if (byte <= 0xBF) {
            result.append({HighBytes + byte - 0x80, 0});
        } else if (byte == 0xD7) {
            result.append({Times, 0});
        } else if (byte == 0xF7) {
            result.append({Divide, 0});
        } else if (byte == 0xE5 || byte == 0xC5) {
            result.append({byte == 0xE5 ? RingLower : RingUpper, 0});
        } else {
            const bool upper = byte < 0xE0 && byte != 0xDF;
            const quint8 lower = upper ? quint8(byte + 0x20) : byte;
            const int caseWeight = upper ? UpperCase : 0;
            if (const auto pair = expansion(lower)) {
                // æ after ä: both expand to a, e, and the two must stay different keys.
                const int weight = Expanded + (upper ? 1 : 0) + (lower == 0xE6 ? 2 : 0);
                result.append({LetterBase + pair->first - 'a', weight});
                result.append({LetterBase + pair->second - 'a', weight});
            } else if (const std::optional<Letter> letter = accented(lower)) {
                result.append({LetterBase + letter->base - 'a', caseWeight + letter->secondary});
            } else {
                return std::nullopt; // a byte the driver's table does not place
            }
        }
    }
    return result;
}

bool KeyOrder::isShared(const QString &key)
{
    return std::all_of(key.begin(), key.end(), isPlainKeyCharacter);
}

bool KeyOrder::isShared(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return isPlainKeyCharacter(QChar::fromLatin1(c)); });
}

bool KeyOrder::knows(const QString &key) const
{
    switch (m_driver) {
    case Driver::Ascii:
        return bytes(key).has_value();
    case Driver::AnsiIntl:
        return elements(key).has_value();
    case Driver::Other:
        return isShared(key);
    }
    return false;
}

std::optional<QByteArray> KeyOrder::sortKey(const QString &key) const
{
    switch (m_driver) {
    case Driver::Ascii:
        return bytes(key);
    case Driver::AnsiIntl: {
        // The primaries, a zero (a shorter key first), then the secondaries: byte order is the
        // order of the comparison in three steps.
        const std::optional<QList<Element>> list = elements(key);
        if (!list)
            return std::nullopt;
        QByteArray sorted(2 * list->size() + 1, '\0');
        for (qsizetype i = 0; i < list->size(); ++i) {
            sorted[i] = char((*list)[i].primary + 1);
            sorted[list->size() + 1 + i] = char((*list)[i].secondary + 1);
        }
        return sorted;
    }
    case Driver::Other:
        if (!knows(key))
            return std::nullopt;
        return key.toLatin1();
    }
    return std::nullopt;
}

std::optional<int> KeyOrder::compare(const QString &left, const QString &right) const
{
    // Keys of blank, digits and capitals only (route keys, summit keys) lie in code order under
    // every driver: compared directly, a save's many comparisons need no collation elements.
    if (isShared(left) && isShared(right)) {
        const int order = QString::compare(left, right);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    const std::optional<QByteArray> a = sortKey(left);
    const std::optional<QByteArray> b = sortKey(right);
    if (!a || !b)
        return std::nullopt;
    return compareBytes(*a, *b);
}

bool KeyOrder::isPast(const QString &key, const QString &prefix) const
{
    if (key.startsWith(prefix))
        return false; // the common case on a walk through a prefix's keys, decided without the order
    if (m_driver != Driver::AnsiIntl) {
        const std::optional<int> order = compare(key, prefix);
        return order && *order > 0;
    }
    // Every key beginning with the prefix begins with the prefix's elements; a key whose first
    // primaries differ from them lies wholly before or after all such keys.
    const std::optional<QList<Element>> a = elements(key);
    const std::optional<QList<Element>> p = elements(prefix);
    if (!a || !p)
        return false;
    for (qsizetype i = 0; i < p->size(); ++i) {
        if (i >= a->size())
            return false;
        if ((*a)[i].primary != (*p)[i].primary)
            return (*a)[i].primary > (*p)[i].primary;
    }
    return false;
}
