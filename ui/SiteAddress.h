#pragma once

#include <QString>
#include <QUrl>

// The website the program is made for.
namespace SiteAddress {

// Shown in the window caption and on the connect button.
QString websiteName();

// The route start page. ZACKENWELT_START_URL replaces it, so that tests can serve their own site.
QString startPageAddress();

// The start page as an address a browser can load; throws Failure when it is not one.
QUrl startPageUrl();

} // namespace SiteAddress
