#pragma once

#include <QString>
#include <QStringList>

namespace PageText {

// Joins element texts, each followed by CR LF.
QString joinElementTexts(const QStringList &texts);

// A page's lines from its element texts as the browser gives them: each text narrowed to the
// Windows-1252 repertoire (see Windows1252), joined and split into lines.
QStringList fromElementTexts(const QStringList &texts);

// Splits a text into lines: CR LF, a lone CR and a lone LF each end a line; LF CR ends two lines;
// a final line break gives no empty line after it; nothing after a NUL character is taken.
QStringList splitLines(const QString &text);

} // namespace PageText
