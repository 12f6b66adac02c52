#pragma once

#include <QString>

#include <functional>
#include <optional>

class Logbook;
struct NewRouteRecord;

// The highest route number a summit can hold.
inline constexpr int LastRouteNumber = 999;

// The next free route key of the summit: the summit key followed by the number after the highest
// in use, three digits ("001" for a summit without routes). None when the highest is 999 already.
// Fails on an empty summit key, and when the greatest stored key has no three digits at 8 to 10.
std::optional<QString> NextRouteKey(Logbook &logbook, const QString &summitKey);

// Stores the new route under `key`, or, when another program took that key between its
// allocation and the insert, under the key `nextKey` gives for the summit then. None when
// `nextKey` gives none (the summit is full by then). Gives up with a failure after five keys
// taken in a row. Yields the key the route is stored under.
//
// Both the single save and the batch save store a new route with this function.
std::optional<QString> storeUnderFreeKey(Logbook &logbook, NewRouteRecord record, QString key,
                                         const std::function<std::optional<QString>(const QString &summitKey)> &nextKey);
