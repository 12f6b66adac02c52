/*
 * Converts between a field's stored bytes and a QVariant, with one switch on the field's type
 * letter for each direction. Both directions treat blank the same way: decode returns a null
 * QVariant for zero bytes (or, for BCD, a clear 0x40 bit), and encode writes zero bytes for a null
 * value. Integers, dates, times and doubles go through order-keeping forms whose bytes compare
 * like the values. A value that does not fit is refused through refuse() with an EngineError.
 */
#include "paradox/FieldCodec.h"

#include "logbook/Failure.h"
#include "paradox/CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace FieldCodec {

namespace {

// Stored day counts are Julian days minus this, so stored day 0 is the day before 0001-01-01.
constexpr qint64 JulianDayBeforeYearOne = 1721425; // 0001-01-01 is day 1
constexpr qint64 MillisecondsPerDay = 86400000;

bool allZero(const char *data, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

QByteArray encodeDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    if (bytes[0] & 0x80) {
        for (char &byte : bytes)
            byte = static_cast<char>(~byte);
    } else {
        bytes[0] = static_cast<char>(bytes[0] | 0x80);
    }
    return bytes;
}

double decodeDouble(const char *data)
{
    unsigned char bytes[8];
    std::memcpy(bytes, data, 8);
    // A set top bit marks a value that was positive; otherwise every byte was inverted.
    if (bytes[0] & 0x80) {
        bytes[0] &= 0x7F;
    } else {
        for (unsigned char &byte : bytes)
            byte = static_cast<unsigned char>(~byte);
    }
    quint64 bits = 0;
    for (const unsigned char byte : bytes)
        bits = (bits << 8) | byte;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A clear top bit in byte 0 means negative, with the digit bytes inverted. Bytes 1 to 16 hold 32
// digits, high nibble first, and the last `decimals` of them are the fraction. Example: decimals 2
// and digits ending in 12345 give 123.45.
QString decodeBcd(const char *data, int decimals)
{
    const bool negative = !(static_cast<unsigned char>(data[0]) & 0x80);
    QString digits;
    for (int i = 1; i < 17; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]) ^ (negative ? 0xFF : 0);
        digits.append(QChar(u'0' + ((byte >> 4) % 10)));
        digits.append(QChar(u'0' + ((byte & 0xF) % 10)));
    }
    QString whole = digits.left(32 - decimals);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString text = decimals > 0 ? whole + u'.' + digits.right(decimals) : whole;
    return negative ? u'-' + text : text;
}

[[noreturn]] void refuse(const ParadoxField &field, const QString &why)
{
    throw EngineError(QStringLiteral("Der Wert für das Feld %1 passt nicht: %2.").arg(field.name, why));
}

QByteArray encodeBcd(const ParadoxField &field, const QString &text)
{
    const int decimals = field.descriptorSize;
    QString value = text.trimmed();
    const bool negative = value.startsWith(u'-');
    if (negative || value.startsWith(u'+'))
        value.remove(0, 1);
    QString whole = value.section(u'.', 0, 0);
    QString fraction = value.section(u'.', 1);
    // Accepts one optional sign, at most one point, a digit on at least one side, and no more
    // fraction digits than the field's descriptor size allows; ".5" and "5." both pass.
    if (value.count(u'.') > 1 || (whole + fraction).isEmpty() || fraction.size() > decimals)
        refuse(field, QStringLiteral("keine Dezimalzahl mit höchstens %1 Nachkommastellen").arg(decimals));
    fraction = fraction.leftJustified(decimals, u'0');
    // rightJustified does not cut, so a number with more than 32 digits keeps its length and is
    // refused below.
    const QString digits = (whole + fraction).rightJustified(32, u'0');
    if (digits.size() > 32)
        refuse(field, QStringLiteral("zu viele Stellen"));
    QByteArray bytes(17, '\0');
    // 0x80 marks a positive value, 0x40 a non-blank one, and the low bits hold the decimals.
    // Example: -1.5 with 2 decimals gives 0x42, followed by the digits 0…0150 with each byte
    // inverted.
    bytes[0] = static_cast<char>((negative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < 16; ++i) {
        const int high = digits.at(2 * i).digitValue();
        const int low = digits.at(2 * i + 1).digitValue();
        if (high < 0 || low < 0)
            refuse(field, QStringLiteral("keine Dezimalzahl"));
        bytes[i + 1] = static_cast<char>(((high << 4) | low) ^ (negative ? 0xFF : 0));
    }
    return bytes;
}

QByteArray encodeAlpha(const ParadoxField &field, const QString &text, int codePage)
{
    bool ok = false;
    QByteArray bytes = CodePage::encode(codePage, text, &ok);
    if (!ok)
        refuse(field, QStringLiteral("ein Zeichen fehlt in der Codepage %1").arg(codePage));
    if (bytes.size() > field.width)
        refuse(field, QStringLiteral("%1 Zeichen, das Feld fasst %2").arg(bytes.size()).arg(field.width));
    // Decoding stops at the first zero byte, so a NUL inside the text would cut it short.
    if (bytes.contains('\0'))
        refuse(field, QStringLiteral("ein Nullzeichen"));
    // The padding is zero bytes, so an empty text gives all zeros and reads back as blank.
    return bytes.leftJustified(field.width, '\0');
}

} // namespace

// Writes the two's complement cut to `bytes` bytes, big-endian, with the first bit flipped so
// negatives sort first. Example: 1 in 2 bytes gives 80 01, and -1 gives 7F FF.
QByteArray encodeInteger(qint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((quint64(value) >> (8 * (bytes - 1 - i))) & 0xFF);
    out[0] = static_cast<char>(out[0] ^ 0x80);
    return out;
}

