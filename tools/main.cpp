// zackenwelt-logbook: makes logbook files and registers them under an alias of the engine
// configuration. The import program itself never creates a logbook.
//
// A logbook on a PostgreSQL server is named as postgresql://user@host:port/dbname[?sslmode=...]
// wherever a file can be named; its password comes from ~/.pgpass, never from the command line.

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "logbook/EngineConfig.h"
#include "logbook/Failure.h"
#include "stores/LogbookSetup.h"
#include "stores/LogbookStores.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <QTextStream>

#ifndef ZW_VERSION
#error "ZW_VERSION must name the program's version"
#endif

namespace {

// Runs the logbook command line: run() takes the first argument as a command and hands the rest to
// one handler, which returns the exit code. A location is sorted by LogbookStores::kindOfLocation
// into an SQLite file, a Paradox folder or a PostgreSQL server, and create, register and convert
// each branch on that kind. A Failure thrown below run() is printed on stderr and ends with
// ExitFailure. A wrong command line puts the problem and the usage text on stderr and ends with
// ExitUsage. Output goes through two shared streams that main flushes before it returns.
constexpr int ExitFailure = 1;
// ExitUsage keeps a wrong command line apart from a command that ran and failed; has-alias also
// uses ExitFailure for a plain no.
constexpr int ExitUsage = 2;

// Printed on stdout for help and on stderr after every usage problem.
const char *const usageText =
    "Aufruf:\n"
    "  zackenwelt-logbook create DATEI [--force]    leeres Logbuch anlegen\n"
    "  zackenwelt-logbook demo DATEI [--force]      Demo-Logbuch anlegen\n"
    "  zackenwelt-logbook register ALIAS DATEI      Alias auf ein vorhandenes Logbuch setzen (Ordner: Paradox)\n"
    "  zackenwelt-logbook has-alias ALIAS           Exit-Code 0, wenn der Alias auf ein vorhandenes Logbuch zeigt\n"
    "                                               (Datei, Ordner oder Datenbank mit den Logbuch-Tabellen)\n"
    "  zackenwelt-logbook convert VON NACH [--force] Logbuch umkopieren (Ordner: Paradox-Tabellen, Datei: SQLite)\n"
    "  zackenwelt-logbook history [--file DATEI]    Verlauf der Speicherungen zeigen, die neueste zuerst,\n"
    "                                               mit Tabulatoren getrennt\n"
    "  zackenwelt-logbook --help | --version        diese Hilfe oder die Version zeigen\n"
    "\n"
    "Statt einer DATEI geht ein Logbuch auf einem PostgreSQL-Server:\n"
    "  postgresql://BENUTZER@HOST:PORT/DATENBANK[?sslmode=MODUS]\n"
    "Das Passwort steht nie auf der Kommandozeile, sondern in ~/.pgpass (oder der Datei in PGPASSFILE).\n"
    "\n"
    "--force ersetzt eine vorhandene Datei. Die Engine-Konfiguration ist $LOGBOOK_ENGINE_CONFIG\n"
    "oder logbook-engine/aliases.ini im Konfigurationsverzeichnis des Benutzers.\n";

QTextStream &out()
{
    // Made on the first call and shared by every later one; it buffers, so text reaches the
    // terminal only when it is flushed.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Writes the problem, a blank line and the usage text, then flushes stderr at once. It returns
// ExitUsage, so a handler can end with return usage(...).
int usage(const QString &problem)
{
    err() << problem << "\n\n" << usageText;
    err().flush();
    return ExitUsage;
}

// The server as libpq will reach it: without a host, the local server.
QString serverName(const EngineConfig::Alias &server)
{
    return server.host.isEmpty() ? QStringLiteral("dem lokalen Server") : server.host;
}

// Arguments are read in any order: --force may stand anywhere, and any other word starting with --
// is a usage error. The rest must be exactly one location, so create a.db b.db stops with
// ExitUsage. A server location is created there directly; a file is first cleared away where
// --force allows it.
int makeLogbook(const QStringList &arguments, LogbookStores::NewLogbook contents)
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
    // Asked before the location is taken as a path, since a server address is no file.
    if (LogbookStores::kindOfLocation(files.first()) == StoreKind::Postgres) {
        if (force)
            return usage(QStringLiteral("--force gilt nur für Dateien; ein Logbuch auf dem Server wird nie ersetzt."));
        // An empty alias name: the entry serves only for its connection fields, to create the
        // database and to name it in the message.
        const EngineConfig::Alias server = LogbookStores::aliasFor(QString(), files.first());
        LogbookStores::createOnServer(server, contents);
        out() << QStringLiteral("Logbuch in der Datenbank %1 auf %2 angelegt.\n").arg(server.dbname, serverName(server));
        return EXIT_SUCCESS;
    }

    const QFileInfo file(files.first());
    // isSymLink makes a link whose target is gone count as present too, which exists() alone
    // reports as missing.
    if (file.exists() || file.isSymLink()) {
        if (!force) {
            err() << QStringLiteral("Datei %1 existiert bereits; mit --force wird sie ersetzt.\n").arg(file.absoluteFilePath());
            return ExitFailure;
        }
        // Checked only under --force: without it, the user already learns that the name is taken.
        if (file.isDir()) {
            err() << QStringLiteral("%1 ist ein Verzeichnis.\n").arg(file.absoluteFilePath());
            return ExitFailure;
        }
        // A journal left beside the old file would be applied to the new one.
        for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            // The empty suffix removes the old file itself, then its -journal, -wal and -shm
            // files. A removal that fails returns ExitFailure, with whatever was removed before it
            // already gone.
            QFile old(file.absoluteFilePath() + suffix);
            if (old.exists() && !old.remove()) {
                err() << QStringLiteral("Datei %1 kann nicht entfernt werden: %2\n").arg(old.fileName(), old.errorString());
                return ExitFailure;
            }
        }
    }
    // The same absolute path is created and printed, so the message names the file whatever
    // directory the tool ran in.
    LogbookStores::createFile(file.absoluteFilePath(), contents);
    out() << QStringLiteral("Logbuch %1 angelegt.\n").arg(file.absoluteFilePath());
    return EXIT_SUCCESS;
}

