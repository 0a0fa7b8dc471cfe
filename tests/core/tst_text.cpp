// The code page 932 codec and the fixed-width text helpers.

#include "coretest.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"

#include <QTest>

using namespace petaro;
using petaro::test::hex;
using petaro::test::unhex;

// Each slot is a Qt Test case, and a slot ending in _data supplies the named rows that its partner
// runs once per row.
class TestText : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void field_data();
    void field();
    void unchangedFieldKeepsItsBytes_data();
    void unchangedFieldKeepsItsBytes();
    void everyTwoByteInputDecodesStably();
    void trimmed_data();
    void trimmed();
    void fixedText_data();
    void fixedText();
    void rtrimSpacesOnly();
    void fittingPrefix();
};

void TestText::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("default font name")
        << QStringLiteral("ＭＳ Ｐゴシック") << unhex("826c 8272 20 826f 8353 8356 8362 834e");
    QTest::newRow("ascii") << QStringLiteral("abc 12") << QByteArray("abc 12");
    QTest::newRow("half-width katakana") << QStringLiteral("ｷｷｰ") << unhex("b7b7b0");
    QTest::newRow("CR LF kept") << QStringLiteral("あ\r\nい") << unhex("82a0 0d0a 82a2");
    // The full-width tilde encodes as 8160.
    QTest::newRow("wave dash as Windows writes it") << QStringLiteral("～") << unhex("8160");
    QTest::newRow("IBM extension") << QString(QChar(0x7E8A)) << unhex("fa5c");
    QTest::newRow("user-defined area") << QString(QChar(0xE000)) << unhex("f040");
    // Each character with no code page 932 form becomes a single ?. A character outside the BMP
    // becomes one ?, not one per surrogate.
    QTest::newRow("no CP932 form becomes ?") << QStringLiteral("a€éb") << QByteArray("a??b");
    QTest::newRow("outside the BMP is one ?") << QStringLiteral("x😀y") << QByteArray("x?y");
    QTest::newRow("lone surrogate") << QStringLiteral("x") + QChar(0xD800) << QByteArray("x?");
    QTest::newRow("NUL in ascii text") << QString::fromUtf16(u"a\0b", 3) << unhex("610062");
    QTest::newRow("NUL in Japanese text") << QString::fromUtf16(u"あ\0", 2) << unhex("82a000");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestText::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex(sjis::encode(text)), hex(bytes));
    // byteLength must agree with the encoded length, ? substitutions included.
    QCOMPARE(sjis::byteLength(text), int(bytes.size()));
}

void TestText::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    QTest::newRow("default font name")
        << unhex("826c 8272 20 826f 8353 8356 8362 834e") << QStringLiteral("ＭＳ Ｐゴシック");
    QTest::newRow("half-width katakana") << unhex("b7b7b0") << QStringLiteral("ｷｷｰ");
    QTest::newRow("zero bytes are NULs") << unhex("610000") << QString::fromUtf16(u"a\0\0", 3);
    QTest::newRow("NEC-selected duplicate") << unhex("ed40") << QString(QChar(0x7E8A));
    // Each invalid byte becomes U+FFFD, and decoding carries on with the next byte.
    QTest::newRow("byte 80 is invalid") << unhex("41 80 42") << QStringLiteral("A") + bad + "B";
    QTest::newRow("lead byte cut at the end") << unhex("82a0 82") << QStringLiteral("あ") + bad;
    QTest::newRow("bad trail byte keeps the next character")
        << unhex("81 20 41") << bad + QStringLiteral(" A");
    QTest::newRow("lead byte then NUL") << unhex("82 00") << bad + QChar(u'\0');
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestText::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(sjis::decode(bytes), text);
}

void TestText::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("padded with spaces") << QStringLiteral("ab") << 5 << unhex("6162202020");
    QTest::newRow("cut at the width") << QStringLiteral("abcdef") << 3 << unhex("616263");
    QTest::newRow("double-byte fills it exactly")
        << QStringLiteral("あい") << 4 << unhex("82a082a2");
    // The a takes one byte and あ would need two more, so a space fills the second byte.
    QTest::newRow("double-byte would straddle the end")
        << QStringLiteral("aあ") << 2 << unhex("6120");
    // The a and b take 2 bytes and あ brings the total to 4. い would need bytes 5 and 6, so byte 5
    // is a space.
    QTest::newRow("straddle after two singles")
        << QStringLiteral("abあい") << 5 << unhex("616282a020");
    QTest::newRow("empty") << QString() << 3 << unhex("202020");
    QTest::newRow("NULs stay zero bytes")
        << QString::fromUtf16(u"a\0\0", 3) << 3 << unhex("610000");
    QTest::newRow("font name in its 20 bytes") << QStringLiteral(
        "ＭＳ Ｐゴシック") << 20 << unhex("826c 8272 20 826f 8353 8356 8362 834e 2020202020");
}

void TestText::field()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex(sjis::encodeField(text, width)), hex(bytes));
    // Read back, the field gives the text that fitted, padded to the width.
    QCOMPARE(sjis::encodeField(sjis::decodeField(bytes, width), width), bytes);
    // decodeField always returns exactly width characters.
    QCOMPARE(sjis::decodeField(bytes, width).size(), qsizetype(width));
}

