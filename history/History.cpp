/*
 * Keeps a SQLite file of the saves made to logbooks (comments appended, new routes stored), the
 * route pages matched to a route key per logbook, and the notes told once per logbook. The
 * constructor opens the file through a Qt SQL connection whose name is unique to the object,
 * checks its user_version and column lists, and then uses it, creates the tables, brings it up to
 * date or renames it aside for a fresh one; read-only access only opens and checks. The result
 * lands in m_available, m_writable, m_version and m_notice, which each reader and writer consults
 * first: readers answer empty when there is no history, and writers throw a Failure through
 * requireWritable. Rows with values the program never writes are skipped with a warning, and each
 * SQLite error becomes a German message through historyFailure.
 */
#include "history/History.h"

#include "history/HistoryLog.h"
#include "logbook/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

Q_LOGGING_CATEGORY(lcHistory, "zackenwelt.history", QtWarningMsg)

namespace {

// 1: the saves; 2: the route pages matched to a route key; 3: the notes told once per logbook;
// 4: whether the comments before an append had no value.
constexpr int SchemaVersion = 4;
// The values of saves.kind, matching its CHECK (kind IN (1, 2)); entryFrom and listed skip a row
// with any other kind.
constexpr int AppendedKind = 1;
constexpr int NewRouteKind = 2;

// One row per logbook and page address key; seenPages skips a state outside the range of
// SeenPage::State, even though the CHECK should already prevent one.
const QString SeenPagesTable = QStringLiteral("CREATE TABLE seen_pages ("
                                              " logbook TEXT NOT NULL,"
                                              " page TEXT NOT NULL,"
                                              " reg TEXT NOT NULL,"
                                              " visited_at INTEGER NOT NULL,"
                                              " newest_stamp TEXT NOT NULL,"
                                              " state INTEGER NOT NULL CHECK (state IN (0, 1, 2)),"
                                              " run INTEGER NOT NULL,"
                                              " PRIMARY KEY (logbook, page)) WITHOUT ROWID");

// The primary key lets MarkToldStatement ignore a second telling of the same note, so told_at
// keeps the first time.
const QString ToldTable = QStringLiteral("CREATE TABLE told ("
                                         " logbook TEXT NOT NULL,"
                                         " note INTEGER NOT NULL,"
                                         " told_at INTEGER NOT NULL,"
                                         " PRIMARY KEY (logbook, note)) WITHOUT ROWID");

// Times are milliseconds since 1970 (UTC), so that the file holds no text that needs parsing.
const QStringList SchemaStatements = {
    QStringLiteral("CREATE TABLE saves ("
                   " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " saved_at INTEGER NOT NULL,"
                   " logbook TEXT NOT NULL,"
                   " kind INTEGER NOT NULL CHECK (kind IN (1, 2)),"
                   " reg TEXT NOT NULL,"
                   " summit TEXT NOT NULL,"
                   " route TEXT NOT NULL,"
                   " page TEXT NOT NULL,"
                   " appended TEXT,"
                   " length_before INTEGER,"
                   " hash_before BLOB,"
                   " weg TEXT, reg_rggnr TEXT, grd TEXT, grdou TEXT, grdrp TEXT, grdsprung TEXT, tipp TEXT,"
                   " undone_at INTEGER,"
                   " null_before INTEGER)"),
    QStringLiteral("CREATE INDEX saves_by_logbook ON saves (logbook, id)"),
    SeenPagesTable,
    ToldTable,
    QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion),
};

// What a history of an earlier version lacks.
QStringList upgradeStatements(int version)
{
    QStringList statements;
    if (version < 2)
        statements << SeenPagesTable;
    if (version < 3)
        statements << ToldTable;
    if (version < 4)
        statements << QStringLiteral("ALTER TABLE saves ADD COLUMN null_before INTEGER");
    statements << QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion);
    return statements;
}

const QStringList ToldColumns = {QStringLiteral("logbook"), QStringLiteral("note"), QStringLiteral("told_at")};
const QString ToldStatement = QStringLiteral("SELECT 1 FROM told WHERE logbook = ? AND note = ?");
const QString MarkToldStatement =
    QStringLiteral("INSERT INTO told (logbook, note, told_at) VALUES (?, ?, ?) ON CONFLICT (logbook, note) DO NOTHING");