// Takes exactly two arguments, an alias and a location; aliasFor fills the entry for whichever
// kind of store the location names.
int registerAlias(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return usage(QStringLiteral("register braucht einen Alias und eine Datei."));
    const QString alias = arguments[0];
    // A folder holds the Paradox tables of the logbook program, a file is an SQLite logbook.
    const EngineConfig::Alias entry = LogbookStores::aliasFor(alias, arguments[1]);
    // Only file and folder entries are checked for existence below.
    if (LogbookStores::kindOf(entry) == StoreKind::Postgres) {
        LogbookSetup::registerAlias(entry);
        out() << QStringLiteral("Alias %1 zeigt jetzt auf die Datenbank %2 auf %3 (Konfiguration: %4).\n")
                     .arg(alias, entry.dbname, serverName(entry), EngineConfig::configFilePath());
        return EXIT_SUCCESS;
    }
    // A folder passes as well as a file, since a folder holds the Paradox tables. Any other path,
    // a missing one among them, ends with ExitFailure before the configuration changes.
    if (!QFileInfo(entry.path).isFile() && !QFileInfo(entry.path).isDir()) {
        err() << QStringLiteral("Logbuch-Datei %1 existiert nicht.\n").arg(entry.path);
        return ExitFailure;
    }
    LogbookSetup::registerAlias(entry);
    out() << QStringLiteral("Alias %1 zeigt jetzt auf %2 (Konfiguration: %3).\n")
                 .arg(alias, entry.path, EngineConfig::configFilePath());
    return EXIT_SUCCESS;
}

// Answers by exit code alone: 0 when the alias's logbook exists. It gives 1 when the logbook does
// not exist, or when looking it up or checking it throws a Failure. Nothing goes to stdout.
int hasAlias(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage(QStringLiteral("has-alias braucht genau einen Alias."));
    // The answer is the exit code only: a server's refusal is not logged either.
    QLoggingCategory::setFilterRules(QStringLiteral("zackenwelt.*=false"));
    try {
        return LogbookStores::exists(EngineConfig::lookup(arguments.first())) ? EXIT_SUCCESS : ExitFailure;
    } catch (const Failure &) {
        return ExitFailure;
    }
}

