#pragma once

#include "import/CommentComparison.h"

#include <QString>
#include <QStringList>

// The decision of a known route's save, made against the comments stored at the moment of the
// save (inside the logbook's change, see Logbook::appendComments): the page's entries newer than
// the newest stored stamp, or the page's whole comment lines (each followed by CR LF) when no stamp is stored. A stored
// text that does not end in a line break gets CR LF first, so that the first appended header
// line still begins a line. `now` receives the comparison with what is stored; a stamp that is
// no valid date and time fails, and then nothing is to be written.
//
// Both the single save and the batch save decide with this function.
QString commentsToAppend(const QString &stored, const QStringList &pageLines, Comparison &now);
