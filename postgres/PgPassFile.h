#pragma once

#include <QString>

// libpq's password file: one line per server, host:port:database:user:password, where '*' matches
// anything and ':' and '\' inside a field are written as "\:" and "\\". libpq takes the first line
// that matches, and ignores the file when others than its owner may read it.
namespace PgPassFile {

// $PGPASSFILE when set, else ~/.pgpass.
QString path();

// One field written as libpq reads it back.
QString escaped(const QString &field);

// The file's text with the password of `user` on the server host:port set: every line for exactly
// that host, port and user (whatever its database) is dropped, and one line for every database of
// the server is put first, ahead of any line with wildcards that would match before it. Comments and
// all other lines stay as they are. Throws EngineError for a field that holds a line break, which
// the file cannot hold.
QString withPassword(const QString &text, const QString &host, const QString &port, const QString &user,
                     const QString &password);

// Writes the password into the file at path() as withPassword() says: the file is replaced whole
// (never left half written) and readable by its owner only (0600). Throws EngineError naming the
// file, never the password.
void storePassword(const QString &host, const QString &port, const QString &user, const QString &password);

} // namespace PgPassFile
