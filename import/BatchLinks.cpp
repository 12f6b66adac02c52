#include "import/BatchLinks.h"

#include <QSet>

namespace BatchLinks {

namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// One spelling per page: without the place on the page, without the port the scheme implies
// ("http://h:80/" is "http://h/"), "a/./b" as "a/b". QUrl keeps the host in lower case already.
QUrl pageAddress(const QUrl &url)
{
    QUrl address = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    const int defaultPort = address.scheme() == QLatin1String("https") ? 443 : 80;
    if (address.port() == defaultPort)
        address.setPort(-1);
    return address;
}

bool sameSite(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

} // namespace

QList<QUrl> sameSiteLinks(const QUrl &page, const QStringList &hrefs)
{
    QList<QUrl> links;
    if (!isWebAddress(page))
        return links;
    const QUrl site = pageAddress(page);
    QSet<QUrl> seen{site};
    for (const QString &href : hrefs) {
        const QUrl url = pageAddress(QUrl(href));
        if (!isWebAddress(url) || !sameSite(site, url) || seen.contains(url))
            continue;
        seen.insert(url);
        links.append(url);
    }
    return links;
}

bool isSameSite(const QUrl &page, const QUrl &other)
{
    return isWebAddress(page) && isWebAddress(other) && sameSite(pageAddress(page), pageAddress(other));
}

bool isSamePage(const QUrl &a, const QUrl &b)
{
    return pageAddress(a) == pageAddress(b);
}

} // namespace BatchLinks