const QStringList SeenColumns = {
    QStringLiteral("logbook"), QStringLiteral("page"), QStringLiteral("reg"), QStringLiteral("visited_at"),
    QStringLiteral("newest_stamp"), QStringLiteral("state"), QStringLiteral("run"),
};

// A page matched again keeps its newest stamp when the visit found none, and its run when the
// visit was no run over the remembered pages.
const QString RememberStatement = QStringLiteral(
    "INSERT INTO seen_pages (logbook, page, reg, visited_at, newest_stamp, state, run) VALUES (?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (logbook, page) DO UPDATE SET reg = excluded.reg, visited_at = excluded.visited_at,"
    " newest_stamp = CASE WHEN excluded.newest_stamp <> '' THEN excluded.newest_stamp ELSE newest_stamp END,"
    " state = excluded.state, run = CASE WHEN excluded.run > 0 THEN excluded.run ELSE run END");
// Changes only a row that already exists; for a page never remembered it updates zero rows and
// raises no error. The run is bound twice because the CASE reads it once to test and once to
// store.
const QString MarkPageStatement = QStringLiteral(
    "UPDATE seen_pages SET state = ?, visited_at = ?, run = CASE WHEN ? > 0 THEN ? ELSE run END"
    " WHERE logbook = ? AND page = ?");
// Ordered by the stored address key, not by visit time.
const QString SeenOfLogbook = QStringLiteral(
    "SELECT page, reg, visited_at, newest_stamp, state, run FROM seen_pages WHERE logbook = ? ORDER BY page");

// Both the column order of the saves table that check() demands and the order in which entryFrom
// reads a row by index, so a new column can only go at the end.
const QStringList Columns = {
    QStringLiteral("id"),     QStringLiteral("saved_at"),      QStringLiteral("logbook"),     QStringLiteral("kind"),
    QStringLiteral("reg"),    QStringLiteral("summit"),        QStringLiteral("route"),       QStringLiteral("page"),
    QStringLiteral("appended"), QStringLiteral("length_before"), QStringLiteral("hash_before"), QStringLiteral("weg"),
    QStringLiteral("reg_rggnr"), QStringLiteral("grd"),        QStringLiteral("grdou"),       QStringLiteral("grdrp"),
    QStringLiteral("grdsprung"), QStringLiteral("tipp"),       QStringLiteral("undone_at"), QStringLiteral("null_before"),
};
// The columns of a history of an earlier version, which lacks the last one.
const QStringList EarlierColumns = Columns.mid(0, Columns.size() - 1);

// The columns to select, in the order of Columns: a history of an earlier version that could not
// be brought up to date reads NULL for what it lacks.
QString selectedColumns(int version)
{
    // Keeps index 19 present for entryFrom: for a history of version 3 the selection ends in
    // "undone_at, NULL", so null_before reads as NULL and stays unset in the entry.
    return version >= 4 ? Columns.join(QStringLiteral(", ")) : (EarlierColumns + QStringList{QStringLiteral("NULL")}).join(QStringLiteral(", "));
}

// Leaves out id so SQLite assigns it; 19 columns get 19 placeholders, and record() must bind its
// values in exactly this order.
const QString InsertStatement = QStringLiteral("INSERT INTO saves (%1) VALUES (%2)")
                                    .arg(Columns.mid(1).join(QStringLiteral(", ")),
                                         QStringList(Columns.size() - 1, QStringLiteral("?")).join(QStringLiteral(", ")));
const QString SelectAll = QStringLiteral("SELECT %1 FROM saves ORDER BY id DESC");
const QString SelectOfLogbook = QStringLiteral("SELECT %1 FROM saves WHERE logbook = ? ORDER BY id DESC");
const QString SelectOne = QStringLiteral("SELECT %1 FROM saves WHERE id = ?");
// A shorter row than Columns: here undone_at is index 7, which listed() reads, whereas entryFrom
// reads it at index 18.
const QString ListedColumns = QStringLiteral("id, saved_at, logbook, kind, reg, summit, route, undone_at");
const QString ListAll = QStringLiteral("SELECT %1 FROM saves ORDER BY id DESC").arg(ListedColumns);
const QString ListOfLogbook = QStringLiteral("SELECT %1 FROM saves WHERE logbook = ? ORDER BY id DESC").arg(ListedColumns);
const QString LogbooksStatement = QStringLiteral("SELECT DISTINCT logbook FROM saves ORDER BY logbook");
// Sets the time only on an entry not yet undone, so a second call keeps the first time and
// succeeds without changing anything.
const QString MarkUndoneStatement = QStringLiteral("UPDATE saves SET undone_at = ? WHERE id = ? AND undone_at IS NULL");

