// The German words for a failed login to a logbook server, from libpq's texts in English and in
// German, with the server's own text kept as the detail.
#include "postgres/LoginFailure.h"

#include <QTest>

// Lets QTest::addColumn and QFETCH carry LoginProblem values, so each data row can hold the
// expected cause next to the server text.
Q_DECLARE_METATYPE(LoginProblem)

class TestLoginFailure : public QObject
{
    Q_OBJECT

private slots:
    void causeAndWords_data();
    void causeAndWords();
};

// Each row pairs a raw libpq text with the cause it must be sorted into and a piece of German text
// that the summary must contain. The sentence column is only a substring, so a row like "ist nicht
// erreichbar" checks one phrase, not the whole summary.
void TestLoginFailure::causeAndWords_data()
{
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<LoginProblem>("problem");
    QTest::addColumn<QString>("sentence");

    // The texts go through fromUtf8 so that umlauts and the »« quotes of the German libpq texts
    // reach QString intact.
    const auto row = [](const char *name, const char *text, LoginProblem problem, const char *sentence) {
        QTest::newRow(name) << QString::fromUtf8(text) << problem << QString::fromUtf8(sentence);
    };
    row("wrong password", "connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL: password authentication failed for user \"anna\"",
        LoginProblem::WrongPassword, "Das Passwort passt nicht zum Benutzer anna. Bitte Benutzer und Passwort prüfen.");
    // Same cause as the English row above, now from German libpq wording; the user name is taken
    // from between the »« quotes.
    row("wrong password, German libpq", "Verbindung zum Server auf »db« fehlgeschlagen: FATAL: Passwort-Authentifizierung für Benutzer »anna« fehlgeschlagen",
        LoginProblem::WrongPassword, "Das Passwort passt nicht zum Benutzer anna.");
    row("no password known", "connection to server at \"db\", port 5432 failed: fe_sendauth: no password supplied",
        LoginProblem::NoPassword, "Der Server verlangt ein Passwort, es ist aber keines bekannt.");
    row("unknown user", "connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: FATAL: role \"anna\" does not exist",
        LoginProblem::UnknownUser, "Den Benutzer anna gibt es auf dem Server nicht.");
    row("unknown user, German libpq", "FATAL: Rolle »anna« existiert nicht",
        LoginProblem::UnknownUser, "Den Benutzer anna gibt es auf dem Server nicht.");
    row("unknown database", "connection to server at \"db\", port 5432 failed: FATAL: database \"logbuch\" does not exist",
        LoginProblem::UnknownDatabase, "existiert nicht: Der Server antwortet, kennt die Datenbank aber nicht.");
    row("unknown database, German libpq", "FATAL: Datenbank »logbuch« existiert nicht",
        LoginProblem::UnknownDatabase, "kennt die Datenbank aber nicht");
    // This row and the host-not-allowed row below differ only in their ending. "no encryption"
    // means TLS is required, while "SSL encryption" means the host, user or database itself is
    // refused.
    row("TLS required by the server", "FATAL: no pg_hba.conf entry for host \"10.0.0.7\", user \"anna\", database \"logbuch\", no encryption",
        LoginProblem::TlsRequired, "verschlüsselte Verbindung (TLS)");
    row("TLS required by the alias", "connection to server at \"db\", port 5432 failed: server does not support SSL, but SSL was required",
        LoginProblem::TlsRequired, "verschlüsselte Verbindung (TLS)");
    row("host not allowed", "FATAL: no pg_hba.conf entry for host \"10.0.0.7\", user \"anna\", database \"logbuch\", SSL encryption",
        LoginProblem::HostNotAllowed, "Der Server lässt diesen Rechner, diesen Benutzer oder diese Datenbank nicht zu.");
    // Port 1 with a refused connection, an unknown host name and a bare timeout all fall under
    // NotReachable.
    row("connection refused", "connection to server at \"db\" (10.0.0.5), port 1 failed: Connection refused Is the server running on that host and accepting TCP/IP connections?",
        LoginProblem::NotReachable, "ist nicht erreichbar");
    row("unknown host name", "could not translate host name \"dbx\" to address: Name or service not known",
        LoginProblem::NotReachable, "Bitte Server und Port prüfen.");
    row("timeout", "timeout expired", LoginProblem::NotReachable, "ist nicht erreichbar");
}

// Checks each row twice: once through the cause alone, and once through the full LoginFailed built
// from a location, user and server text.
void TestLoginFailure::causeAndWords()
{
    QFETCH(QString, serverText);
    QFETCH(LoginProblem, problem);
    QFETCH(QString, sentence);

    QCOMPARE(loginProblem(serverText), problem);
    // The location text is passed through unchanged and must appear in the summary.
    const QString location = QStringLiteral("Datenbank logbuch auf db:5432 (Benutzer anna)");
    const LoginFailed failure = loginFailure(location, QStringLiteral("anna"), serverText);
    // On failure, QVERIFY2 prints the summary that was actually built.
    QVERIFY2(failure.summary().contains(sentence), qPrintable(failure.summary()));
    QVERIFY2(failure.summary().contains(location), qPrintable(failure.summary()));
    // The German sentence comes first, the server's words only as the detail after it.
    QVERIFY(!failure.summary().contains(serverText));
    // message() is exactly the summary, a newline, "Antwort des Servers: " and the untouched
    // server text, so the detail always comes last.
    QCOMPARE(failure.message(), failure.summary() + QStringLiteral("\nAntwort des Servers: ") + serverText);
    // The failure keeps the same cause that loginProblem gives for the text on its own.
    QCOMPARE(failure.problem(), problem);
}

QTEST_GUILESS_MAIN(TestLoginFailure)
#include "tst_login_failure.moc"