// The table files of a Paradox logbook in `folder` (any case, any suffix: .DB, .PX, .MB, .X02 ...).
QStringList paradoxTableFiles(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        for (const char *table : {"wege", "gipfel", "grade"})
            if (QFileInfo(name).completeBaseName().compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
                files.append(QDir(folder).filePath(name));
    return files;
}

// Logbook files and servers keep dates as ISO text, which holds the years 1 to 9999 only; a
// Paradox date outside them stops the copy instead of arriving blank.
void refuseDatesBeyondIsoYears(const LogbookContents &contents)
{
    // A value that is neither a date nor a date-time gives an invalid QDate and is passed over.
    for (const LogbookTable *table : {&contents.wege, &contents.gipfel, &contents.grade})
        for (int r = 0; r < table->rows.size(); ++r)
            for (int f = 0; f < table->fields.size(); ++f) {
                const QVariant value = table->rows[r].value(f);
                // A date-time counts by its UTC date. So 1 January of year 1 at 00:30 at +01:00
                // falls on 31 December of year -1 (QDate has no year 0) and is refused.
                const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toUTC().date()
                    : value.typeId() == QMetaType::QDate                 ? value.toDate()
                                                                         : QDate();
                // Row numbers count from 1 in the message; writeContents calls this before
                // anything is removed or written.
                if (date.isValid() && (date.year() < 1 || date.year() > 9999))
                    throw EngineError(QStringLiteral("Tabelle %1, Zeile %2, Feld %3: das Datum im Jahr %4 kann nur in "
                                                     "Paradox-Tabellen gespeichert werden.")
                                          .arg(table->name)
                                          .arg(r + 1)
                                          .arg(table->fields[f].name)
                                          .arg(date.year()));
            }
}

// Writes the contents to a new location; an existing logbook there is replaced only with force.
int writeContents(const QString &location, const LogbookContents &contents, bool force)
{
    // A server refuses --force. A Paradox folder has its three tables' files replaced only with
    // --force, and a file is removed with --force before the write.
    const StoreKind kind = LogbookStores::kindOfLocation(location);
    // A Paradox folder can store such dates, so only the other kinds check them.
    if (kind != StoreKind::Paradox)
        refuseDatesBeyondIsoYears(contents);
    if (kind == StoreKind::Postgres) {
        if (force)
            return usage(QStringLiteral("--force gilt nur für Dateien; ein Logbuch auf dem Server wird nie ersetzt."));
        LogbookStores::write(location, contents);
        return EXIT_SUCCESS;
    }
    if (kind == StoreKind::Paradox) {
        // Only the table files are removed later; any other file in the folder stays.
        const QStringList existing = paradoxTableFiles(location);
        if (!existing.isEmpty() && !force) {
            err() << QStringLiteral("Im Ordner %1 liegen schon Logbuch-Tabellen; mit --force werden sie ersetzt.\n").arg(location);
            return ExitFailure;
        }
        // mkpath also succeeds when the folder already exists, and it creates missing parent
        // folders.
        if (!QDir().mkpath(location)) {
            err() << QStringLiteral("Ordner %1 kann nicht angelegt werden.\n").arg(location);
            return ExitFailure;
        }
        for (const QString &file : existing)
            QFile::remove(file);
        LogbookStores::write(location, contents);
        return EXIT_SUCCESS;
    }
    if (QFileInfo::exists(location)) {
        if (!force) {
            err() << QStringLiteral("Datei %1 existiert bereits; mit --force wird sie ersetzt.\n").arg(location);
            return ExitFailure;
        }
        QFile::remove(location);
    }
    LogbookStores::write(location, contents);
    return EXIT_SUCCESS;
}

// --force may stand anywhere and is taken out, which must leave exactly a source and a target.
int convertLogbook(const QStringList &arguments)
{
    QStringList locations = arguments;
    const bool force = locations.removeAll(QStringLiteral("--force")) > 0;
    if (locations.size() != 2)
        return usage(QStringLiteral("convert braucht eine Quelle und ein Ziel."));
    // Both sides are compared as absolute paths, so a.db and ./a.db are refused as the same; links
    // are not followed.
    if (QFileInfo(locations[0]).absoluteFilePath() == QFileInfo(locations[1]).absoluteFilePath())
        return usage(QStringLiteral("Quelle und Ziel sind dasselbe."));
    // The whole source is read before the target is touched, so a failing read leaves the target
    // as it was.
    const LogbookContents contents = LogbookStores::read(locations[0]);
    const int exitCode = writeContents(locations[1], contents, force);
    // The tool links no import code, so the singular is chosen here.
    const auto counted = [](qsizetype count, const QString &one, const QString &many) {
        // Gives, for example, 1 Weg, 0 Wege or 3 Grade; Gipfel is the same for one and many and is
        // written without it.
        return QString::number(count) + u' ' + (count == 1 ? one : many);
    };
    if (exitCode == EXIT_SUCCESS)
        out() << QStringLiteral("Logbuch %1 nach %2 kopiert: %3, %4, %5.\n")
                     .arg(locations[0], locations[1],
                          counted(contents.wege.rows.size(), QStringLiteral("Weg"), QStringLiteral("Wege")),
                          QString::number(contents.gipfel.rows.size()) + QStringLiteral(" Gipfel"),
                          counted(contents.grade.rows.size(), QStringLiteral("Grad"), QStringLiteral("Grade")));
    return exitCode;
}

// A field of the history's lines: tabs and line breaks inside it would split the line.
QString field(QString text)
{
    // Each such character becomes one space, so the text keeps its length.
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// Reads the default history file, or the one after --file, and prints a header and one
// tab-separated line per entry on stdout. Any other arguments are a usage error.
int listHistory(const QStringList &arguments)
{
    QString file = History::defaultFile();
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--file"))
        file = arguments[1];
    else if (!arguments.isEmpty())
        return usage(QStringLiteral("history kennt nur --file DATEI."));
    const History history(file, History::Access::ReadOnly);
    if (!history.isAvailable()) {
        err() << history.notice() << ".\n";
        // A file that does not exist counts as an empty history and exits 0 after the notice; an
        // existing file that is not available exits 1.
        return QFileInfo::exists(file) ? ExitFailure : EXIT_SUCCESS;
    }
    // Eight columns, in the order of the fields below.
    out() << "Gespeichert am\tArt\tLogbuch\tWegschlüssel\tGipfel\tWeg\tSeite\tRückgängig gemacht am\n";
    // Local time with its offset, so that a script reads the moment without guessing the zone.
    const auto time = [](const QDateTime &utc) {
        const QDateTime local = utc.toLocalTime();
        // Fixing the offset in force at that moment makes ISODate end with it, such as +01:00 or
        // +02:00 in a zone with summer time. Entries on either side of a change therefore show
        // different offsets.
        return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
    };
    for (const HistoryEntry &entry : history.entries()) {
        const QStringList fields = {time(entry.savedAt),  HistoryTexts::kind(entry.kind), entry.logbook,
                                    entry.reg,            entry.summitName,               entry.routeName,
                                    entry.pageAddress,    entry.undoneAt ? time(*entry.undoneAt) : QString()};
        QStringList line;
        for (const QString &value : fields)
            line << field(value);
        out() << line.join(u'\t') << '\n';
    }
    return EXIT_SUCCESS;
}

int run(const QStringList &commandLine)
{
    QStringList arguments = commandLine.mid(1);
    if (arguments.isEmpty())
        return usage(QStringLiteral("Kein Befehl angegeben."));
    // Only the first word is the command, so an option before it, such as --force, is reported as
    // an unknown command.
    const QString command = arguments.takeFirst();
    try {
        if (command == QLatin1String("create"))
            return makeLogbook(arguments, LogbookStores::NewLogbook::Empty);
        if (command == QLatin1String("demo"))
            return makeLogbook(arguments, LogbookStores::NewLogbook::Demo);
        if (command == QLatin1String("register"))
            return registerAlias(arguments);
        if (command == QLatin1String("has-alias"))
            return hasAlias(arguments);
        if (command == QLatin1String("convert"))
            return convertLogbook(arguments);
        if (command == QLatin1String("history"))
            return listHistory(arguments);
        if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
            out() << usageText;
            return EXIT_SUCCESS;
        }
        if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
            // ZW_VERSION is joined to the text at compile time; the #error above stops the build
            // without it.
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
    // Made first, since QCoreApplication::arguments needs it.
    QCoreApplication application(argc, argv);
    // Set before run, so anything during a command that reads the application name sees this one.
    QCoreApplication::setApplicationName(QStringLiteral("zackenwelt-logbook"));
    const int exitCode = run(QCoreApplication::arguments());
    // Both streams buffer, so they are flushed before the exit code is returned.
    out().flush();
    err().flush();
    return exitCode;
}
