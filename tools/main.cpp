// zackenwelt-logbook: makes logbook files and registers them under an alias of the engine
// configuration. The import program itself never creates a logbook.

#include "logbook/EngineConfig.h"
#include "logbook/Failure.h"
#include "logbook/LogbookSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <functional>

#ifndef ZW_VERSION
#error "ZW_VERSION must name the program's version"
#endif

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char *const usageText =
    "Aufruf:\n"
    "  zackenwelt-logbook create DATEI [--force]    leeres Logbuch anlegen\n"
    "  zackenwelt-logbook demo DATEI [--force]      Demo-Logbuch anlegen\n"
    "  zackenwelt-logbook register ALIAS DATEI      Alias auf ein vorhandenes Logbuch setzen\n"
    "  zackenwelt-logbook has-alias ALIAS           Exit-Code 0, wenn der Alias auf ein vorhandenes Logbuch zeigt\n"
    "  zackenwelt-logbook --help | --version        diese Hilfe oder die Version zeigen\n"
    "\n"
    "--force ersetzt eine vorhandene Datei. Die Engine-Konfiguration ist $LOGBOOK_ENGINE_CONFIG\n"
    "oder logbook-engine/aliases.ini im Konfigurationsverzeichnis des Benutzers.\n";

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage(const QString &problem)
{
    err() << problem << "\n\n" << usageText;
    err().flush();
    return ExitUsage;
}

int makeLogbook(const QStringList &arguments, const std::function<void(const QString &)> &create)
{
    QStringList files;
    bool force = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--force"))
            force = true;
        else if (argument.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("Unbekannte Option: %1").arg(argument));
        else
            files.append(argument);
    }
    if (files.size() != 1)
        return usage(QStringLiteral("Genau eine Datei angeben."));

    const QFileInfo file(files.first());
    if (file.exists() || file.isSymLink()) {
        if (!force) {
            err() << QStringLiteral("Datei %1 existiert bereits; mit --force wird sie ersetzt.\n").arg(file.absoluteFilePath());
            return ExitFailure;
        }
        if (file.isDir()) {
            err() << QStringLiteral("%1 ist ein Verzeichnis.\n").arg(file.absoluteFilePath());
            return ExitFailure;
        }
        // A journal left beside the old file would be applied to the new one.
        for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile old(file.absoluteFilePath() + suffix);
            if (old.exists() && !old.remove()) {
                err() << QStringLiteral("Datei %1 kann nicht entfernt werden: %2\n").arg(old.fileName(), old.errorString());
                return ExitFailure;
            }
        }
    }
    create(file.absoluteFilePath());
    out() << QStringLiteral("Logbuch %1 angelegt.\n").arg(file.absoluteFilePath());
    return EXIT_SUCCESS;
}

int registerAlias(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return usage(QStringLiteral("register braucht einen Alias und eine Datei."));
    const QString alias = arguments[0];
    const QFileInfo file(arguments[1]);
    if (!file.isFile()) {
        err() << QStringLiteral("Logbuch-Datei %1 existiert nicht.\n").arg(file.absoluteFilePath());
        return ExitFailure;
    }
    EngineConfig::registerAlias(alias, QStringLiteral("sqlite"), file.absoluteFilePath());
    out() << QStringLiteral("Alias %1 zeigt jetzt auf %2 (Konfiguration: %3).\n")
                 .arg(alias, file.absoluteFilePath(), EngineConfig::configFilePath());
    return EXIT_SUCCESS;
}

int hasAlias(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage(QStringLiteral("has-alias braucht genau einen Alias."));
    try {
        const EngineConfig::Alias alias = EngineConfig::lookup(arguments.first());
        const bool usable = alias.driver.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0
            && QFileInfo(alias.path).isAbsolute() && QFileInfo(alias.path).isFile();
        return usable ? EXIT_SUCCESS : ExitFailure;
    } catch (const Failure &) {
        return ExitFailure;
    }
}

int run(const QStringList &commandLine)
{
    QStringList arguments = commandLine.mid(1);
    if (arguments.isEmpty())
        return usage(QStringLiteral("Kein Befehl angegeben."));
    const QString command = arguments.takeFirst();
    try {
        if (command == QLatin1String("create"))
            return makeLogbook(arguments, &LogbookSchema::createEmpty);
        if (command == QLatin1String("demo"))
            return makeLogbook(arguments, &LogbookSchema::createDemo);
        if (command == QLatin1String("register"))
            return registerAlias(arguments);
        if (command == QLatin1String("has-alias"))
            return hasAlias(arguments);
        if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
            out() << usageText;
            return EXIT_SUCCESS;
        }
        if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
            out() << "zackenwelt-logbook " ZW_VERSION "\n";
            return EXIT_SUCCESS;
        }
        return usage(QStringLiteral("Unbekannter Befehl: %1").arg(command));
    } catch (const Failure &failure) {
        err() << failure.message() << '\n';
        return ExitFailure;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zackenwelt-logbook"));
    const int exitCode = run(QCoreApplication::arguments());
    out().flush();
    err().flush();
    return exitCode;
}
