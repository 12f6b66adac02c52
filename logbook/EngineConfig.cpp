/*
 * Reads and writes the engine's alias configuration, an INI-style text file found through the
 * LOGBOOK_ENGINE_CONFIG environment variable or the user's generic configuration location. lookup
 * scans the file's lines, taken from a cache keyed on the file's stat identity, for the first
 * section whose name matches the alias without regard to case, then checks the keys each driver
 * needs. registerAlias and registerServerAlias build key/value entries for writeSection.
 * writeSection removes every section of that alias, appends the new one and replaces the whole
 * file through QSaveFile. Failures surface as EngineError or AliasNotDefined with German messages.
 */
#include "logbook/EngineConfig.h"

#include "logbook/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

// The file is read and written by hand rather than through QSettings: QSettings caches files
// per process (tests switch files between cases) and reads an unquoted comma as a list.

namespace EngineConfig {

namespace {

bool isSectionHeader(const QString &trimmedLine)
{
    return trimmedLine.startsWith(u'[') && trimmedLine.endsWith(u']');
}

QString sectionName(const QString &trimmedLine)
{
    // Strips the brackets and any inner spaces, so "[ main ]" names the section "main".
    return trimmedLine.mid(1, trimmedLine.size() - 2).trimmed();
}

bool isComment(const QString &trimmedLine)
{
    // Only whole lines count as comments; a ';' after a value stays part of the value.
    return trimmedLine.startsWith(u';') || trimmedLine.startsWith(u'#');
}

// The file's identity and state: a rewrite (QSaveFile renames a new file into place) or any change
// in place shows in one of them.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // Nanoseconds are compared as well, so two writes within the same second still differ wherever
    // the filesystem records them.
    timespec modified{};
    timespec changed{};

