#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/Logbook.h"
#include "postgres/PostgresConnection.h"

#include <memory>

// The logbook in a database on a PostgreSQL server, shared by several programs at once.
//
// Tables wege, gipfel and grade as in the logbook file; field names are matched without regard
// to case and read from the server's catalogue when connecting, so statements name the columns
// exactly as the tables spell them. The hidden column row_position, when present, keeps the
// logbook's own row order (the server has no row order of its own).
//
// Texts compare byte-wise (collation "C"): key order is UTF-8 byte order, which is code point
// order, whatever the server's default collation. Name comparison without regard to case is done
// here with Qt's case folding, as for the logbook file, after the server narrowed the rows.
//
// appendComments, replaceComments and deleteRoute lock the route row (SELECT ... FOR UPDATE) for
// the whole change, so two changes to one route run one after the other and neither is lost. A key taken meanwhile throws
// DuplicateRouteKey. A call that finds its connection lost before it did anything connects again
// once; a connection lost in the middle of a change fails that change (the server drops the open
// transaction, so nothing of it is written) and the next call connects again.
class PostgresLogbook : public Logbook
{
public:
    // Connects at once; throws EngineError when the server cannot be reached, the login is refused
    // or the database is missing. A missing table or field fails the first call that needs it,
    // naming it.
    explicit PostgresLogbook(const EngineConfig::Alias &settings);
    ~PostgresLogbook() override;

    QString location() const override;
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
    enum class Statement {
        SummitsOfLength,
        RoutesOfSummit,
        RouteKeysNamed,
        RouteKeys,
        StoredComments,
        LockComments,
        AppendComments,
        GreatestKeyInRange,
        GreatestKey,
        InsertRoute,
        Grades,
        ReplaceComments,
        LockRoute,
        DeleteRoute,
    };
    struct Schema;

    const QString &statement(Statement which);
    void reconnect();
    template <typename Operation>
    auto call(Operation operation) -> decltype(operation());
    // Runs `work` in a transaction it begins; `work` commits or rolls back, what it throws rolls back.
    template <typename Work>
    auto inTransaction(Work work) -> decltype(work());

    PostgresConnection m_connection;
    std::unique_ptr<Schema> m_schema;
};

std::unique_ptr<Logbook> openPostgresLogbook(const EngineConfig::Alias &settings);
