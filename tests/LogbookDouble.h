/*
 * An in-memory Logbook for tests. Summits and routes are public lists that tests fill through
 * addSummit and addRoute, or edit directly. Queries scan these lists. Each change method runs
 * beforeWrite first, then looks the route up by reg. Only changes that actually happen raise
 * writes. findSummit logs every name it is asked for, and matches case-insensitively only on
 * summits whose region starts with "SS".
 */
#pragma once

#include "logbook/Logbook.h"
#include "logbook/NewRouteRow.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>

// An in-memory logbook with the stores' answers, for logic tests that need no file. It records
// the summit names asked for; `beforeWrite` runs inside each change, where another program could
// have written meanwhile.
class LogbookDouble : public Logbook
{
public:
    struct Summit
    {
        QString name;
        QString key;
        QString region = QStringLiteral("SSBI");
    };

    QList<Summit> summits;
    QList<NewRouteRecord> routes;
    QStringList gradeList;
    // Every name passed to findSummit, in call order, including names that were not found.
    QStringList summitLookups;
    // Runs before the route lookup. A route it removes therefore makes the change report false or
    // RouteGone, and text it edits is what decide receives.
    std::function<void()> beforeWrite;

    void addSummit(const QString &name, const QString &key, const QString &region = QStringLiteral("SSBI"))
    {
        summits.append(Summit{name, key, region});
    }
    void addRoute(const QString &reg, const QString &name, const QString &summitKey, const QString &comments = {})
    {
        NewRouteRecord route;
        route.reg = reg;
        route.name = name;
        route.summitKey = summitKey;
        route.comments = comments;
        routes.append(route);
    }
    // First route with that reg, or null. The pointer points into routes and is not valid once the
    // list changes.
    NewRouteRecord *route(const QString &reg)
    {
        for (NewRouteRecord &route : routes)
            if (route.reg == reg)
                return &route;
        return nullptr;
    }

    QString location() const override { return QStringLiteral("Testlogbuch"); }
    std::optional<QString> findSummit(const QString &name) override
    {
        summitLookups.append(name);
        for (const Summit &summit : summits)
            if (summit.region.startsWith(QLatin1String("SS")) && summit.name.compare(name, Qt::CaseInsensitive) == 0)
                return summit.key;
        return std::nullopt;
    }
    QList<RouteRow> routesOfSummit(const QString &summitKey) override
    {
        QList<RouteRow> rows;
        for (const NewRouteRecord &route : std::as_const(routes))
            if (route.summitKey == summitKey)
                rows.append(RouteRow{route.reg, route.name});
        // Sorted by reg with QString ordering, whatever order the routes were added in.
        std::sort(rows.begin(), rows.end(), [](const RouteRow &a, const RouteRow &b) { return a.reg < b.reg; });
        return rows;
    }
    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override
    {
        QStringList keys;
        // Exact, case-sensitive name match; the keys come out in reg order because routesOfSummit
        // sorts them.
        for (const RouteRow &row : routesOfSummit(summitKey))
            if (row.name == name)
                keys.append(row.reg);
        return keys;
    }
    std::optional<QString> storedComments(const QString &reg) override
    {
        if (NewRouteRecord *found = route(reg))
            return found->comments;
        return std::nullopt;
    }
    bool appendComments(const QString &reg, const std::function<QString(const QString &)> &decide) override
    {
        if (beforeWrite)
            beforeWrite();
        NewRouteRecord *found = route(reg);
        if (!found)
            return false;
        // decide receives the current comments and returns only the text to add, which is appended
        // to them.
        found->comments += decide(found->comments);
        ++writes;
        return true;
    }
    std::optional<QString> greatestRouteKey(const QString &summitKey) override
    {
        std::optional<QString> greatest;
        for (const NewRouteRecord &route : std::as_const(routes))
            if (route.reg.startsWith(summitKey) && (!greatest || route.reg > *greatest))
                greatest = route.reg;
        return greatest;
    }
    void storeNewRoute(const NewRouteRecord &newRoute) override
    {
        if (beforeWrite)
            beforeWrite();
        // The key check runs before the duplicate check, so a record it refuses throws from there
        // even when its reg is already taken.
        NewRouteRow::refuseWithoutKeys(newRoute);
        // A taken reg throws DuplicateRouteKey; nothing is stored and writes is unchanged.
        if (route(newRoute.reg))
            throw DuplicateRouteKey(QStringLiteral("Der Wegschlüssel %1 ist schon vergeben").arg(newRoute.reg));
        routes.append(newRoute);
        ++writes;
    }
    QStringList grades() override { return gradeList; }
    ConditionalChange replaceComments(const QString &reg,
                                      const std::function<std::optional<QString>(const QString &)> &decide) override
    {
        if (beforeWrite)
            beforeWrite();
        NewRouteRecord *found = route(reg);
        if (!found)
            return ConditionalChange::RouteGone;
        const std::optional<QString> text = decide(found->comments);
        // A nullopt from decide means the stored text is not the one the caller expected, so
        // nothing changes.
        if (!text)
            return ConditionalChange::ChangedSince;
        found->comments = *text;
        ++writes;
        return ConditionalChange::Done;
    }
    ConditionalChange deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &)> &decide) override
    {
        if (beforeWrite)
            beforeWrite();
        NewRouteRecord *found = route(reg);
        if (!found)
            return ConditionalChange::RouteGone;
        if (!decide(*found))
            return ConditionalChange::ChangedSince;
        // Removes every route with that reg, including duplicates added through addRoute.
        routes.removeIf([&](const NewRouteRecord &stored) { return stored.reg == reg; });
        ++writes;
        return ConditionalChange::Done;
    }

    // Counts only changes that took effect; refused or failed calls leave it as it was.
    int writes = 0;
};
