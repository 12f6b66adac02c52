#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TableHeader;

// The order of alpha keys in a keyed table, as its language driver gives it. `ascii` orders the
// bytes of the table's code page; `ANSIINTL` (code page 1252) compares collation elements: first
// by letter without regard to case and accents (ä as "ae", ß as "ss"), then, with equal letters,
// lower case before upper case and plain before accented. For every other driver only keys made
// of blank, digits and capital letters A-Z have a known place (their order is the same under all
// drivers); the comparison says so instead of guessing for any other key.
class KeyOrder
{
public:
    enum class Driver { Ascii, AnsiIntl, Other };

    explicit KeyOrder(const TableHeader &header);
    KeyOrder(quint8 sortCode, const QString &sortName, int codePage);

    Driver driver() const { return m_driver; }
    // The driver as the table names it, for messages.
    QString driverName() const { return m_name; }
    // Whether every key the code page can hold has a known place.
    bool isComplete() const { return m_driver != Driver::Other; }

    // Whether `key` is made of blank, digits and capitals A-Z only: its place is the same under
    // every driver.
    static bool isShared(const QString &key);
    // The same for a key's stored bytes (these characters have the same bytes in every code page).
    static bool isShared(QByteArrayView bytes);
    // Whether `key` has a known place among other keys.
    bool knows(const QString &key) const;
    // Negative, zero or positive; none when either key has no known place.
    std::optional<int> compare(const QString &left, const QString &right) const;
    // Bytes whose unsigned byte order is the order of the keys; none for a key of unknown place.
    std::optional<QByteArray> sortKey(const QString &key) const;
    // Whether `key` sorts after every key that begins with `prefix`; false when that is not known.
    bool isPast(const QString &key, const QString &prefix) const;

private:
    struct Element
    {
        int primary = 0;
        int secondary = 0;
    };
    std::optional<QList<Element>> elements(const QString &key) const;
    std::optional<QByteArray> bytes(const QString &key) const;

    Driver m_driver = Driver::Other;
    QString m_name;
    int m_codePage = 437;
};
