// The codec's own CP932 table against glibc's iconv converter, the source it
// was generated from: every character in both directions, the best-fit
// choices and the refusals included.

#include "platform/text/sjis.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

using namespace petaro;

namespace {

// What iconv makes of the input, an unconvertible sequence giving
// `replacement` and skipping `skip(firstByte)` bytes: the codec's rule.
template <typename Skip>
QByteArray viaIconv(const char *to, const char *from, const QByteArray &input,
    const QByteArray &replacement, Skip skip)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv cannot convert from %s to %s", from, to);
    QByteArray out;
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(outPtr - buffer));
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        out.append(replacement);
        const size_t n = std::min(inLeft, size_t(skip(uchar(*in))));
        in += n;
        inLeft -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

int utf8SequenceLength(uchar b)
{
    return b < 0x80          ? 1
        : (b & 0xE0) == 0xC0 ? 2
        : (b & 0xF0) == 0xE0 ? 3
        : (b & 0xF8) == 0xF0 ? 4
                             : 1;
}

QByteArray encodeViaIconv(const QString &text)
{
    return viaIconv("CP932", "UTF-8", text.toUtf8(), QByteArrayLiteral("?"), utf8SequenceLength);
}

QString decodeViaIconv(const QByteArray &bytes)
{
    return QString::fromUtf8(viaIconv(
        "UTF-8", "CP932", bytes, QByteArrayLiteral("\xEF\xBF\xBD"), [](uchar) { return 1; }));
}

} // namespace

class TestCp932 : public QObject
{
    Q_OBJECT

private slots:
    void everyCharacterEncodes();
    void halfASurrogatePairEncodes();
    void everyByteAndPairDecodes();
};

void TestCp932::everyCharacterEncodes()
{
    // In blocks of 256 characters; a mismatch names its block.
    for (char32_t first = 0; first < 0x110000; first += 256) {
        if (first >= 0xD800 && first <= 0xDFFF)
            continue;
        QString block;
        for (char32_t c = first; c < first + 256; ++c)
            block += QString::fromUcs4(&c, 1);
        const QByteArray ours = sjis::encode(block);
        if (ours != encodeViaIconv(block))
            QFAIL(qPrintable(QStringLiteral("U+%1 to U+%2 encode differently")
                                 .arg(uint(first), 4, 16, QChar(u'0'))
                                 .arg(uint(first + 255), 4, 16, QChar(u'0'))));
    }
}

void TestCp932::halfASurrogatePairEncodes()
{
    for (char16_t c = 0xD800; c <= 0xDFFF; ++c) {
        const QString texts[] = { QString(QChar(c)),
            QStringLiteral("a") + QChar(c) + QStringLiteral("あ"), QString(QChar(c)) + QChar(c) };
        for (const QString &text : texts)
            QCOMPARE(sjis::encode(text), encodeViaIconv(text));
    }
}

void TestCp932::everyByteAndPairDecodes()
{
    QByteArray all;
    for (int a = 0; a < 256; ++a) {
        const QByteArray single(1, char(a));
        QCOMPARE(sjis::decode(single), decodeViaIconv(single));
        for (int b = 0; b < 256; ++b) {
            const char bytes[2] = { char(a), char(b) };
            const QByteArray pair(bytes, 2);
            if (sjis::decode(pair) != decodeViaIconv(pair))
                QFAIL(qPrintable(QStringLiteral("%1 decodes differently")
                                     .arg(QString::fromLatin1(pair.toHex()))));
            all += pair;
        }
    }
    // All pairs in one run, and shifted by a byte: invalid sequences
    // followed by valid ones, a lead byte cut off at the end.
    QCOMPARE(sjis::decode(all), decodeViaIconv(all));
    QCOMPARE(sjis::decode(all.mid(1)), decodeViaIconv(all.mid(1)));
}

QTEST_APPLESS_MAIN(TestCp932)
#include "tst_cp932.moc"
