#pragma once

#include <QString>

#include <optional>

class QueryObject;

// The next free route key of a summit: the summit key followed by the number after the highest in
// use, three digits with leading zeros; "001" for a summit without routes. None once the highest
// number is 999. A highest key whose characters 8 to 10 are not digits is a failure.
std::optional<QString> NextRouteKey(QueryObject &q1, const QString &summitKey);

// The half-open range [lower, upper) of texts that begin with prefix, compared with case, so that
// an index serves a prefix test and "%" or "_" in the prefix match only themselves.
struct PrefixRange
{
    QString lower;
    QString upper;
};
PrefixRange prefixRange(const QString &prefix);