enum class Use { Reading, Writing };

// A failure of the history file in words of the program's own; SQLite's text goes to the log, and
// only a cause without words of ours keeps it, in parentheses at the end.
QString historyFailure(const QString &file, Use use, const QSqlError &error)
{
    // SQLite's own text when the driver has one, else Qt's text; used only when no cause of ours
    // matches.
    const QString engineText = error.databaseText().trimmed().isEmpty() ? error.text().trimmed() : error.databaseText().trimmed();
    qCWarning(lcHistory) << "history" << (use == Use::Writing ? "not written:" : "not read:") << file << error.nativeErrorCode()
                         << error.text();
    bool isCode = false;
    // Masking the extended result code down to its low byte gives the primary code, e.g. 266
    // (SQLITE_IOERR_READ) & 0xFF = 10, which reaches the SQLITE_IOERR case.
    const int code = error.nativeErrorCode().toInt(&isCode) & 0xFF;
    QString cause;
    if (isCode) {
        switch (code) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            cause = QStringLiteral("ein anderes Programm hat ihn gerade gesperrt; bitte gleich noch einmal versuchen");
            break;
        case 8: // SQLITE_READONLY
            cause = QStringLiteral("die Datei ist schreibgeschützt");
            break;
        case 10: // SQLITE_IOERR
            cause = QStringLiteral("der Datenträger meldet einen Fehler beim Lesen oder Schreiben");
            break;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            cause = QStringLiteral("die Datei ist beschädigt");
            break;
        case 13: // SQLITE_FULL
            cause = QStringLiteral("der Datenträger ist voll");
            break;
        case 14: // SQLITE_CANTOPEN
            cause = QStringLiteral("die Datei lässt sich nicht öffnen");
            break;
        default:
            break;
        }
    }
    // The message reads "what: cause." when a cause matched, otherwise "what (SQLite: text)." or
    // just "what." when SQLite gave no text.
    const QString what = use == Use::Writing ? QStringLiteral("Der Verlauf %1 kann nicht geschrieben werden").arg(file)
                                             : QStringLiteral("Der Verlauf %1 kann nicht gelesen werden").arg(file);
    if (!cause.isEmpty())
        return QStringLiteral("%1: %2.").arg(what, cause);
    return engineText.isEmpty() ? what + u'.' : QStringLiteral("%1 (SQLite: %2).").arg(what, engineText);
}

QVariant nullable(const std::optional<QString> &value)
{
    // A null QVariant of type QString, so an absent optional grade is bound as SQL NULL rather
    // than as an empty text.
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
}

