#pragma once

#include <QString>

#include <optional>

class QueryObject;

// The next free route key of a summit: the summit key followed by the number after the highest in
// use, three digits with leading zeros; "001" for a summit without routes. None once the highest
// number is 999. A highest key whose characters 8 to 10 are not digits is a failure.
std::optional<QString> NextRouteKey(QueryObject &q1, const QString &summitKey);