    bool operator==(const FileState &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileState> fileState(const QString &path)
{
    struct stat status;
    // A failed stat, such as for a missing file, yields nullopt, which never matches the cache, so
    // the lines are read afresh.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

QStringList readLines(const QString &path);

// Every Open resolves its alias afresh, so the lines of the file last read are kept and the file is
// read again only when it has changed.
QStringList cachedLines(const QString &path)
{
    // A single process-wide entry: asking for another path replaces it.
    static QString cachedPath;
    static FileState cachedState;
    static QStringList cached;
    const std::optional<FileState> before = fileState(path);
    // A hit needs both the same path and an identical state; any rewrite or in-place edit changes
    // one of the fields.
    if (before && path == cachedPath && *before == cachedState)
        return cached;
    QStringList lines = readLines(path);
    // A file changed while it was read is read again next time.
    const std::optional<FileState> after = fileState(path);
    // Both stats must succeed and agree, otherwise the entry is cleared so the next call rereads
    // the file.
    if (before && after && *before == *after) {
        cachedPath = path;
        cachedState = *after;
        cached = lines;
    } else {
        cachedPath.clear();
    }
    return lines;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EngineError(QStringLiteral("Konfiguration %1 kann nicht gelesen werden: %2")
                              .arg(path, file.errorString()));
    // Text mode turns CRLF into '\n' before the split.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final newline would leave one empty element, so "a\nb\n" gives ["a", "b"], not three
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

bool isPostgres(const Alias &alias)
{
    // Any spelling counts, e.g. "PostgreSQL"; every other driver is treated as file-based and
    // needs a path.
    return alias.driver.compare(u"postgresql", Qt::CaseInsensitive) == 0;
}

QString configFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("LOGBOOK_ENGINE_CONFIG");
    // A relative value is resolved against the current working directory.
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).absoluteFilePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/logbook-engine/aliases.ini");
}

Alias lookup(const QString &alias)
{
    const QString configPath = configFilePath();
    // Built once because both the missing-file case and the missing-section case report it.
    const QString notDefined = QStringLiteral("Alias %1 ist nicht definiert (Konfiguration: %2)").arg(alias, configPath);
    if (!QFileInfo::exists(configPath))
        throw AliasNotDefined(notDefined + QStringLiteral("; die Konfigurationsdatei existiert nicht"));

    bool found = false;
    bool inSection = false;
    Alias result;
    for (const QString &line : cachedLines(configPath)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        if (isSectionHeader(trimmed)) {
            // Every header sets inSection again, so the next section of a different alias ends the
            // collection.
            inSection = sectionName(trimmed).compare(alias, Qt::CaseInsensitive) == 0;
            if (inSection && !found) {
                found = true;
                // The name keeps the section's own spelling, not the caller's, for later messages.
                result.name = sectionName(trimmed);
            } else if (inSection) {
                // A repeated section: the first one counts.
                inSection = false;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Lines without '=' are skipped, and the split is at the first '=', so "path=a=b" yields
        // the value "a=b".
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = trimmed.left(equals).trimmed();
        const QString value = trimmed.mid(equals + 1).trimmed();
        // Unknown keys are ignored, and a key repeated within the section takes its last value.
        if (key.compare(u"driver", Qt::CaseInsensitive) == 0)
            result.driver = value;
        else if (key.compare(u"path", Qt::CaseInsensitive) == 0)
            result.path = value;
        else if (key.compare(u"host", Qt::CaseInsensitive) == 0)
            result.host = value;
        else if (key.compare(u"port", Qt::CaseInsensitive) == 0)
            result.port = value;
        else if (key.compare(u"dbname", Qt::CaseInsensitive) == 0)
            result.dbname = value;
        else if (key.compare(u"user", Qt::CaseInsensitive) == 0)
            result.user = value;
        else if (key.compare(u"sslmode", Qt::CaseInsensitive) == 0)
            result.sslmode = value;
        else if (key.compare(u"password", Qt::CaseInsensitive) == 0)
            // A password in a plain file that every tool reads would spread the secret; libpq's own
            // password file is made for it. The value itself is never repeated.
            throw EngineError(QStringLiteral("Alias %1 enthält ein Passwort; das ist nicht erlaubt. Das Passwort "
                                             "gehört in ~/.pgpass (oder die Datei in PGPASSFILE), nicht in %2")
                                  .arg(result.name, configPath));
    }

    if (!found)
        throw AliasNotDefined(notDefined);
    // A driver is always required; after that, PostgreSQL needs dbname and every other driver
    // needs path.
    if (result.driver.isEmpty())
        throw EngineError(QStringLiteral("Alias %1 nennt keinen Treiber (Konfiguration: %2)").arg(alias, configPath));
    if (isPostgres(result)) {
        if (result.dbname.isEmpty())
            throw EngineError(QStringLiteral("Alias %1 nennt keine Datenbank (dbname) (Konfiguration: %2)").arg(alias, configPath));
        return result;
    }
    if (result.path.isEmpty())
        throw EngineError(QStringLiteral("Alias %1 nennt keinen Pfad (Konfiguration: %2)").arg(alias, configPath));
    return result;
}

namespace {

using Entries = QList<std::pair<QString, QString>>;

void writeSection(const QString &alias, const Entries &entries)
{
    const auto breaksLine = [](const QString &text) { return text.contains(u'\n') || text.contains(u'\r'); };
    // These rules keep the name readable back as the same section header: it must not be empty,
    // must have no surrounding spaces, and must contain no brackets or line breaks.
    if (alias.trimmed().isEmpty() || alias.trimmed() != alias || alias.contains(u'[') || alias.contains(u']')
        || breaksLine(alias))
        throw EngineError(QStringLiteral("Ungültiger Aliasname: %1").arg(alias));
    for (const auto &[key, value] : entries) {
        // Surrounding spaces would be lost to lookup's trim, and a line break would split the
        // entry into two lines.
        if (breaksLine(value) || value.trimmed() != value)
            throw EngineError(QStringLiteral("Ungültiger Wert für %1 in Alias %2").arg(key, alias));
    }

    const QString configPath = configFilePath();
    QStringList lines;
    // With no file yet, the rewrite starts from an empty list.
    if (QFileInfo::exists(configPath))
        lines = readLines(configPath);

    // Drop every section of this alias, then append the new one.
    QStringList kept;
    bool inAlias = false;
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        // Lines before the first header stay, because inAlias starts false; comments inside this
        // alias's sections are dropped along with them.
        if (isSectionHeader(trimmed))
            inAlias = sectionName(trimmed).compare(alias, Qt::CaseInsensitive) == 0;
        if (!inAlias)
            kept.append(line);
    }
    // Trailing blank lines are trimmed and one is added back, so sections stay separated by
    // exactly one empty line.
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    if (!kept.isEmpty())
        kept.append(QString());
    kept.append(QStringLiteral("[%1]").arg(alias));
    for (const auto &[key, value] : entries)
        kept.append(key + u'=' + value);

    // Creates the parent directory, since the default location may not exist yet.
    if (!QDir().mkpath(QFileInfo(configPath).absolutePath()))
        throw EngineError(QStringLiteral("Verzeichnis für die Konfiguration %1 kann nicht angelegt werden").arg(configPath));
    QSaveFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EngineError(QStringLiteral("Konfiguration %1 kann nicht geschrieben werden: %2")
                              .arg(configPath, file.errorString()));
    // Ends with a newline. commit renames the new file into place, so readers see either the old
    // file or the new one, and the new inode invalidates the line cache.
    file.write((kept.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        throw EngineError(QStringLiteral("Konfiguration %1 kann nicht geschrieben werden: %2")
                              .arg(configPath, file.errorString()));
}

} // namespace

void registerAlias(const QString &alias, const QString &driver, const QString &path)
{
    // Writes the driver and path exactly as given; lookup checks them only when the alias is later
    // read.
    writeSection(alias, {{QStringLiteral("driver"), driver}, {QStringLiteral("path"), path}});
}

void registerServerAlias(const Alias &alias)
{
    Entries entries{{QStringLiteral("driver"), QStringLiteral("postgresql")}};
    // Only non-empty server fields are written. A password is never written, which matches
    // lookup's refusal of one.
    const std::pair<const char16_t *, QString> optional[] = {
        {u"host", alias.host}, {u"port", alias.port}, {u"dbname", alias.dbname},
        {u"user", alias.user}, {u"sslmode", alias.sslmode}};
    for (const auto &[key, value] : optional) {
        if (!value.isEmpty())
            entries.append({QString::fromUtf16(key), value});
    }
    writeSection(alias.name, entries);
}

} // namespace EngineConfig
