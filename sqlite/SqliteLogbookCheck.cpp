/*
 * Confirms, without writing anything, that a file is an SQLite database with the tables and fields
 * NeededFields asks for. checkSqliteLogbook rejects a missing path, registers a throwaway
 * connection under a fresh name and hands it to checkOn. checkOn opens the file read-only, probes
 * sqlite_master, then feeds each table's column names to NeededFields::check. Every failure leaves
 * as EngineError, and the connection is unregistered in either case.
 */
#include "sqlite/SqliteLogbookCheck.h"

#include "logbook/NeededFields.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcSqliteCheck, "zackenwelt.logbook.sqlite.check")

namespace {

// Read-only: a check must neither create a missing file nor leave a journal beside a file that
// turns out to be no logbook.
void checkOn(QSqlDatabase &database, const QString &file)
{
    database.setDatabaseName(file);
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    const QString noLogbook = QStringLiteral("Die Datei %1 ist keine SQLite-Datenbank und damit kein Logbuch. Bitte die "
                                             "Logbuch-Datei wählen, oder für Paradox-Tabellen den Ordner, in dem sie liegen.")
                                  .arg(file);
    if (!database.open()) {
        qCWarning(lcSqliteCheck) << "open failed:" << file << database.lastError().text();
        throw EngineError(noLogbook);
    }
    QSqlQuery tables(database);
    // SQLite can open a file that is no database at all; the first read of sqlite_master is where
    // such a file fails, so an open failure and a failed probe get the same message.
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        qCWarning(lcSqliteCheck) << "no SQLite file:" << file << tables.lastError().text();
        throw EngineError(noLogbook);
    }
    NeededFields::check(QStringLiteral("Die Datei %1").arg(file), [&](const QString &table) -> std::optional<QStringList> {
        QSqlQuery columns(database);
        if (!columns.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
            throw EngineError(columns.lastError().text());
        columns.addBindValue(table);
        if (!columns.exec())
            throw EngineError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(file, columns.lastError().text()));
        QStringList names;
        while (columns.next())
            names.append(columns.value(0).toString());
        if (names.isEmpty())
            return std::nullopt;
        return names;
    });
}

} // namespace

void checkSqliteLogbook(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw EngineError(QStringLiteral("Die Datei %1 gibt es nicht. Bitte eine vorhandene Logbuch-Datei wählen.").arg(file));
    // A unique connection name keeps this check from clashing with any other connection registered
    // under a fixed name.
    const QString connection = QStringLiteral("logbook-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        checkOn(database, info.absoluteFilePath());
    } catch (...) {
        // `database` is already out of scope here, so removing the connection leaves no handle in
        // use; the same holds on the success path below.
        QSqlDatabase::removeDatabase(connection);
        throw;
    }
    QSqlDatabase::removeDatabase(connection);
}
