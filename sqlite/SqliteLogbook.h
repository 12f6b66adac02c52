#pragma once

#include "logbook/Logbook.h"

// The logbook in an SQLite file with the tables wege, gipfel and grade (see LogbookSchema). One
// connection of its own for the object's life; the file is never created by opening it.
// Every change runs in one `BEGIN IMMEDIATE … COMMIT` transaction and rolls back on any failure, so
// another program that writes the same file meanwhile waits (up to two seconds) or is refused.
class SqliteLogbook : public Logbook
{
public:
    // Opens the existing file for reading and writing. Throws EngineError naming the file when it
    // is missing, is no SQLite file, or cannot be opened.
    explicit SqliteLogbook(const QString &file);
    ~SqliteLogbook() override;
    SqliteLogbook(const SqliteLogbook &) = delete;
    SqliteLogbook &operator=(const SqliteLogbook &) = delete;

    QString location() const override { return m_file; }
    std::optional<QString> findSummit(const QString &name) override;
    QList<RouteRow> routesOfSummit(const QString &summitKey) override;
    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override;
    QStringList routeKeys() override;
    std::optional<QString> storedComments(const QString &reg) override;
    bool appendComments(const QString &reg, const std::function<QString(const QString &stored)> &decide) override;
    std::optional<QString> greatestRouteKey(const QString &summitKey) override;
    void storeNewRoute(const NewRouteRecord &route) override;
    QStringList grades() override;
    ConditionalChange replaceComments(const QString &reg,
                                      const std::function<std::optional<QString>(const QString &stored)> &decide) override;
    ConditionalChange deleteRoute(const QString &reg,
                                  const std::function<bool(const NewRouteRecord &stored)> &decide) override;

private:
    class Statement;
    void write(const QString &context, const std::function<void()> &change);

    QString m_file;
    QString m_connection;
};
