#pragma once

#include <QString>

namespace Windows1252 {

// Whether the code page holds the character.
bool holds(char32_t codePoint);

// The text with every character that Windows-1252 lacks replaced by "?" (one per character, also
// for characters outside the basic plane).
QString fromUnicode(const QString &text);

} // namespace Windows1252