// Qt binds a null text as NULL; the columns that must have a value get the empty text instead.
QString notNull(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString text(const QVariant &value)
{
    // Keeps NULL apart from the empty text: NULL gives a null QString, an empty column an empty
    // one.
    return value.isNull() ? QString() : value.toString();
}

QDateTime utcTime(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// One entry from a row in the order of Columns; none when the row is not one the program wrote.
std::optional<HistoryEntry> entryFrom(const QSqlQuery &row)
{
    // toLongLong and toInt read NULL as 0, so a NULL kind fails the kind test below.
    HistoryEntry entry;
    entry.id = row.value(0).toLongLong();
    const int kind = row.value(3).toInt();
    if (kind != AppendedKind && kind != NewRouteKind)
        return std::nullopt;
    entry.kind = kind == AppendedKind ? SavedRoute::Kind::CommentsAppended : SavedRoute::Kind::NewRoute;
    entry.savedAt = utcTime(row.value(1).toLongLong());
    entry.logbook = text(row.value(2));
    entry.reg = text(row.value(4));
    entry.summitName = text(row.value(5));
    entry.routeName = text(row.value(6));
    entry.pageAddress = text(row.value(7));
    entry.appended = text(row.value(8));
    entry.lengthBefore = row.value(9).toLongLong();
    entry.hashBefore = row.value(10).toByteArray();
    // An appended entry needs a non-negative length and a 32-byte hash of the comments before;
    // without them its undo could not compare the comments, so the row is rejected.
    if (entry.kind == SavedRoute::Kind::CommentsAppended && (entry.lengthBefore < 0 || entry.hashBefore.size() != 32))
        return std::nullopt;
    entry.newRoute.reg = entry.reg;
    entry.newRoute.name = text(row.value(11));
    entry.newRoute.summitKey = text(row.value(12));
    entry.newRoute.grade = text(row.value(13));
    if (!row.value(14).isNull())
        entry.newRoute.gradeWithoutSupport = row.value(14).toString();
    if (!row.value(15).isNull())
        entry.newRoute.redPointGrade = row.value(15).toString();
    entry.newRoute.jumpGrade = text(row.value(16));
    entry.newRoute.comments = text(row.value(17));
    if (!row.value(18).isNull())
        entry.undoneAt = utcTime(row.value(18).toLongLong());
    // nullBefore stays unset for a new route and for an appended entry whose column is NULL, as in
    // every row of a version-3 file, where the column is selected as NULL.
    if (entry.kind == SavedRoute::Kind::CommentsAppended && !row.value(19).isNull())
        entry.nullBefore = row.value(19).toLongLong() != 0;
    return entry;
}

} // namespace

// Qt's generic data folder plus a fixed subfolder, so the import program and any other program
// reading the history find the same file.
QString History::defaultFile()
{
    // The import program's AppDataLocation (it names no organisation), whichever program asks.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Zackenwelt Import/verlauf.sqlite"));
}

// The file path is made absolute and clean before anything else, so setAside and the notices name
// the same file; the unique connection name keeps two History objects from replacing each other's
// QSqlDatabase connection.
History::History(const QString &file, Access access)
    : m_file(QDir::cleanPath(QFileInfo(file).absoluteFilePath()))
    , m_connection(QStringLiteral("history:") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    const QFileInfo info(m_file);
    if (access == Access::ReadOnly) {
        openForReading();
        return;
    }
    if (!info.exists()) {
        // A missing file is created with its folder; connect(true) marks it writable and opens it
        // with mode rwc.
        if (!QDir().mkpath(info.absolutePath()) || !connect(true)) {
            m_notice = QStringLiteral("Der Verlauf %1 kann nicht angelegt werden; was gespeichert wird, kann nicht "
                                      "im Fenster „Verlauf“ rückgängig gemacht werden.")
                           .arg(m_file);
            disconnect();
            return;
        }
    } else {
        // The owner's write bit, not access(): a file the user marked read-only stays so, for root too.
        m_writable = info.isFile() && info.permissions().testFlag(QFileDevice::WriteOwner);
        // The mode follows m_writable just set: rw for a writable file, ro otherwise; a file
        // SQLite cannot open at all is treated as damaged and set aside.
        if (!connect(false)) {
            setAside(QStringLiteral("beschädigt"), QStringLiteral("ist beschädigt"));
            return;
        }
    }
    switch (check()) {
    case Check::Usable:
        break;
    case Check::Older:
        // A history of an earlier version gains what this one keeps; a read-only one is used as it is.
        if (m_writable) {
            try {
                createSchema(upgradeStatements(m_version));
            } catch (const Failure &failure) {
                qCWarning(lcHistory) << "history not brought up to date:" << failure.message();
                m_writable = false;
            }
        }
        break;
    case Check::Empty:
        // An empty file that cannot be written can take no tables, so there is no history for this
        // run.
        if (!m_writable) {
            m_notice = QStringLiteral("Der Verlauf %1 ist leer und schreibgeschützt; was gespeichert wird, kann nicht "
                                      "im Fenster „Verlauf“ rückgängig gemacht werden.").arg(m_file);
            disconnect();
            return;
        }
        try {
            createSchema(SchemaStatements);
        } catch (const Failure &failure) {
            qCWarning(lcHistory) << "history not made:" << failure.message();
            m_notice = QStringLiteral("Der Verlauf %1 kann nicht angelegt werden; was gespeichert wird, kann nicht "
                                      "im Fenster „Verlauf“ rückgängig gemacht werden.").arg(m_file);
            disconnect();
            return;
        }
        break;
    case Check::Damaged:
        setAside(QStringLiteral("beschädigt"), QStringLiteral("ist beschädigt"));
        return;
    case Check::Newer:
        setAside(QStringLiteral("neuere-Version"), QStringLiteral("stammt von einer neueren Version des Programms"));
        return;
    }
    // Reached only for Usable, Older (upgraded or not) and a freshly made schema; every other case
    // has returned with a notice.
    m_available = true;
    if (!m_writable)
        m_notice = QStringLiteral("Der Verlauf %1 ist schreibgeschützt: neue Speicherungen werden nicht eingetragen, "
                                  "und nichts kann im Fenster „Verlauf“ rückgängig gemacht werden.").arg(m_file);
}

History::~History()
{
    disconnect();
}

// Never creates, upgrades or renames the file: a missing, empty, damaged or newer file only sets a
// notice and leaves m_available false.
void History::openForReading()
{
    if (!QFileInfo(m_file).isFile()) {
        m_notice = QStringLiteral("Es gibt noch keinen Verlauf (%1)").arg(m_file);
        return;
    }
    m_writable = false;
    if (!connect(false)) {
        m_notice = QStringLiteral("Der Verlauf %1 kann nicht geöffnet werden").arg(m_file);
        return;
    }
    switch (check()) {
    case Check::Usable:
    // An older file is read as it stands: selectedColumns supplies NULL for null_before, and
    // seenPages and hasTold answer empty below versions 2 and 3.
    case Check::Older:
        m_available = true;
        return;
    case Check::Empty:
        m_notice = QStringLiteral("Es gibt noch keinen Verlauf (%1)").arg(m_file);
        break;
    case Check::Damaged:
        m_notice = QStringLiteral("Der Verlauf %1 ist beschädigt").arg(m_file);
        break;
    case Check::Newer:
        m_notice = QStringLiteral("Der Verlauf %1 stammt von einer neueren Version des Programms").arg(m_file);
        break;
    }
    disconnect();
}

// Opening through a file URI lets the mode parameter decide whether SQLite may write or create;
// FullyEncoded keeps a "?" or "#" in the path from being read as part of the query. The busy
// timeout makes SQLite wait up to 2000 ms for another holder of the lock before failing with
// SQLITE_BUSY.
bool History::connect(bool create)
{
    if (create)
        m_writable = true;
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    const QString mode = create ? QStringLiteral("rwc") : (m_writable ? QStringLiteral("rw") : QStringLiteral("ro"));
    connection.setDatabaseName(QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") + mode);
    connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
    if (connection.open())
        return true;
    qCWarning(lcHistory) << "history not opened:" << m_file << connection.lastError().text();
    return false;
}

// Does nothing when no connection of this name exists, so calling it again, as the destructor does
// after a failed open, has no effect.
void History::disconnect()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    // database(name, false) fetches the connection without opening it again, and it is closed
    // before removal so no query still holds it.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

// The order of the checks matters: a newer file is reported before its integrity is checked, and
// m_version is set only once the saves table has the expected columns.
History::Check History::check()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // A file that is no SQLite database fails its first read here.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return Check::Damaged;
    const int version = query.value(0).toInt();
    // A file written by a later version is refused before any other check, so it is set aside as
    // newer rather than as damaged.
    if (version > SchemaVersion)
        return Check::Newer;
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() || query.value(0).toString() != QLatin1String("ok"))
        return Check::Damaged;
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return Check::Damaged;
    // Version 0 with no tables, views or indexes is a blank SQLite file; version 0 with any object
    // in it is not a history of ours.
    if (version == 0)
        return query.value(0).toInt() == 0 ? Check::Empty : Check::Damaged;
    const auto columnsOf = [&query](const QString &table) -> std::optional<QStringList> {
        QStringList columns;
        if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return std::nullopt;
        while (query.next())
            columns.append(query.value(1).toString());
        return columns;
    };
    if (columnsOf(QStringLiteral("saves")) != (version >= 4 ? Columns : EarlierColumns))
        return Check::Damaged;
    m_version = version;
    if (version >= 2 && columnsOf(QStringLiteral("seen_pages")) != SeenColumns)
        return Check::Damaged;
    // Version 2 or 3 stops here as Older without checking the told table, which version 2 lacks
    // and which the upgrade would create.
    if (version < SchemaVersion)
        return Check::Older;
    return columnsOf(QStringLiteral("told")) == ToldColumns ? Check::Usable : Check::Damaged;
}

