#pragma once

#include <QString>

namespace petaro {

// Fixed-width text of n characters: longer text is cut, shorter text is
// padded on the right with spaces.
QString fixedText(const QString &text, int width);

// Position (from 1) of the last character that is neither a space nor NUL;
// 0 when there is none. Only U+0020 and U+0000 count as blank.
int TrimmedLength(const QString &text);

// True when the text holds a character other than space and NUL.
bool HasPrintableText(const QString &text);

// The visible part of a padded field: its first TrimmedLength characters.
QString visiblePart(const QString &text);

// Right trim that removes spaces only (not NUL, not U+3000).
QString rtrimSpaces(const QString &text);

} // namespace petaro
