#pragma once

#include "logbook/Failure.h"

#include <QString>

// A logbook server that could not be logged in to. The message says in German what went wrong
// and what to check, and ends with the server's (or libpq's) own text as the detail, as it came.
class LoginFailed : public EngineError
{
public:
    LoginFailed(const QString &summary, const QString &serverText);

    // The German sentence without the server's text.
    const QString &summary() const { return m_summary; }
    const QString &serverText() const { return m_serverText; }

private:
    QString m_summary;
    QString m_serverText;
};

// The usual causes, told apart by libpq's connection failure texts (they carry no SQLSTATE;
// English, or German under a German locale).
enum class LoginProblem { WrongPassword, NoPassword, UnknownUser, UnknownDatabase, TlsRequired, HostNotAllowed, NotReachable };

LoginProblem loginProblem(const QString &serverText);

// The failure for a login to `location` ("Datenbank logbuch auf db:5432 (Benutzer anna)") as
// `user` that libpq answered with `serverText`.
LoginFailed loginFailure(const QString &location, const QString &user, const QString &serverText);
