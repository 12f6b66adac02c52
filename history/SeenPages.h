#pragma once

#include "import/BatchPage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A route page the program has matched to a route key of a logbook, by a take-over, a batch visit
// or a save: what "Neues auf meinen Wegen" visits again.
struct SeenPage
{
    // Ok: matched when last visited. Gone: answered 404 or 410. Moved: led to another address.
    // The numbers are kept in the history file.
    enum class State { Ok = 0, Gone = 1, Moved = 2 };

    QString logbook; // Logbook::location()
    QString address;
    QString reg;
    QDateTime visitedAt; // UTC
    QString newestStamp; // the newest comment stamp on the page when last visited; may be empty
    State state = State::Ok;
    // The run over the remembered pages that last visited the page (counted from 1); 0: none yet.
    qint64 run = 0;
};

namespace SeenPages {

// The address as the pages are kept: one page written in two ways (an umlaut or its escape, a
// place on the page after "#") is one page.
QString addressKey(const QString &address);

// Whether a run may visit the address: a page on the web (http or https) with a host; a local
// file or a page a script made never is.
bool isWebPage(const QString &address);

// The number the next run over the pages gets.
qint64 nextRun(const QList<SeenPage> &pages);

// The pages a run visits, in the order it visits them: gone and moved pages, and those that are
// no web pages, are left out; the
// pages the last run did not visit come first, those it visited last, so that a run that was
// cancelled is continued where it stopped. Within each part the page visited longest ago comes
// first.
QList<SeenPage> visitingOrder(QList<SeenPage> pages);

// What a visit of a batch run at `when` tells of the page: matched to a route key (a known route,
// with or without new comments), gone (HTTP 404 or 410), or nothing worth remembering (an empty
// list). A page the site redirected elsewhere is moved, first in the list; the page it led to
// within the site follows as any visited page does.
QList<SeenPage> fromVisit(const BatchPage &page, const QString &logbook, const QDateTime &when, qint64 run);

// The newest comment stamp among the page's comment lines; empty when there is none or a stamp
// cannot be read.
QString newestStampOf(const QStringList &commentLines);

} // namespace SeenPages
