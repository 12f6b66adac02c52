#pragma once

#include "logbook/LoginFailed.h"

#include <QString>

// The reason of a failed login, told apart by libpq's connection failure texts (they carry no
// SQLSTATE; English, or German under a German locale).
LoginProblem loginProblem(const QString &serverText);

// The failure for a login to `location` ("Datenbank logbuch auf db:5432 (Benutzer anna)") as
// `user` that libpq answered with `serverText`.
LoginFailed loginFailure(const QString &location, const QString &user, const QString &serverText);
