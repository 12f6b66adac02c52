// A second (third ...) program saving to the server logbook the tests name, for the concurrency
// tests. One save per start:
//   pg_save_helper append DBNAME REG TEXT [TIMES]   appends TEXT to the route (TIMES times)
//   pg_save_helper append-new DBNAME REG TEXT       appends TEXT unless the stored comments hold it
//   pg_save_helper insert DBNAME REG                stores a new route with key REG
// Exit code 0: saved; 3: the key was taken (DuplicateRouteKey); 1: another failure (on stderr).

#include "PostgresFixture.h"

#include "logbook/PostgresLogbook.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4 || !testServer()) {
        std::fprintf(stderr, "usage: pg_save_helper append|append-new|insert DBNAME REG [TEXT [TIMES]] (with ZW_TEST_PG_*)\n");
        return 2;
    }
    const QString command = arguments[1];
    EngineConfig::Alias alias = *testServer();
    alias.dbname = arguments[2];
    const QString reg = arguments[3];
    const QString text = arguments.value(4);
    try {
        PostgresLogbook logbook(alias);
        if (command == QLatin1String("append")) {
            const int times = arguments.size() > 5 ? arguments[5].toInt() : 1;
            for (int i = 0; i < times; ++i) {
                if (!logbook.appendComments(reg, [&](const QString &) { return text; }))
                    return 1;
            }
        } else if (command == QLatin1String("append-new")) {
            if (!logbook.appendComments(reg, [&](const QString &stored) { return stored.contains(text) ? QString() : text; }))
                return 1;
        } else if (command == QLatin1String("insert")) {
            logbook.storeNewRoute({reg, QStringLiteral("Neuer Weg"), reg.left(7), QStringLiteral("V"), std::nullopt, std::nullopt,
                                   QString(), QString()});
        } else {
            return 2;
        }
    } catch (const DuplicateRouteKey &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 3;
    } catch (const EngineError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
