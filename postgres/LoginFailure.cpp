/*
 * Sorts libpq's login failure text into a LoginProblem and builds the German message shown for it.
 * loginProblem() runs the text through a fixed sequence of case-insensitive word checks, and the
 * first check that matches decides the problem. loginFailure() calls it, writes a summary for the
 * problem and keeps the server's text in the LoginFailed it returns.
 */
#include "postgres/LoginFailure.h"

#include <initializer_list>

namespace {

// True when any of the words occurs anywhere in the text, ignoring case, so "SSL OFF" counts for
// "SSL off"; an empty list gives false.
bool mentionsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QString::fromUtf16(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

LoginProblem loginProblem(const QString &text)
{
    // Checked in this order: a refused unencrypted connection also names pg_hba.conf, and a
    // server that asks for a password a user does not have says "password authentication".
    if (mentionsAny(text, {u"no encryption", u"keine Verschlüsselung", u"SSL off", u"SSL aus",
                           u"server does not support SSL", u"Server unterstützt kein SSL"}))
        return LoginProblem::TlsRequired;
    if (mentionsAny(text, {u"no password supplied", u"kein Passwort angegeben"}))
        return LoginProblem::NoPassword;
    if (mentionsAny(text, {u"password authentication failed", u"Passwort-Authentifizierung"}))
        return LoginProblem::WrongPassword;
    // A message must hold both a role word and "does not exist". A text such as role "x" does not
    // exist therefore gives UnknownUser. Because this check comes before the database check, a
    // text that names a role and a database gives UnknownUser as well.
    if (mentionsAny(text, {u"role", u"Rolle"}) && mentionsAny(text, {u"does not exist", u"existiert nicht"}))
        return LoginProblem::UnknownUser;
    if (mentionsAny(text, {u"database", u"Datenbank"}) && mentionsAny(text, {u"does not exist", u"existiert nicht"}))
        return LoginProblem::UnknownDatabase;
    // These words are broad, so this check runs only after all the more precise ones have failed.
    if (mentionsAny(text, {u"pg_hba.conf", u"authentication", u"Authentifizierung", u"permission denied",
                           u"keine Berechtigung"}))
        return LoginProblem::HostNotAllowed;
    // Any text that matches no check, an empty one included, counts as a server that could not be
    // reached.
    return LoginProblem::NotReachable;
}

LoginFailed loginFailure(const QString &location, const QString &user, const QString &serverText)
{
    // The shared start of most summaries. The unknown database and unreachable cases have their
    // own wording because the login itself was never refused there.
    const QString refused = QStringLiteral("Anmeldung an der Logbuch-%1 abgelehnt: ").arg(location);
    const LoginProblem problem = loginProblem(serverText);
    QString summary;
    switch (problem) {
    case LoginProblem::WrongPassword:
        summary = refused + QStringLiteral("Das Passwort passt nicht zum Benutzer %1. Bitte Benutzer und Passwort prüfen.").arg(user);
        break;
    case LoginProblem::NoPassword:
        summary = refused + QStringLiteral("Der Server verlangt ein Passwort, es ist aber keines bekannt. Bitte das Passwort angeben.");
        break;
    case LoginProblem::UnknownUser:
        summary = refused + QStringLiteral("Den Benutzer %1 gibt es auf dem Server nicht. Bitte den Benutzer prüfen.").arg(user);
        break;
    case LoginProblem::UnknownDatabase:
        summary = QStringLiteral("Die Logbuch-%1 existiert nicht: Der Server antwortet, kennt die Datenbank aber nicht. "
                                 "Bitte den Namen der Datenbank prüfen.")
                      .arg(location);
        break;
    case LoginProblem::TlsRequired:
        summary = refused + QStringLiteral("Der Server und das Programm einigen sich nicht auf eine verschlüsselte "
                                           "Verbindung (TLS). Bitte die Verwaltung des Servers fragen.");
        break;
    case LoginProblem::HostNotAllowed:
        summary = refused + QStringLiteral("Der Server lässt diesen Rechner, diesen Benutzer oder diese Datenbank nicht "
                                           "zu. Bitte die Verwaltung des Servers fragen.");
        break;
    case LoginProblem::NotReachable:
        summary = QStringLiteral("Der Logbuch-Server für die %1 ist nicht erreichbar: Er läuft nicht, oder Name oder "
                                 "Port des Servers sind falsch. Bitte Server und Port prüfen.")
                      .arg(location);
        break;
    }
    // The summary is for the user, and the unchanged server text goes along with it.
    return LoginFailed(problem, summary, serverText);
}