// All statements run in one transaction: the first failure rolls back every earlier one and
// throws, and m_version changes only after the commit.
void History::createSchema(const QStringList &statements)
{
    QSqlDatabase connection = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(connection);
    if (!connection.transaction())
        throw Failure(historyFailure(m_file, Use::Writing, connection.lastError()));
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            connection.rollback();
            throw Failure(historyFailure(m_file, Use::Writing, error));
        }
    }
    if (!connection.commit())
        throw Failure(historyFailure(m_file, Use::Writing, connection.lastError()));
    m_version = SchemaVersion;
}

// The connection is closed before the rename; the damaged file is renamed beside itself as
// "<base>.<why>-<UTC time yyyyMMdd-HHmmss>.<suffix>", and a fresh file takes its old name.
void History::setAside(const QString &why, const QString &reason)
{
    disconnect();
    const QFileInfo info(m_file);
    const QString aside = info.dir().filePath(QStringLiteral("%1.%2-%3.%4")
                                                  .arg(info.completeBaseName(), why,
                                                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                                       info.suffix()));
    qCWarning(lcHistory) << "history set aside:" << m_file << reason;
    // If the file cannot be renamed nothing new is made, and m_available stays false for this run.
    if (!QFile::rename(m_file, aside)) {
        m_notice = QStringLiteral("Der Verlauf %1 %2 und kann nicht beiseitegelegt werden; in diesem Lauf gibt es keinen "
                                  "Verlauf, und was gespeichert wird, kann nicht rückgängig gemacht werden.")
                       .arg(m_file, reason);
        return;
    }
    // A journal left beside it belongs to the old file, not to the new one.
    for (const QString &companion : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(m_file + companion))
            QFile::rename(m_file + companion, aside + companion);
    // The fresh file is created writable with mode rwc, whatever the old one's permissions were.
    m_writable = true;
    if (!connect(true)) {
        disconnect();
        m_notice = QStringLiteral("Der Verlauf %1 %2 und wurde als %3 beiseitegelegt; ein neuer Verlauf kann nicht "
                                  "angelegt werden.").arg(m_file, reason, aside);
        return;
    }
    try {
        createSchema(SchemaStatements);
    } catch (const Failure &failure) {
        qCWarning(lcHistory) << "history not made:" << failure.message();
        disconnect();
        m_notice = QStringLiteral("Der Verlauf %1 %2 und wurde als %3 beiseitegelegt; ein neuer Verlauf kann nicht "
                                  "angelegt werden.").arg(m_file, reason, aside);
        return;
    }
    m_available = true;
    m_notice = QStringLiteral("Der Verlauf %1 %2 und wurde als %3 beiseitegelegt; ein neuer Verlauf ist begonnen.")
                   .arg(m_file, reason, aside);
}

