#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// A connection of its own to one SQLite file, for the logbook tool's work on whole files (making
// and copying logbooks); removed again when the object goes. Failures are EngineErrors with the
// engine's message.
class SqliteConnection
{
public:
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs a constant statement with its values bound; the query holds the result, read forward.
    QSqlQuery exec(const QString &statement, const QVariantList &values = {});

private:
    QString m_name;
};
