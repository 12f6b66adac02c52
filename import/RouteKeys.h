#pragma once

#include <QString>

#include <optional>

class Logbook;

// The highest route number a summit can hold.
inline constexpr int LastRouteNumber = 999;

// The next free route key of the summit: the summit key followed by the number after the highest
// in use, three digits ("001" for a summit without routes). None when the highest is 999 already.
// Fails on an empty summit key, and when the greatest stored key has no three digits at 8 to 10.
std::optional<QString> NextRouteKey(Logbook &logbook, const QString &summitKey);
