#pragma once

#include <QString>

#include <optional>

// The order of alpha keys in a keyed table. The engine orders them by the table's language
// driver; for keys made only of space, digits, upper-case letters and the ASCII signs up to the
// grave accent (U+0020..U+0060) every driver the program writes under (ascii, ANSIINTL) gives
// plain code order. Beyond that the order is not known for certain, so the comparison says so
// instead of guessing: reads then fall back to a scan, writes refuse.
namespace KeyOrder {

bool isCertain(const QString &key);

// Negative, zero or positive as in code order; none when either key is not certain.
std::optional<int> compare(const QString &left, const QString &right);

// Whether inserting keys is allowed under the table's language driver (sort code at 0x29).
bool canInsertUnder(quint8 sortCode, const QString &sortName);

} // namespace KeyOrder
