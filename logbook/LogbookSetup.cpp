/*
 * Turns a location into a store choice, then checks, opens or registers that choice. Each of
 * check, open and registerAlias switches on the same StoreKind, so a new kind must be added to all
 * three switches. choiceFor is the only place that sets the kind; the others only read the Choice
 * it returns.
 */
#include "logbook/LogbookSetup.h"

#include "logbook/PostgresLogbook.h"
#include "logbook/PostgresLogbookCheck.h"
#include "logbook/ServerLocation.h"
#include "logbook/SqliteLogbook.h"
#include "logbook/SqliteLogbookCheck.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/ParadoxLogbookCheck.h"

#include <QFileInfo>

namespace LogbookSetup {

Choice choiceFor(const QString &location)
{
    Choice choice;
    if (ServerLocation::isServerLocation(location)) {
        choice.kind = StoreKind::Server;
        choice.server = ServerLocation::parse(location);
        return choice;
    }
    const QFileInfo file(location);
    // Only an existing folder counts as Paradox. Anything else, including a path that does not
    // exist yet, is treated as an SQLite file.
    choice.kind = file.isDir() ? StoreKind::ParadoxFolder : StoreKind::SqliteFile;
    choice.path = file.absoluteFilePath();
    return choice;
}

void check(const Choice &choice, const QString &password)
{
    switch (choice.kind) {
    case StoreKind::SqliteFile:
        checkSqliteLogbook(choice.path);
        return;
    case StoreKind::ParadoxFolder:
        checkParadoxLogbook(choice.path);
        return;
    // The password is passed only here. The file stores take none.
    case StoreKind::Server:
        checkPostgresLogbook(choice.server, password);
        return;
    }
}

std::unique_ptr<Logbook> open(const Choice &choice)
{
    switch (choice.kind) {
    // SQLite is built directly, while Paradox and server logbooks go through their own opening
    // functions.
    case StoreKind::SqliteFile:
        return std::make_unique<SqliteLogbook>(choice.path);
    case StoreKind::ParadoxFolder:
        return openParadoxLogbook(choice.path);
    case StoreKind::Server:
        return openPostgresLogbook(choice.server);
    }
    // Reached only when kind holds a value that is none of the three enumerators.
    throw EngineError(QStringLiteral("Unbekannte Art von Logbuch"));
}

void registerAlias(const QString &alias, const Choice &choice)
{
    switch (choice.kind) {
    case StoreKind::SqliteFile:
        EngineConfig::registerAlias(alias, QStringLiteral("sqlite"), choice.path);
        return;
    case StoreKind::ParadoxFolder:
        EngineConfig::registerAlias(alias, QStringLiteral("paradox"), choice.path);
        return;
    case StoreKind::Server: {
        // choice.server carries no name or driver. Both are set on a copy, so the choice itself is
        // left unchanged.
        EngineConfig::Alias server = choice.server;
        server.name = alias;
        server.driver = QStringLiteral("postgresql");
        EngineConfig::registerServerAlias(server);
        return;
    }
    }
}

} // namespace LogbookSetup
