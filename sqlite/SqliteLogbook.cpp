#include "sqlite/SqliteLogbook.h"

#include "logbook/CaseSensitivePrefix.h"
#include "logbook/NewRouteRow.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <bitset>

namespace {

// "REG_RG begins with SS" as a range, so that the test keeps case (SQLite's LIKE ignores ASCII
// case). Most summits pass it, so the unary + keeps SQLite from the REG_RG index: one pass over
// the small table is cheaper than a lookup per summit. The LIKE only narrows the summits to those
// that may equal the name (a null name reads as empty); the comparison without regard to case is
// made here, on every case pair.
const QString SummitListStatement = QStringLiteral(
    "SELECT Gipfel, REG_RGGNr FROM gipfel WHERE +REG_RG >= 'SS' AND +REG_RG < 'ST'"
    " AND (Gipfel LIKE ? OR Gipfel IS NULL) ORDER BY rowid");
const QString SummitRoutesStatement = QStringLiteral("SELECT REG, Weg FROM wege WHERE REG_RGGNr = ? ORDER BY REG");
const QString RouteByNameStatement =
    QStringLiteral("SELECT REG FROM wege WHERE REG_RGGNr = ? AND Weg = ? ORDER BY REG");
const QString RouteKeysStatement = QStringLiteral("SELECT REG FROM wege ORDER BY REG");
const QString CommentsStatement = QStringLiteral("SELECT Tipp FROM wege WHERE REG = ?");
const QString AppendStatement = QStringLiteral("UPDATE wege SET Tipp = coalesce(Tipp, '') || ? WHERE REG = ?");
const QString GreatestKeyStatement = QStringLiteral("SELECT MAX(REG) FROM wege WHERE REG >= ? AND REG < ?");
const QString KeyTakenStatement = QStringLiteral("SELECT 1 FROM wege WHERE REG = ?");
const QString InsertStatement = QStringLiteral("INSERT INTO wege (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                     .arg(NewRouteRow::fieldNames().join(QStringLiteral(", ")));
const QString ReplaceStatement = QStringLiteral("UPDATE wege SET Tipp = ? WHERE REG = ?");
const QString RouteRowStatement = QStringLiteral("SELECT %1 FROM wege WHERE REG = ?")
                                      .arg(NewRouteRow::fieldNames().join(QStringLiteral(", ")));
const QString DeleteStatement = QStringLiteral("DELETE FROM wege WHERE REG = ?");
const QString GradesStatement = QStringLiteral("SELECT GRD FROM grade ORDER BY rowid");

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    const QString engineText = text.isEmpty() ? error.text().trimmed() : text;
    // The faults a user can act on are said in words; the engine's own text follows.
    bool isCode = false;
    const int code = error.nativeErrorCode().toInt(&isCode) & 0xFF;
    QString plain;
    if (isCode && (code == 5 || code == 6)) // SQLITE_BUSY, SQLITE_LOCKED
        plain = QStringLiteral("Das Logbuch ist gesperrt: ein anderes Programm arbeitet gerade damit. Bitte später noch einmal versuchen");
    else if (isCode && code == 8) // SQLITE_READONLY
        plain = QStringLiteral("Das Logbuch ist schreibgeschützt");
    else if (isCode && code == 13) // SQLITE_FULL
        plain = QStringLiteral("Der Datenträger des Logbuchs ist voll");
    else if (isCode && code == 10) // SQLITE_IOERR: a file that may not grow, a failing disk
        plain = QStringLiteral("Der Datenträger des Logbuchs meldet einen Fehler; ist er voll");
    else if (isCode && code == 19 && engineText.contains(QLatin1String("UNIQUE"))) // SQLITE_CONSTRAINT
        plain = QStringLiteral("Der Schlüssel ist schon vergeben");
    return plain.isEmpty() ? engineText : QStringLiteral("%1 (%2)").arg(plain, engineText);
}

// The ASCII letters that some other character folds to (the Kelvin sign to "k", the long s to
// "s"): LIKE would not see those pairs.
const std::bitset<128> &asciiFoldTargets()
{
    static const std::bitset<128> targets = [] {
        std::bitset<128> folded;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            const char32_t target = QChar::toCaseFolded(c);
            if (target < 0x80)
                folded.set(target);
        }
        return folded;
    }();
    return targets;
}

