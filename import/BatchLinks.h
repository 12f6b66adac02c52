#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// The pages a batch take-over visits: the links of one page of the site.
namespace BatchLinks {

// The addresses among `hrefs` (absolute, as the browser resolves a page's links) that lead to
// another page of the same site as `page`: http or https, the same scheme, host and port. The
// part after "#" is dropped (it names a place on a page, not another page); each address comes
// once, in the order of its first link; the page itself is never among them.
QList<QUrl> sameSiteLinks(const QUrl &page, const QStringList &hrefs);

// Whether `other` is a page of the same site as `page`: both http or https, with the same scheme,
// host and port (the port the scheme implies counts as written).
bool isSameSite(const QUrl &page, const QUrl &other);

// Whether the two addresses name one page: they differ at most in the place on the page after
// "#", in the port the scheme implies or in "./" segments.
bool isSamePage(const QUrl &a, const QUrl &b);

} // namespace BatchLinks
