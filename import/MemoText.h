#pragma once

#include <QString>
#include <QStringList>

// The text of a memo as the workflow keeps it: appended lines each followed by CR LF; its lines
// are the hard lines of that text. Shared by the window's memos and the test doubles.
namespace MemoText {

// Takes the text by value: a caller that moves its text in appends in place.
QString withAppendedLines(QString text, const QStringList &lines);
QStringList lines(const QString &text);

} // namespace MemoText
