/*
 * Names the website and gives its route start page, which an environment variable may replace.
 */
#include "ui/SiteAddress.h"

#include "logbook/Failure.h"

namespace SiteAddress {

QString websiteName()
{
    return QStringLiteral("zackenwelt.de");
}

QString startPageAddress()
{
    const QString configured = qEnvironmentVariable("ZACKENWELT_START_URL");
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("https://www.zackenwelt.de/wege/");
}

QUrl startPageUrl()
{
    const QString address = startPageAddress();
    // An address without a scheme, such as zackenwelt.de/wege, is relative and fails.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw Failure(QStringLiteral("Die Startseite \"%1\" ist keine gültige Adresse").arg(address));
    return url;
}

} // namespace SiteAddress
