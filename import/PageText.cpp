/*
 * Turns a page's element texts into lines: each text is passed through Windows1252::fromUnicode,
 * the texts are joined with CR LF after each, and the result is cut at every line break.
 */
#include "import/PageText.h"

#include "import/Windows1252.h"

namespace PageText {

QString joinElementTexts(const QStringList &texts)
{
    QString joined;
    for (const QString &text : texts) {
        joined += text;
        joined += QLatin1String("\r\n");
    }
    return joined;
}

QStringList fromElementTexts(const QStringList &texts)
{
    QStringList narrowed;
    narrowed.reserve(texts.size());
    for (const QString &text : texts)
        narrowed.append(Windows1252::fromUnicode(text));
    return splitLines(joinElementTexts(narrowed));
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    qsizetype pos = 0;
    // A NUL character ends the text: nothing after it becomes a line.
    while (pos < size && data[pos] != QChar(0)) {
        qsizetype end = pos;
        while (end < size && data[end] != u'\r' && data[end] != u'\n' && data[end] != QChar(0))
            ++end;
        lines.append(text.mid(pos, end - pos));
        pos = end;
        // CR LF, a lone CR or a lone LF each end one line, so "a\r\n\r\nb" gives "a", "", "b", and
        // a final break adds no empty line.
        if (pos < size && data[pos] == u'\r')
            ++pos;
        if (pos < size && data[pos] == u'\n')
            ++pos;
    }
    return lines;
}

} // namespace PageText
