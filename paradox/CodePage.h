#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code pages a table's text may be stored in: 1252 (Windows "ANSI" drivers),
// 850 and 437 (DOS drivers), 866 (the DOS Cyrillic driver). Decoding never fails; encoding reports characters the code page
// cannot hold instead of replacing them.
namespace CodePage {

bool isSupported(int codePage);

QString decode(int codePage, const QByteArray &bytes);

// The bytes of `text`, or false in `ok` when a character has no byte in the code page.
QByteArray encode(int codePage, const QString &text, bool *ok);

} // namespace CodePage