// A LIKE pattern that every name equal to this one without regard to case matches: ASCII
// characters stand for themselves (LIKE ignores their case); every other character, and LIKE's own
// "%" and "_", is "_", any one character. SQLite refuses patterns over 50,000 bytes, so a very
// long name is narrowed by its beginning only.
QString likePattern(const QString &name)
{
    constexpr qsizetype LongestPattern = 1000;
    const QList<uint> characters = name.toUcs4();
    QString pattern;
    pattern.reserve(std::min(characters.size(), LongestPattern) + 1);
    for (const char32_t c : characters.mid(0, LongestPattern)) {
        const bool literal =
            c < 0x80 && c != u'%' && c != u'_' && !asciiFoldTargets().test(QChar::toCaseFolded(c));
        pattern += literal ? QChar(char16_t(c)) : QChar(u'_');
    }
    if (characters.size() > LongestPattern)
        pattern += u'%';
    return pattern;
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// The comments of a route as the logbook passes them on: NULL as a null text, the empty text as
// an empty one that is not null.
QString commentsOf(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// A prepared statement on the logbook's connection whose failure names what was being done.
class SqliteLogbook::Statement
{
public:
    Statement(const SqliteLogbook &logbook, const QString &statement, const QVariantList &values,
              const QString &context)
        : m_query(QSqlDatabase::database(logbook.m_connection, false))
    {
        const QString what = QStringLiteral("%1 (Logbuch %2)").arg(context, logbook.m_file);
        if (!m_query.prepare(statement))
            throw EngineError(QStringLiteral("%1: %2").arg(what, engineMessage(m_query.lastError())));
        for (const QVariant &value : values)
            m_query.addBindValue(value);
        if (!m_query.exec())
            throw EngineError(QStringLiteral("%1: %2").arg(what, engineMessage(m_query.lastError())));
    }

    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }

private:
    QSqlQuery m_query;
};

SqliteLogbook::SqliteLogbook(const QString &file)
    : m_file(QDir::cleanPath(QFileInfo(file).absoluteFilePath()))
    , m_connection(QStringLiteral("logbook:") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // SQLite would create a missing file on open.
    if (!QFileInfo(m_file).isFile())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert nicht").arg(m_file));
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // mode=rw: never create the file, even if it vanished since the check above.
    connection.setDatabaseName(QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
    if (!connection.open()) {
        const QString message = engineMessage(connection.lastError());
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht geöffnet werden: %2").arg(m_file, message));
    }
}

SqliteLogbook::~SqliteLogbook()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QString> SqliteLogbook::findSummit(const QString &name)
{
    Statement summits(*this, SummitListStatement, {likePattern(name)}, QStringLiteral("Gipfel suchen"));
    while (summits.next()) {
        if (textOf(summits.value(0)).compare(name, Qt::CaseInsensitive) == 0)
            return textOf(summits.value(1));
    }
    return std::nullopt;
}

QList<RouteRow> SqliteLogbook::routesOfSummit(const QString &summitKey)
{
    Statement routes(*this, SummitRoutesStatement, {summitKey}, QStringLiteral("Wege des Gipfels lesen"));
    QList<RouteRow> rows;
    while (routes.next())
        rows.append(RouteRow{textOf(routes.value(0)), textOf(routes.value(1))});
    return rows;
}

QStringList SqliteLogbook::routeKeysNamed(const QString &summitKey, const QString &name)
{
    Statement routes(*this, RouteByNameStatement, {summitKey, name}, QStringLiteral("Weg suchen"));
    QStringList keys;
    while (routes.next())
        keys.append(textOf(routes.value(0)));
    return keys;
}

QStringList SqliteLogbook::routeKeys()
{
    Statement routes(*this, RouteKeysStatement, {}, QStringLiteral("Wege aufzählen"));
    QStringList keys;
    while (routes.next())
        keys.append(textOf(routes.value(0)));
    return keys;
}

std::optional<QString> SqliteLogbook::storedComments(const QString &reg)
{
    Statement route(*this, CommentsStatement, {reg}, QStringLiteral("Kommentare lesen"));
    if (!route.next())
        return std::nullopt;
    return commentsOf(route.value(0));
}

void SqliteLogbook::write(const QString &context, const std::function<void()> &change)
{
    Statement(*this, QStringLiteral("BEGIN IMMEDIATE"), {}, context);
    try {
        change();
        Statement(*this, QStringLiteral("COMMIT"), {}, context);
    } catch (...) {
        QSqlQuery(QSqlDatabase::database(m_connection, false)).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

bool SqliteLogbook::appendComments(const QString &reg, const std::function<QString(const QString &stored)> &decide)
{
    const QString context = QStringLiteral("Kommentare speichern");
    bool found = false;
    write(context, [&] {
        Statement route(*this, CommentsStatement, {reg}, context);
        if (!route.next())
            return;
        found = true;
        const QString text = decide(commentsOf(route.value(0)));
        if (!text.isEmpty())
            Statement(*this, AppendStatement, {text, reg}, context);
    });
    return found;
}

std::optional<QString> SqliteLogbook::greatestRouteKey(const QString &summitKey)
{
    Statement greatest(*this, GreatestKeyStatement, CaseSensitivePrefix::bounds(summitKey),
                       QStringLiteral("Wegschlüssel vergeben"));
    if (!greatest.next() || greatest.value(0).isNull())
        return std::nullopt;
    return greatest.value(0).toString();
}

void SqliteLogbook::storeNewRoute(const NewRouteRecord &route)
{
    NewRouteRow::refuseWithoutKeys(route);
    const QString context = QStringLiteral("Neuen Weg %1 speichern").arg(route.reg);
    write(context, [&] {
        if (Statement(*this, KeyTakenStatement, {route.reg}, context).next())
            throw DuplicateRouteKey(QStringLiteral("Der Wegschlüssel %1 ist schon vergeben (Logbuch %2)").arg(route.reg, m_file));
        Statement(*this, InsertStatement, NewRouteRow::values(route), context);
    });
}

QStringList SqliteLogbook::grades()
{
    Statement grades(*this, GradesStatement, {}, QStringLiteral("Gradliste lesen"));
    QStringList values;
    while (grades.next())
        values.append(textOf(grades.value(0)));
    return values;
}

ConditionalChange SqliteLogbook::replaceComments(const QString &reg,
                                                 const std::function<std::optional<QString>(const QString &stored)> &decide)
{
    const QString context = QStringLiteral("Kommentare zurücksetzen");
    ConditionalChange outcome = ConditionalChange::RouteGone;
    write(context, [&] {
        Statement route(*this, CommentsStatement, {reg}, context);
        if (!route.next())
            return;
        const std::optional<QString> text = decide(commentsOf(route.value(0)));
        if (!text) {
            outcome = ConditionalChange::ChangedSince;
            return;
        }
        // A null text writes NULL, the empty text the empty text: the field gets back what it held.
        Statement(*this, ReplaceStatement, {text->isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(*text), reg},
                  context);
        outcome = ConditionalChange::Done;
    });
    return outcome;
}

ConditionalChange SqliteLogbook::deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &stored)> &decide)
{
    const QString context = QStringLiteral("Weg %1 löschen").arg(reg);
    ConditionalChange outcome = ConditionalChange::RouteGone;
    write(context, [&] {
        Statement route(*this, RouteRowStatement, {reg}, context);
        if (!route.next())
            return;
        QVariantList values;
        for (int i = 0; i < NewRouteRow::fieldNames().size(); ++i)
            values.append(route.value(i));
        if (!decide(NewRouteRow::record(values))) {
            outcome = ConditionalChange::ChangedSince;
            return;
        }
        Statement(*this, DeleteStatement, {reg}, context);
        outcome = ConditionalChange::Done;
    });
    return outcome;
}