void TestText::unchangedFieldKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    // ed40 reads as U+7E8A, which encodes afresh as fa5c. So keeping the previous bytes is the
    // only way to preserve ed40.
    const QByteArray dup = unhex("ed40 8790 2020");
    QTest::newRow("duplicate code points kept") << dup << sjis::decodeField(dup, 6) << 6 << dup;
    const QByteArray damaged = unhex("8120 82 41 82");
    // Damaged bytes read as U+FFFD and would not survive a fresh encode, so they too must come
    // from the previous bytes.
    QTest::newRow("damaged bytes kept") << damaged << sjis::decodeField(damaged, 5) << 5 << damaged;
    QTest::newRow("unpadded text equal to the field")
        << dup << QString(QChar(0x7E8A)) + QChar(0x2252) << 6 << dup;
    QTest::newRow("changed text is encoded afresh")
        << dup << QStringLiteral("x") << 6 << unhex("782020202020");
    // Previous bytes count only when they match the width. Here 2 bytes against a width of 6 are
    // ignored, so ed40 is encoded afresh as fa5c.
    QTest::newRow("previous of another width is ignored")
        << unhex("ed40") << sjis::decodeField(unhex("ed40"), 2) << 6 << unhex("fa5c20202020");
}

void TestText::unchangedFieldKeepsItsBytes()
{
    QFETCH(QByteArray, previous);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex(sjis::encodeField(text, width, previous)), hex(bytes));
}

void TestText::everyTwoByteInputDecodesStably()
{
    // Whatever two bytes a field holds, reading never fails, and the text
    // read writes back as bytes that read as the same text.
    int valid = 0;
    // All 65536 byte pairs are tried.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char pair[2] = { char(a), char(b) };
            const QByteArray bytes(pair, 2);
            const QString text = sjis::decodeField(bytes, 2);
            QCOMPARE(text.size(), 2);
            if (text.contains(QChar(0xFFFD)))
                continue;
            ++valid;
            const QByteArray again = sjis::encodeField(text, 2);
            if (sjis::decodeField(again, 2) != text)
                QFAIL(qPrintable(QStringLiteral("%1 does not read back")
                                     .arg(QString::fromLatin1(bytes.toHex()))));
        }
    }
    // The bound checks that many pairs really decoded cleanly, so the loop is not passing
    // vacuously.
    QVERIFY(valid > 7000);
}

// Only trailing spaces and NULs are dropped. An ideographic space, a tab, CR, LF, leading blanks
// and inner NULs all count.
void TestText::trimmed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("spaces only") << QString(512, QLatin1Char(' ')) << 0;
    QTest::newRow("spaces and NULs") << QString::fromUtf16(u" \0 \0\0 ", 6) << 0;
    QTest::newRow("three letters then spaces") << QStringLiteral("abc      ") << 3;
    QTest::newRow("padded font name")
        << petaro::fixedText(QStringLiteral("ＭＳ Ｐゴシック"), 20) << 8;
    QTest::newRow("ideographic space counts") << QString(QChar(0x3000)) << 1;
    QTest::newRow("tab counts") << QStringLiteral("a\t  ") << 2;
    QTest::newRow("CR LF count") << QStringLiteral("a\r\n  ") << 3;
    QTest::newRow("leading blanks kept") << QStringLiteral("  a ") << 3;
    QTest::newRow("NUL inside the text") << QString::fromUtf16(u"a\0b\0 ", 5) << 3;
}

void TestText::trimmed()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(TrimmedLength(text), length);
    // HasPrintableText must agree with TrimmedLength, and visiblePart is the text cut to that
    // length.
    QCOMPARE(HasPrintableText(text), length > 0);
    QCOMPARE(visiblePart(text), text.left(length));
}

// fixedText counts characters, not bytes: it pads with spaces or cuts to width.
void TestText::fixedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("padded") << QStringLiteral("ab") << 4 << QStringLiteral("ab  ");
    QTest::newRow("cut") << QStringLiteral("サルはサルらしく") << 3 << QStringLiteral("サルは");
    QTest::newRow("exact") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
    QTest::newRow("width 0") << QStringLiteral("abc") << 0 << QString();
}

void TestText::fixedText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, fixed);
    QCOMPARE(petaro::fixedText(text, width), fixed);
}

// Only ASCII spaces are trimmed; an ideographic space or a NUL stops the trim.
void TestText::rtrimSpacesOnly()
{
    QCOMPARE(rtrimSpaces(QStringLiteral(" a  ")), QStringLiteral(" a"));
    const QString notSpaces = QStringLiteral("a") + QChar(0x3000) + QChar(u'\0');
    QCOMPARE(rtrimSpaces(notSpaces + QStringLiteral("  ")), notSpaces);
}

void TestText::fittingPrefix()
{
    // a and あ take 3 bytes, and adding い would make 5, so a limit of 4 keeps two characters.
    QCOMPARE(sjis::fittingPrefix(QStringLiteral("aあい"), 4), QStringLiteral("aあ"));
    QCOMPARE(sjis::fittingPrefix(QStringLiteral("aあい"), 5), QStringLiteral("aあい"));
    // The emoji encodes as one ? byte, so it fits in the second byte with both its surrogates
    // kept.
    QCOMPARE(sjis::fittingPrefix(QStringLiteral("x😀y"), 2), QStringLiteral("x😀"));
    // At 2 bytes per あ, 512 bytes hold 256 of the 300 characters.
    QCOMPARE(sjis::fittingPrefix(QString(300, QChar(0x3042)), 512).size(), 256);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