// Every writer calls this first, so without a history, or with a read-only one, nothing is
// attempted.
void History::requireWritable() const
{
    if (!m_available)
        throw Failure(QStringLiteral("Es gibt keinen Verlauf (%1)").arg(m_file));
    if (!m_writable)
        throw Failure(QStringLiteral("Der Verlauf %1 ist schreibgeschützt").arg(m_file));
}

// Returns the id SQLite gave the new row. entryOf turns the save into the entry whose fields fill
// the row.
qint64 History::record(const SavedRoute &saved)
{
    requireWritable();
    const HistoryEntry entry = entryOf(saved);
    const bool appended = entry.kind == SavedRoute::Kind::CommentsAppended;
    // A column that belongs to the other kind gets a null of the value's own type, so it is stored
    // as NULL; e.g. a new route leaves appended, length_before and hash_before NULL.
    const auto onlyFor = [](bool kind, const QVariant &value) { return kind ? value : QVariant(value.metaType()); };
    // Bound in the order of InsertStatement (Columns without id); undone_at always starts NULL,
    // and null_before is only stored for an appended entry whose nullBefore is set.
    const QVariantList values = {
        entry.savedAt.toMSecsSinceEpoch(),
        notNull(entry.logbook),
        appended ? AppendedKind : NewRouteKind,
        notNull(entry.reg),
        notNull(entry.summitName),
        notNull(entry.routeName),
        notNull(entry.pageAddress),
        onlyFor(appended, entry.appended),
        onlyFor(appended, entry.lengthBefore),
        onlyFor(appended, entry.hashBefore),
        onlyFor(!appended, entry.newRoute.name),
        onlyFor(!appended, entry.newRoute.summitKey),
        onlyFor(!appended, entry.newRoute.grade),
        appended ? QVariant(QMetaType::fromType<QString>()) : nullable(entry.newRoute.gradeWithoutSupport),
        appended ? QVariant(QMetaType::fromType<QString>()) : nullable(entry.newRoute.redPointGrade),
        onlyFor(!appended, entry.newRoute.jumpGrade),
        onlyFor(!appended, entry.newRoute.comments),
        QVariant(QMetaType::fromType<qint64>()),
        appended && entry.nullBefore ? QVariant(int(*entry.nullBefore)) : QVariant(QMetaType::fromType<int>()),
    };
    // A single INSERT is its own transaction: the entry is written whole or not at all.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(InsertStatement))
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
    return query.lastInsertId().toLongLong();
}

