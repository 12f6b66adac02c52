/*
 * Opens a connection of its own with the given password. A refused login propagates unchanged; any
 * other connection failure is rethrown with advice on which settings to check. It then lets
 * NeededFields::check ask findTable for each needed table, answering nullopt for a missing table,
 * so only the catalogue is read.
 */
#include "postgres/PostgresLogbookCheck.h"

#include "logbook/NeededFields.h"
#include "postgres/LoginFailure.h"
#include "postgres/PostgresConnection.h"

void checkPostgresLogbook(const EngineConfig::Alias &server, const QString &password)
{
    PostgresConnection connection(server, password);
    try {
        connection.open();
    } catch (const LoginFailed &) {
        throw; // says already what to check
    } catch (const EngineError &failure) {
        throw EngineError(NeededFields::withAdvice(
            failure.message(), QStringLiteral("Bitte Server, Port, Datenbank, Benutzer und Passwort prüfen.")));
    }
    NeededFields::check(QStringLiteral("Die %1").arg(connection.location()), [&](const QString &table) -> std::optional<QStringList> {
        const std::optional<PostgresConnection::TableColumns> found = connection.findTable(table);
        if (!found)
            return std::nullopt;
        return found->columns;
    });
}
