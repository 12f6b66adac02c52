#pragma once

#include "logbook/Logbook.h"

#include <memory>

// The logbook of the run as the workflow holds it for the whole run: every call goes to the logbook
// open now. replace() switches to another one at once, for every step that follows, and closes the
// one before.
class CurrentLogbook : public Logbook
{
public:
    explicit CurrentLogbook(std::unique_ptr<Logbook> logbook)
        : m_logbook(std::move(logbook))
    {
    }

    void replace(std::unique_ptr<Logbook> logbook) { m_logbook = std::move(logbook); }

    QString location() const override { return m_logbook->location(); }
    std::optional<QString> findSummit(const QString &name) override { return m_logbook->findSummit(name); }
    QList<RouteRow> routesOfSummit(const QString &summitKey) override { return m_logbook->routesOfSummit(summitKey); }
    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override
    {
        return m_logbook->routeKeysNamed(summitKey, name);
    }
    QStringList routeKeys() override { return m_logbook->routeKeys(); }
    std::optional<QString> storedComments(const QString &reg) override { return m_logbook->storedComments(reg); }
    bool appendComments(const QString &reg, const std::function<QString(const QString &stored)> &decide) override
    {
        return m_logbook->appendComments(reg, decide);
    }
    std::optional<QString> greatestRouteKey(const QString &summitKey) override
    {
        return m_logbook->greatestRouteKey(summitKey);
    }
    void storeNewRoute(const NewRouteRecord &route) override { m_logbook->storeNewRoute(route); }
    QStringList grades() override { return m_logbook->grades(); }
    ConditionalChange replaceComments(const QString &reg,
                                      const std::function<std::optional<QString>(const QString &stored)> &decide) override
    {
        return m_logbook->replaceComments(reg, decide);
    }
    ConditionalChange deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &stored)> &decide) override
    {
        return m_logbook->deleteRoute(reg, decide);
    }

private:
    std::unique_ptr<Logbook> m_logbook;
};
