#pragma once

#include "logbook/Failure.h"

#include <QString>

// The usual reasons why a logbook server refused or missed a login.
enum class LoginProblem { WrongPassword, NoPassword, UnknownUser, UnknownDatabase, TlsRequired, HostNotAllowed, NotReachable };

// A logbook server that could not be logged in to. The message says in German what went wrong
// and what to check, then the server's (or libpq's) own text as the detail, as it came; the
// problem lets a dialog point at the setting to correct.
class LoginFailed : public EngineError
{
public:
    LoginFailed(LoginProblem problem, const QString &summary, const QString &serverText)
        : EngineError(serverText.isEmpty() ? summary : summary + QStringLiteral("\nAntwort des Servers: ") + serverText)
        , m_problem(problem)
        , m_summary(summary)
        , m_serverText(serverText)
    {
    }

    LoginProblem problem() const { return m_problem; }
    // The German sentence without the server's text.
    const QString &summary() const { return m_summary; }
    const QString &serverText() const { return m_serverText; }

private:
    LoginProblem m_problem;
    QString m_summary;
    QString m_serverText;
};
