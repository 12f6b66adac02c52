/*
 * Fills `now` by running compareComments on the stored text's lines, then formats either
 * `now.newLines` or, when no stamp is stored, every page line.
 */
#include "import/CommentsToAppend.h"

#include "import/MemoText.h"

QString commentsToAppend(const QString &stored, const QStringList &pageLines, Comparison &now)
{
    compareComments(pageLines, MemoText::lines(stored), now);
    const QString text =
        MemoText::withAppendedLines(QString(), now.newestStored.isEmpty() ? pageLines : now.newLines);
    if (!stored.isEmpty() && !text.isEmpty() && !stored.endsWith(u'\n') && !stored.endsWith(u'\r'))
        return QStringLiteral("\r\n") + text;
    return text;
}