// Whole entries, newest first, optionally of one logbook; a row entryFrom rejects is skipped with
// a warning instead of failing the whole list.
QList<HistoryEntry> History::entries(const std::optional<QString> &logbook) const
{
    if (!m_available)
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const bool ok = query.prepare((logbook ? SelectOfLogbook : SelectAll).arg(selectedColumns(m_version)));
    if (ok && logbook)
        query.addBindValue(*logbook);
    if (!ok || !query.exec())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    QList<HistoryEntry> found;
    while (query.next()) {
        if (std::optional<HistoryEntry> entry = entryFrom(query))
            found.append(std::move(*entry));
        else
            qCWarning(lcHistory) << "history entry skipped, not one the program wrote:" << query.value(0).toLongLong();
    }
    // An error met while stepping through the rows, such as a damaged page found halfway, ends the
    // loop like the last row, so it is checked here and thrown.
    if (query.lastError().isValid())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    return found;
}

// The lighter list for display: it reads only the listed columns and checks only the kind, so it
// may list an appended entry that entry() later answers with none.
QList<HistoryEntry> History::listed(const std::optional<QString> &logbook) const
{
    if (!m_available)
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const bool ok = query.prepare(logbook ? ListOfLogbook : ListAll);
    if (ok && logbook)
        query.addBindValue(*logbook);
    if (!ok || !query.exec())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    QList<HistoryEntry> found;
    while (query.next()) {
        const int kind = query.value(3).toInt();
        if (kind != AppendedKind && kind != NewRouteKind)
            continue;
        HistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.savedAt = utcTime(query.value(1).toLongLong());
        entry.logbook = text(query.value(2));
        entry.kind = kind == AppendedKind ? SavedRoute::Kind::CommentsAppended : SavedRoute::Kind::NewRoute;
        entry.reg = text(query.value(4));
        entry.summitName = text(query.value(5));
        entry.routeName = text(query.value(6));
        if (!query.value(7).isNull())
            entry.undoneAt = utcTime(query.value(7).toLongLong());
        found.append(std::move(entry));
    }
    if (query.lastError().isValid())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    return found;
}

// None when there is no history, no row with this id, or a row entryFrom rejects.
std::optional<HistoryEntry> History::entry(qint64 id) const
{
    if (!m_available)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(SelectOne.arg(selectedColumns(m_version))))
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    query.addBindValue(id);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    if (!query.next())
        return std::nullopt;
    return entryFrom(query);
}

// Each distinct logbook name that has at least one save, sorted; a logbook known only from
// seen_pages does not appear.
QStringList History::logbooks() const
{
    if (!m_available)
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(LogbooksStatement))
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    QStringList names;
    while (query.next())
        names.append(text(query.value(0)));
    return names;
}

void History::markUndone(qint64 id, const QDateTime &when)
{
    requireWritable();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(MarkUndoneStatement))
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
    query.addBindValue(when.toMSecsSinceEpoch());
    query.addBindValue(id);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
}

