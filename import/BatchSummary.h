#pragma once

#include "import/BatchPage.h"
#include "import/BatchSave.h"

#include <QList>
#include <QString>

#include <utility>

// Whether the review shows the page's address instead of a summit: a page that is no route page
// or was not loaded.
bool showsAddress(const BatchPage &page);

// A page the site moved within itself, read at its new address: "umgezogen nach <new address>";
// empty for any other page.
QString movedText(const BatchPage &page);

// The route as the summary names it, "Mönch, Talweg (SSRA001001)": the stored name of a chosen
// candidate, the key when there is one; the address of a page that is no route page.
QString routeLabel(const BatchPage &page, const QString &reg);

// The review's heading: the pages visited (and, when the run ended early, how many of the
// `linkCount` pages were not visited), the routes saved so far and the rows ticked now.
QString reviewHeading(int visited, int linkCount, int saved, int ticked);

// The summary after "Ausgewählte speichern": the count of each kind of outcome, each followed by
// the rows of that kind, one line each, in the rows' order. Lines are separated by "\r".
QString saveSummary(const QList<std::pair<BatchPage, BatchSave>> &rows);
