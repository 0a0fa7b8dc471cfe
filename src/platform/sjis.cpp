/*
 * Converts between QString and CP932 bytes through iconv, with one converter opened lazily for
 * each direction. encode and decode skip iconv for text that is pure ASCII. run feeds the input
 * through a fixed output buffer and substitutes a replacement for each sequence it cannot convert.
 * The field helpers produce and read fixed byte widths without splitting a double-byte character.
 * The three-argument encodeField returns the previous bytes unchanged when they already show the
 * same text.
 */
#include "platform/sjis.h"

#include "platform/fixedtext.h"

#include <QStringView>

#include <cerrno>
#include <iconv.h>

namespace petaro::sjis {
namespace {

// One converter per direction, opened on first use and kept for the run.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    { }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open signals failure by returning (iconv_t)-1, so an unopened converter is never used
    // or closed.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

Converter &toCp932()
{
    // A function-local static opens on the first call and closes when the program exits.
    static Converter c("CP932", "UTF-8");
    return c;
}

Converter &fromCp932()
{
    static Converter c("UTF-8", "CP932");
    return c;
}

bool isLeadByte(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isPlainAscii(const QByteArray &bytes)
{
    for (char ch : bytes) {
        const auto b = uchar(ch);
        if (b >= 0x80)
            return false;
    }
    return true;
}

int utf8SequenceLength(uchar b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    // A stray continuation byte or an invalid byte counts as 1, so skipping always makes progress.
    return 1;
}

// Runs the converter over the whole input. On a sequence it cannot convert
// it appends `replacement` and skips `skip(in)` bytes of input.
template <typename Skip>
QByteArray run(Converter &conv, const QByteArray &input, const QByteArray &replacement, Skip skip)
{
    QByteArray out;
    out.reserve(input.size() * 2 + 8);
    // If the converter could not be opened, the result is an empty array.
    if (!conv.valid())
        return out;
    // Resets the conversion state so that nothing carries over from an earlier call.
    iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);

    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char buffer[1024];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(conv.handle(), &in, &inLeft, &outPtr, &outLeft);
        // Output produced before an error or a full buffer is kept before the error is looked at.
        out.append(buffer, qsizetype(outPtr - buffer));
        if (r != size_t(-1))
            continue;
        // E2BIG only means the buffer is full; the input pointer has already moved, so the loop
        // simply continues with a fresh buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated at the end): replace and move on.
        out.append(replacement);
        // min stops a cut-off sequence at the end from skipping past the input. For example, a
        // three-byte UTF-8 lead with one byte left skips 1.
        const size_t n = std::min(inLeft, size_t(skip(uchar(*in))));
        in += n;
        inLeft -= n;
        iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

} // namespace

QByteArray encode(const QString &text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    // Skipping the whole UTF-8 sequence makes one unencodable character give exactly one '?'.
    return run(toCp932(), text.toUtf8(), QByteArrayLiteral("?"), utf8SequenceLength);
}

QString decode(const QByteArray &bytes)
{
    if (isPlainAscii(bytes))
        return QString::fromLatin1(bytes);
    const QByteArray utf8
        = run(fromCp932(), bytes, QByteArrayLiteral("\xEF\xBF\xBD"), [](uchar) { return 1; });
    return QString::fromUtf8(utf8);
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
            // With width 5 and the bytes "ab" followed by two double-byte characters, pos goes 0,
            // 1, 2, 4. The next character would end at 6, which is past 5, so the loop stops at 4
            // and one space of padding is added.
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
    // The decoded and padded forms are compared, so bytes that encode the same visible text are
    // reused as they are.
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
        // A surrogate pair is measured as one character, so it is never cut in half.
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