// Empty below version 2, where seen_pages does not exist; the logbook is taken from the argument,
// not read from the row.
QList<SeenPage> History::seenPages(const QString &logbook) const
{
    if (!m_available || m_version < 2)
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(SeenOfLogbook))
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    query.addBindValue(logbook);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    QList<SeenPage> found;
    while (query.next()) {
        SeenPage page;
        page.logbook = logbook;
        page.address = text(query.value(0));
        page.reg = text(query.value(1));
        page.visitedAt = utcTime(query.value(2).toLongLong());
        page.newestStamp = text(query.value(3));
        const int state = query.value(4).toInt();
        if (state < int(SeenPage::State::Ok) || state > int(SeenPage::State::Moved)) {
            qCWarning(lcHistory) << "remembered page skipped, not one the program wrote:" << page.address;
            continue;
        }
        page.state = SeenPage::State(state);
        page.run = query.value(5).toLongLong();
        found.append(std::move(page));
    }
    if (query.lastError().isValid())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    return found;
}

// Inserts the page or updates its row, keeping a stored newest stamp and run where the page brings
// none.
void History::rememberPage(const SeenPage &page)
{
    requireWritable();
    // A history of the first version that could not be brought up to date has no place for it.
    if (m_version < 2)
        throw Failure(QStringLiteral("Der Verlauf %1 stammt von einer älteren Version des Programms").arg(m_file));
    // A single statement is its own transaction: the page is remembered whole or not at all.
    writePage(page, RememberStatement);
}

// Updates state, visit time and, when run > 0, run of a page already remembered; for an unknown
// page nothing changes.
void History::markPage(const SeenPage &page)
{
    requireWritable();
    if (m_version < 2)
        throw Failure(QStringLiteral("Der Verlauf %1 stammt von einer älteren Version des Programms").arg(m_file));
    writePage(page, MarkPageStatement);
}

// All pages of one visit in one transaction: a failure on any page rolls back the others, so a
// visit is remembered whole or not at all. Ok pages are inserted or updated, every other state
// only updates a remembered page.
void History::rememberVisit(const QList<SeenPage> &pages)
{
    requireWritable();
    if (m_version < 2)
        throw Failure(QStringLiteral("Der Verlauf %1 stammt von einer älteren Version des Programms").arg(m_file));
    QSqlDatabase connection = QSqlDatabase::database(m_connection, false);
    if (!connection.transaction())
        throw Failure(historyFailure(m_file, Use::Writing, connection.lastError()));
    try {
        for (const SeenPage &page : pages)
            writePage(page, page.state == SeenPage::State::Ok ? RememberStatement : MarkPageStatement);
    } catch (const Failure &) {
        connection.rollback();
        throw;
    }
    if (!connection.commit()) {
        const QSqlError error = connection.lastError();
        connection.rollback();
        throw Failure(historyFailure(m_file, Use::Writing, error));
    }
}

void History::writePage(const SeenPage &page, const QString &statement)
{
    // Which statement is used decides the bound values, so callers must pass one of the two
    // statements of this file.
    const bool matched = statement == RememberStatement;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(statement))
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
    // Both statements use SeenPages::addressKey of the address, so the key written here is the one
    // an update finds; page.run appears twice to fill both placeholders of the CASE.
    const QVariantList values =
        matched ? QVariantList{notNull(page.logbook), SeenPages::addressKey(page.address), notNull(page.reg),
                               page.visitedAt.toMSecsSinceEpoch(), notNull(page.newestStamp), int(page.state), page.run}
                : QVariantList{int(page.state), page.visitedAt.toMSecsSinceEpoch(), page.run, page.run,
                               notNull(page.logbook), SeenPages::addressKey(page.address)};
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
}

// False without a history or below version 3; true when a row exists for this logbook and note.
bool History::hasTold(const QString &logbook, Note note) const
{
    if (!m_available || m_version < 3)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(ToldStatement))
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    query.addBindValue(logbook);
    query.addBindValue(int(note));
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Reading, query.lastError()));
    return query.next();
}

// Telling the same note twice keeps the first row and its time, through ON CONFLICT DO NOTHING.
void History::markTold(const QString &logbook, Note note, const QDateTime &when)
{
    requireWritable();
    if (m_version < 3)
        throw Failure(QStringLiteral("Der Verlauf %1 stammt von einer älteren Version des Programms").arg(m_file));
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(MarkToldStatement))
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
    for (const QVariant &value : QVariantList{notNull(logbook), int(note), when.toMSecsSinceEpoch()})
        query.addBindValue(value);
    if (!query.exec())
        throw Failure(historyFailure(m_file, Use::Writing, query.lastError()));
}
