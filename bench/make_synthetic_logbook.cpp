// Writes the benchmarks' synthetic logbook and a route page of its bench route, for measuring the
// whole program: make_synthetic_logbook DIR [ROUTES] makes DIR/logbook.sqlite, registers it as
// HEFTBASIS in DIR/aliases.ini (for LOGBOOK_ENGINE_CONFIG) and writes DIR/route-page.html, the
// page of the bench route with 100 comments.

#include "SyntheticLogbook.h"

#include "logbook/EngineConfig.h"
#include "logbook/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: make_synthetic_logbook DIR [ROUTES]\n");
        return 2;
    }
    const QDir dir(arguments.at(1));
    const int routes = arguments.size() == 3 ? arguments.at(2).toInt() : 25000;
    try {
        const QString logbook = dir.absoluteFilePath(QStringLiteral("logbook.sqlite"));
        SyntheticLogbook::write(logbook, routes);
        qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(dir.absoluteFilePath(QStringLiteral("aliases.ini"))));
        EngineConfig::registerAlias(QStringLiteral("HEFTBASIS"), QStringLiteral("sqlite"), logbook);

        // The page as the site serves it: the body's text in the route page's line layout.
        QString body = SyntheticLogbook::benchRoutePage(100).toHtmlEscaped();
        body.replace(QLatin1String("\r\n"), QLatin1String("<br>\n"));
        QFile page(dir.absoluteFilePath(QStringLiteral("route-page.html")));
        if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Failure(page.errorString());
        page.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Weg</title></head><body>\n");
        page.write(body.toUtf8());
        page.write("\n</body></html>\n");
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
