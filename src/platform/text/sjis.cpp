#include "platform/text/sjis.h"

#include "platform/text/fixedtext.h"

#include "platform/text/cp932table.h"

#include <algorithm>

namespace petaro::sjis {
namespace {

// The mapping is carried in the program (cp932table.h), so the conversion
// needs no converter from the system: a minimal system or a bundled runtime
// reads and writes the same bytes.

constexpr char16_t kReplacement = 0xFFFD;

bool isLeadByte(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The character of a single byte, or -1 where the byte has none on its own
// (a lead byte, 80, A0, FD-FF).
int singleByteCharacter(uchar b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xA1 && b <= 0xDF)
        return 0xFF61 + (b - 0xA1); // half-width katakana
    return -1;
}

// The character of a double-byte code, or 0 where it has none.
char16_t doubleByteCharacter(uchar lead, uchar trail)
{
    if (!isLeadByte(lead) || trail < cp932::kTrailFirst || trail > cp932::kTrailLast)
        return 0;
    const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
    constexpr int rowLength = cp932::kTrailLast - cp932::kTrailFirst + 1;
    return cp932::kDoubleByte[std::size_t(row * rowLength + trail - cp932::kTrailFirst)];
}

char16_t characterOfCode(std::uint16_t code)
{
    if (code < 0x100)
        return char16_t(singleByteCharacter(uchar(code)));
    return doubleByteCharacter(uchar(code >> 8), uchar(code & 0xFF));
}

void appendCode(QByteArray &out, std::uint16_t code)
{
    if (code >= 0x100)
        out.append(char(code >> 8));
    out.append(char(code & 0xFF));
}

// Appends the CP932 form of one character: '?' where it has none. The tag
// characters (U+E0000-E007F) are invisible and written as nothing.
void appendCharacter(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
        return;
    }
    if (c > 0xFFFF) {
        if (c < 0xE0000 || c > 0xE007F)
            out.append('?');
        return;
    }
    const auto ch = char16_t(c);
    const auto &codes = cp932::kCodesByCharacter;
    const auto it = std::lower_bound(codes.begin(), codes.end(), ch,
        [](std::uint16_t code, char16_t wanted) { return characterOfCode(code) < wanted; });
    if (it != codes.end() && characterOfCode(*it) == ch) {
        appendCode(out, *it);
        return;
    }
    const auto &fits = cp932::kBestFit;
    const auto fit = std::lower_bound(fits.begin(), fits.end(), ch,
        [](const cp932::BestFit &f, char16_t wanted) { return f.character < wanted; });
    if (fit != fits.end() && fit->character == ch)
        appendCode(out, fit->code);
    else
        out.append('?');
}

} // namespace

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            appendCharacter(out, QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            out.append('?'); // half a pair is no character
        } else {
            appendCharacter(out, c.unicode());
        }
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    // Written in place: every start decodes each field of all 30 records
    // (and again to compare before writing them back), so appending one
    // character at a time shows in the start-up time.
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    QChar *dst = out.data();
    const auto *src = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar b = src[i];
        if (b < 0x80) {
            dst[used++] = QChar(char16_t(b));
        } else if (const int single = singleByteCharacter(b); single >= 0) {
            dst[used++] = QChar(char16_t(single));
        } else if (const char16_t pair = i + 1 < n ? doubleByteCharacter(b, src[i + 1]) : 0) {
            dst[used++] = QChar(pair);
            ++i;
        } else {
            // An invalid or cut-off sequence: one replacement for its first
            // byte, and the next byte is read afresh.
            dst[used++] = QChar(kReplacement);
        }
    }
    out.truncate(used);
    return out;
}

int byteLength(const QString &text)
{
    return int(encode(text).size());
}

QByteArray encodeField(const QString &text, int width)
{
    QByteArray bytes = encode(text);
    if (bytes.size() > width) {
        // Cut at the last character boundary at or before `width`, so a
        // double-byte character is never split.
        int pos = 0;
        while (pos < width) {
            const int len = isLeadByte(uchar(bytes.at(pos))) && pos + 1 < bytes.size() ? 2 : 1;
            if (pos + len > width)
                break;
            pos += len;
        }
        bytes.truncate(pos);
    }
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), ' '));
    return bytes;
}

QByteArray encodeField(const QString &text, int width, const QByteArray &previous)
{
    if (previous.size() == width && decodeField(previous, width) == fixedText(text, width))
        return previous;
    return encodeField(text, width);
}

QString decodeField(const QByteArray &field, int columnWidth)
{
    return fixedText(decode(field), columnWidth);
}

QString fittingPrefix(const QString &text, int width)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int bytes = int(encode(text.mid(i, len)).size());
        if (used + bytes > width)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

} // namespace petaro::sjis
