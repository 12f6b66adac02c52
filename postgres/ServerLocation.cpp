#include "postgres/ServerLocation.h"

#include "logbook/Failure.h"

#include <QUrl>
#include <QUrlQuery>

namespace ServerLocation {

bool isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

EngineConfig::Alias parse(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    // A string can be a valid URL and still be refused here, because its scheme is not one of the
    // two accepted ones.
    if (!url.isValid() || !isServerLocation(location))
        throw EngineError(QStringLiteral("Ungültige Server-Angabe: %1 (Form: postgresql://benutzer@host:port/datenbank)")
                              .arg(url.toDisplayString(QUrl::RemovePassword)));
    // Both messages print the URL with RemovePassword, so a password given by mistake is not
    // echoed back.
    if (!url.password().isEmpty())
        throw EngineError(QStringLiteral("Kein Passwort auf der Kommandozeile: es gehört in ~/.pgpass oder die Datei in "
                                         "PGPASSFILE (%1)")
                              .arg(url.toDisplayString(QUrl::RemovePassword)));
    EngineConfig::Alias alias;
    alias.driver = QStringLiteral("postgresql");
    alias.host = url.host();
    alias.port = url.port() > 0 ? QString::number(url.port()) : QString();
    alias.user = url.userName();
    // path() keeps its leading slash: "/db" becomes "db", while "/a/b" keeps a slash and is
    // refused below.
    alias.dbname = url.path().mid(1);
    if (alias.dbname.isEmpty() || alias.dbname.contains(u'/'))
        throw EngineError(QStringLiteral("Server-Angabe %1 nennt keine Datenbank (Form: postgresql://benutzer@host:port/datenbank)")
                              .arg(location));
    const QUrlQuery query(url);
    // A repeated sslmode is accepted, and the last value wins.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key != QLatin1String("sslmode"))
            throw EngineError(QStringLiteral("Server-Angabe %1: unbekannte Einstellung %2 (bekannt: sslmode)").arg(location, key));
        alias.sslmode = value;
    }
    return alias;
}

} // namespace ServerLocation
