#pragma once

#include <QByteArray>
#include <QString>

namespace petaro::sjis {

// Code page 932 (Windows Shift-JIS), the encoding of every text field in
// the record files.

// Encodes text. A character with no CP932 form becomes '?'.
QByteArray encode(const QString &text);

// Decodes bytes. Invalid or truncated sequences become U+FFFD; never fails.
QString decode(const QByteArray &bytes);

// Number of bytes the text takes in CP932.
int byteLength(const QString &text);

// A record field of `width` bytes: the text encoded, cut to `width` bytes
// without splitting a double-byte character, padded with spaces (0x20).
QByteArray encodeField(const QString &text, int width);

// As above, but keeps `previous` (the field as it stands in the file) when
// it already reads as this text. Several byte forms decode to the same text
// (duplicate code points, damaged bytes), so a field read and written back
// unchanged keeps its exact bytes.
QByteArray encodeField(const QString &text, int width, const QByteArray &previous);

// Decodes a field and pads the result with spaces to `columnWidth`
// characters (or cuts it there).
QString decodeField(const QByteArray &field, int columnWidth);

// The longest prefix of text whose CP932 form fits in `width` bytes.
QString fittingPrefix(const QString &text, int width);

} // namespace petaro::sjis
