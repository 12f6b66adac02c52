/*
 * Reads and rewrites libpq's password file so that one server and user get a new password.
 * storePassword() reads the file at path(), has withPassword() rebuild its text, and saves the
 * result through QSaveFile with owner-only permissions. withPassword() uses fields() and
 * isForServerAndUser() to find the old lines for that host, port and user, and uses escaped() to
 * write the new line.
 */
#include "postgres/PgPassFile.h"

#include "logbook/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace PgPassFile {

namespace {

// The fields of a line, unescaped; a line with fewer than five fields matches no server.
QStringList fields(const QString &line)
{
    // A backslash takes the next char literally. Only the first four colons split fields, so the
    // password keeps any raw colons: "h:p:*:u:pa:ss" gives five fields, the last one "pa:ss". A
    // backslash at the very end of a line stays as a plain char.
    QStringList result;
    QString field;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            field += line.at(++i);
        } else if (c == u':' && result.size() < 4) {
            result.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    result.append(field);
    return result;
}

bool isForServerAndUser(const QString &line, const QString &host, const QString &port, const QString &user)
{
    if (line.startsWith(u'#'))
        return false;
    const QStringList parts = fields(line);
    // Fields are compared after unescaping and with exact case. The database field is ignored, and
    // a line whose host is '*' does not match a named host, so wildcard lines are kept.
    return parts.size() == 5 && parts[0] == host && parts[1] == port && parts[3] == user;
}

} // namespace

QString path()
{
    // A PGPASSFILE that is set but empty counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("PGPASSFILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.pgpass");
}

QString escaped(const QString &field)
{
    // Example: a:b\c becomes a\:b\\c, which fields() reads back as a:b\c.
    QString result;
    for (const QChar c : field) {
        if (c == u':' || c == u'\\')
            result += u'\\';
        result += c;
    }
    return result;
}

QString withPassword(const QString &text, const QString &host, const QString &port, const QString &user,
                     const QString &password)
{
    for (const QString *field : {&host, &port, &user, &password}) {
        // The check runs before any output is built, so a bad field leaves nothing half changed.
        if (field->contains(u'\n') || field->contains(u'\r'))
            throw EngineError(QStringLiteral("Ein Zeilenumbruch in Server, Port, Benutzer oder Passwort kann nicht in "
                                             "%1 stehen; bitte ohne Zeilenumbruch eingeben.")
                                  .arg(PgPassFile::path()));
    }
    QStringList lines = text.split(u'\n');
    // A text that ends in "\n" splits into a final empty element, which is dropped here; an empty
    // text therefore gives just the new line and "\n".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        QString content = line;
        // The \r of a CRLF line is stripped only for the comparison; a kept line is written back
        // unchanged, \r included.
        if (content.endsWith(u'\r'))
            content.chop(1);
        if (!isForServerAndUser(content, host, port, user))
            kept.append(line);
    }
    // A password belongs to the role on the whole server, so the line matches every database.
    QString line = QStringList{escaped(host), escaped(port), QStringLiteral("*"), escaped(user), escaped(password)}.join(u':');
    // libpq skips a line that begins with '#' as a comment.
    if (line.startsWith(u'#'))
        line.prepend(u'\\');
    kept.prepend(line);
    return kept.join(u'\n') + u'\n';
}

void storePassword(const QString &host, const QString &port, const QString &user, const QString &password)
{
    const QString file = path();
    QString text;
    QFile existing(file);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Die Passwortdatei %1 kann nicht gelesen werden: %2").arg(file, existing.errorString()));
        // A missing file is not an error: the text stays empty and a new file is written.
        text = QString::fromUtf8(existing.readAll());
        existing.close();
    }
    const QByteArray content = withPassword(text, host, port, user, password).toUtf8();

    // mkpath is needed for a PGPASSFILE whose folder does not exist yet.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw EngineError(QStringLiteral("Der Ordner der Passwortdatei %1 kann nicht angelegt werden.").arg(file));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file in place.
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly))
        throw EngineError(QStringLiteral("Die Passwortdatei %1 kann nicht geschrieben werden: %2").arg(file, saved.errorString()));
    // Before the first byte: libpq refuses a file that others may read, and so should the disk.
    if (!saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || saved.write(content) != content.size() || !saved.commit())
        throw EngineError(QStringLiteral("Die Passwortdatei %1 kann nicht geschrieben werden: %2").arg(file, saved.errorString()));
}

} // namespace PgPassFile
