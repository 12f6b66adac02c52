#include "import/MemoText.h"

#include "import/PageText.h"

namespace MemoText {

QString withAppendedLines(QString text, const QStringList &lines)
{
    QString result = std::move(text);
    // A line is never continued: text that does not end in a line break gets one first.
    if (!lines.isEmpty() && !result.isEmpty() && !result.endsWith(u'\n') && !result.endsWith(u'\r'))
        result += QLatin1String("\r\n");
    for (const QString &line : lines) {
        result += line;
        result += QLatin1String("\r\n");
    }
    return result;
}

QStringList lines(const QString &text)
{
    return PageText::splitLines(text);
}

} // namespace MemoText