qint64 decodeInteger(const char *data, int bytes)
{
    quint64 value = static_cast<unsigned char>(data[0]) ^ 0x80;
    for (int i = 1; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    // `bytes` must lie in 1 to 8. Example for 2 bytes: 7F FF becomes FFFF, which is shifted up 48
    // bits and arithmetically back down to -1.
    const int shift = 64 - 8 * bytes; // sign-extend from the field's width
    return static_cast<qint64>(value << shift) >> shift;
}

// `data` must hold the field's width; D and T read 4 bytes, @ reads 8 and # reads 17.
QVariant decode(const ParadoxField &field, const char *data, int codePage)
{
    // A BCD value without its non-blank bit is blank, whatever its other bytes hold.
    if (field.letter == '#' ? !(static_cast<unsigned char>(data[0]) & 0x40) : allZero(data, field.width))
        return QVariant();
    switch (field.letter) {
    case 'A': {
        const int length = int(qstrnlen(data, field.width));
        return CodePage::decode(codePage, QByteArray(data, length));
    }
    case 'S': case 'I': case '+':
        return int(decodeInteger(data, field.width));
    case 'N': case '$':
        return decodeDouble(data);
    case 'D':
        return QDate::fromJulianDay(decodeInteger(data, 4) + JulianDayBeforeYearOne);
    case 'T': {
        // A time outside the day is kept invalid rather than folded into it.
        const qint64 milliseconds = decodeInteger(data, 4);
        return milliseconds >= 0 && milliseconds < MillisecondsPerDay ? QTime::fromMSecsSinceStartOfDay(int(milliseconds)) : QTime();
    }
    case '@': {
        const double stored = decodeDouble(data);
        if (!(stored > -1e17 && stored < 1e17)) // beyond any calendar; also NaN
            return QDateTime();
        // Days before the year 1 are negative: the day is rounded down, the time of day stays positive.
        const auto milliseconds = static_cast<qint64>(std::floor(stored));
        // This is floor division. Example: -1 ms gives day -1 and time 86399999, that is
        // 23:59:59.999 on the day before stored day 0.
        const qint64 day = milliseconds / MillisecondsPerDay - (milliseconds % MillisecondsPerDay < 0 ? 1 : 0);
        const QDate date = QDate::fromJulianDay(day + JulianDayBeforeYearOne);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(milliseconds - day * MillisecondsPerDay));
        return QDateTime(date, time, Qt::UTC);
    }
    case 'L':
        // 0x80 is false and any other byte, such as 0x81, is true; all zeros were already taken as
        // blank.
        return static_cast<unsigned char>(data[0]) != 0x80;
    case '#':
        // The cap keeps digits.left() in decodeBcd from getting a negative count.
        return decodeBcd(data, qMin(field.descriptorSize, 32));
    case 'Y':
        return QByteArray(data, field.width);
    default:
        return QVariant();
    }
}

QByteArray encode(const ParadoxField &field, const QVariant &value, int codePage)
{
    if (!value.isValid() || value.isNull())
        return QByteArray(field.width, '\0');
    bool ok = true;
    switch (field.letter) {
    case 'A':
        return encodeAlpha(field, value.toString(), codePage);
    case 'S': case 'I': case '+': {
        const qlonglong number = value.toLongLong(&ok);
        // The bounds are symmetric because the lowest value would encode to zero bytes and read as
        // blank. For example, -32768 in 2 bytes is 80 00, which the flip turns into 00 00.
        const qlonglong limit = field.letter == 'S' ? 32767 : 2147483647;
        if (!ok || number > limit || number < -limit)
            refuse(field, QStringLiteral("keine ganze Zahl im Bereich des Feldes"));
        return encodeInteger(number, field.width);
    }
    case 'N': case '$': {
        const double number = value.toDouble(&ok);
        if (!ok)
            refuse(field, QStringLiteral("keine Zahl"));
        return encodeDouble(number);
    }
    case 'D': {
        const QDate date = value.toDate();
        const qint64 day = date.toJulianDay() - JulianDayBeforeYearOne;
        // Days before the year 1 are stored too; the one day count whose bytes are all zero would read as blank.
        if (!date.isValid() || day <= std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max())
            refuse(field, QStringLiteral("kein Datum"));
        return encodeInteger(day, 4);
    }
    case 'T': {
        const QTime time = value.toTime();
        if (!time.isValid())
            refuse(field, QStringLiteral("keine Uhrzeit"));
        return encodeInteger(time.msecsSinceStartOfDay(), 4);
    }
    case '@': {
        const QDateTime stamp = value.toDateTime().toUTC();
        if (!stamp.isValid())
            refuse(field, QStringLiteral("kein Zeitstempel"));
        const qint64 day = stamp.date().toJulianDay() - JulianDayBeforeYearOne;
        // Stores milliseconds since the start of stored day 0. Example: 0001-01-01 00:00 UTC is
        // day 1, stored as 86400000.
        return encodeDouble(double(day * MillisecondsPerDay + stamp.time().msecsSinceStartOfDay()));
    }
    case 'L':
        return QByteArray(1, value.toBool() ? char(0x81) : char(0x80));
    case '#':
        return encodeBcd(field, value.toString());
    case 'Y': {
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() > field.width)
            refuse(field, QStringLiteral("%1 Bytes, das Feld fasst %2").arg(bytes.size()).arg(field.width));
        return bytes.leftJustified(field.width, '\0');
    }
    default:
        refuse(field, QStringLiteral("Feldtyp wird hier nicht geschrieben"));
    }
}

} // namespace FieldCodec
