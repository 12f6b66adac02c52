// A second (third ...) program saving to the server logbook the tests name, for the concurrency
// tests. One save per start:
//   pg_save_helper append DBNAME REG TEXT [TIMES]   appends TEXT to the route (TIMES times)
//   pg_save_helper append-new DBNAME REG TEXT       appends TEXT unless the stored comments hold it
//   pg_save_helper insert DBNAME REG                stores a new route with key REG
//   pg_save_helper import-new DBNAME ROUTE          takes over a page of ROUTE at Falkenturm (not
//                                                   in the logbook) and saves it as a new route;
//                                                   in the grade dialog it prints "allocated KEY"
//                                                   and waits for a line on stdin
// Exit code 0: saved; 3: the key was taken (DuplicateRouteKey); 1: another failure (on stderr).

#include "PostgresFixture.h"

#include "DisplayDoubles.h"

#include "import/FailureGuard.h"
#include "postgres/PostgresLogbook.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The import of a page for a route the logbook lacks, saved as a new route through the workflow.
int importNewRoute(Logbook &logbook, const QString &route)
{
    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    ImportWorkflow workflow(displays, page, logbook);
    workflow.fillAreaNames();
    page.texts = {QStringList{route + QStringLiteral(" [VIIa]"), QStringLiteral("Weginfo"),
                              QStringLiteral("Falkenturm, Rathener Gebiet"), QStringLiteral("Kommentare"),
                              QStringLiteral("01.02.2024 12:00 Anna"), QStringLiteral("neu"),
                              QStringLiteral("Neuen Kommentar zu diesem Weg schreiben"), QStringLiteral("Impressum")}
                      .join(u'\n')};
    workflow.BitBtn1Click();
    displays.messages.clear();
    grades.answer = [&](GradeDouble &dialog) {
        std::printf("allocated %s\n", qPrintable(displays.labelREG.text()));
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        dialog.grd = QStringLiteral("VIIa");
    };
    runGuarded(displays, [&] { workflow.SpeedButton2Click(grades); });
    for (const DisplayDoubles::Message &message : std::as_const(displays.messages))
        std::fprintf(stderr, "%s\n", qPrintable(message.text));
    if (!displays.messages.isEmpty() || workflow.currentREG().isEmpty())
        return 1;
    std::printf("stored %s\n", qPrintable(workflow.currentREG()));
    return 0;
}

} // namespace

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
        } else if (command == QLatin1String("import-new")) {
            return importNewRoute(logbook, reg);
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
