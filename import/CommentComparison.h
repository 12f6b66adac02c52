#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The comments of a route page against those stored in the logbook. Each comment begins with a
// header line whose first 16 characters are its stamp "dd.mm.yyyy hh:mm"; its text lines follow
// up to the next header line.

// The stamp of a header line: its first 16 characters when it is at least 18 characters long
// with "." at positions 3 and 6 and ":" at 14 (counted from 1); otherwise empty.
QString EntryStamp(const QString &line);

// One comment of the page: its stamp and the lines it covers (indexes into the page's lines).
struct CommentEntry
{
    QString stamp;
    int firstLine = 0;
    int lastLine = 0;
};

// The page's comments in page order. Lines in front of the first header belong to none.
QList<CommentEntry> entryTable(const QStringList &lines);

// The newest stamp among the header lines, by date and time (the first of equal ones); empty when
// there is none. A stamp that is no valid date and time fails.
QString newestStamp(const QStringList &storedLines);

struct Comparison
{
    QString newestStored;    // empty when nothing is stored
    int newCount = 0;
    QStringList newLines;    // the new entries' lines, in page order
};

// Fills `result` with the page entries strictly later than the newest stored stamp (every entry
// when none is stored). Fails on a stamp that is no valid date and time; `result` then holds what
// was found up to that point.
void compareComments(const QStringList &pageLines, const QStringList &storedLines, Comparison &result);
Comparison compareComments(const QStringList &pageLines, const QStringList &storedLines);

// The result message: which of the three texts applies depends on whether the route is new (no
// route key) and whether a stamp is stored. "\r" breaks it into two lines.
QString comparisonMessage(bool newRoute, const Comparison &comparison);
