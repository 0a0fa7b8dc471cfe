// The note and pet record layouts and the staging-record operations.

#include "coretest.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"

#include <QRandomGenerator>
#include <QTest>

using namespace petaro;
using petaro::test::fixedScreen;
using petaro::test::hex;
using petaro::test::unhex;

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultNoteBytes();
    void defaultsCentreOnTheScreenOfTheMoment_data();
    void defaultsCentreOnTheScreenOfTheMoment();
    void stagingRecordsStartEmpty();
    void defaultPetBytes();
    void noteLayout();
    void longJapaneseTextIsCutWithoutSplitting();
    void petTextsAreCutToTheirWidth();
    void slotToRecHiddenKeepsPlaceAndFlag();
    void slotToRecShowingMarksTheSlotInUse();
    void recToSlotSetsSkipResize();
    void fixtureRecordsRoundTrip();
    void damagedRecordsRoundTrip();
    void shortInputDecodesToNothing();
};

// The expected bytes describe one whole 588-byte note: 512 bytes of text, 20 of font name, 48 of
// little-endian numbers and 8 of time. The centred position assumes the 15360 x 11520 twip screen
// named in the comments below.
void TestRecords::defaultNoteBytes()
{
    const Services services = fixedScreen();
    FusenStore store(services);
    store.SetFusenDefaults();
    // The text field is all spaces. The default font name takes 15 bytes and is padded to its 20
    // with five spaces.
    const QByteArray expected = QByteArray(512, ' ')
        + unhex("826c 8272 20 826f 8353 8356 8362 834e 2020202020")
        + unhex("0900" // font size 9
                "00000000" // bold
                "00000000" // italic
                "0000 0000" // underline, strike-through
                "12000080" // &H80000012
                "ffff8000" // &H0080FFFF
                "0000" // not in use
                "a00f0000" // width 4000
                "b0040000" // height 1200
                "30160000" // left (15360 - 4000) \ 2 = 5680
                "28140000" // top (11520 - 1200) \ 2 = 5160
                "0000000000000000" // date 0
                "0000000000000000"); // time: eight zero bytes
    // Both sides are compared as hex, so a failure prints readable bytes rather than raw
    // Shift-JIS.
    QCOMPARE(hex(encodeFusenRecord(store.FusenRec)), hex(expected));
}

// Each row is worked as (width - 4000) / 2 and (height - 1200) / 2, truncated toward zero. For
// example, 12001 gives 8001 / 2 = 4000. The row 3999 gives -1 / 2 = 0, not -1, which is what
// separates it from a floor.
void TestRecords::defaultsCentreOnTheScreenOfTheMoment_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("1024x768 at 15") << QSize(15360, 11520) << 5680 << 5160;
    QTest::newRow("odd differences truncate") << QSize(12001, 9001) << 4000 << 3900;
    QTest::newRow("screen smaller than the note") << QSize(3000, 1000) << -500 << -100;
    QTest::newRow("one twip too small") << QSize(3999, 1199) << 0 << 0;
}

void TestRecords::defaultsCentreOnTheScreenOfTheMoment()
{
    QFETCH(QSize, screen);
    QFETCH(int, left);
    QFETCH(int, top);
    QSize current = screen;
    Services services;
    // The lambda captures current by reference, so changing current later changes what the store
    // sees on its next call.
    services.screenTwips = [&current] { return current; };
    FusenStore store(services);
    // Date and time are not the defaults' business: they keep what the
    // staging record held.
    store.FusenRec.FusenDate = 45292;
    store.FusenRec.FusenTime = QStringLiteral("09:05:07");
    store.SetFusenDefaults();
    QCOMPARE(store.FusenRec.FusenLeft, left);
    QCOMPARE(store.FusenRec.FusenTop, top);
    QCOMPARE(store.FusenRec.FusenDate, 45292.0);
    QCOMPARE(store.FusenRec.FusenTime, QStringLiteral("09:05:07"));
    // The screen is asked at each call.
    current = QSize(24000, 12000);
    store.SetFusenDefaults();
    QCOMPARE(store.FusenRec.FusenLeft, 10000);
    QCOMPARE(store.FusenRec.FusenTop, 5400);
}

// Before any defaults are set, both staging records are zero bytes throughout. The note text holds
// 512 NUL characters, not spaces, and the pet word holds 30.
void TestRecords::stagingRecordsStartEmpty()
{
    const Services services = fixedScreen();
    FusenStore fusen(services);
    SaruStore saru;
    const QByteArray note = encodeFusenRecord(fusen.FusenRec);
    QCOMPARE(note, QByteArray(588, '\0'));
    QCOMPARE(fusen.FusenRec.FusenText, QString(512, QChar(u'\0')));
    QCOMPARE(encodeSaruRecord(saru.SaruRec), QByteArray(588, '\0'));
    QCOMPARE(saru.SaruRec.SaruWord, QString(30, QChar(u'\0')));
}

// The pet record holds three 30-byte texts padded with spaces and 14 bytes of numbers. Zeros then
// fill it out to 588 bytes, and decoding gives the staged record back unchanged.
void TestRecords::defaultPetBytes()
{
    SaruStore saru;
    saru.SetSaruDefaults();
    const QByteArray bytes = encodeSaruRecord(saru.SaruRec);
    QCOMPARE(bytes.size(), 588);
    QCOMPARE(hex(bytes.left(30)),
        hex(sjis::encode(QStringLiteral("サルはサルらしく")) + QByteArray(14, ' ')));
    QCOMPARE(hex(bytes.mid(30, 30)),
        hex(sjis::encode(QStringLiteral("ぞうさん")) + QByteArray(22, ' ')));
    QCOMPARE(hex(bytes.mid(60, 30)),
        hex(sjis::encode(QStringLiteral("分身の術")) + QByteArray(22, ' ')));
    QCOMPARE(hex(bytes.mid(90, 14)), hex(unhex("ffff 0a00 0a00 0a00 01000000 ffff")));
    QCOMPARE(bytes.mid(104), QByteArray(484, '\0'));
    QCOMPARE(decodeSaruRecord(bytes), saru.SaruRec);
}

// The values are picked to expose width and byte order. A font size of -2 becomes fe ff, italic
// 0x01020304 becomes 04 03 02 01, left -1200 becomes 50 fb ff ff and top 100000 becomes a0 86 01
// 00. The date is stored as an 8-byte little-endian double.
void TestRecords::noteLayout()
{
    FusenRecord r;
    r.FusenText = fixedText(QStringLiteral("メモ"), 512);
    r.FusenFontName = fixedText(QStringLiteral("Arial"), 20);
    r.FusenFontSize = -2;
    r.FusenFontBold = -1;
    r.FusenFontItalic = 0x01020304;
    r.FusenFontUnderline = -1;
    r.FusenFontStrikethru = 0x0506;
    r.FusenForeColor = 0x80000008u;
    r.FusenBackColor = 0x00C0FFC0u;
    r.FusenInUse = -1;
    r.FusenWidth = 3915;
    r.FusenHeight = -1;
    r.FusenLeft = -1200;
    r.FusenTop = 100000;
    r.FusenDate = 45292.0;
    r.FusenTime = QStringLiteral("09:05:07");
    const QByteArray b = encodeFusenRecord(r);
    // The two double-byte characters take four bytes, and spaces pad the rest of the field.
    QCOMPARE(hex(b.left(6)), hex(unhex("8381 8382 2020")));
    QCOMPARE(hex(b.mid(512, 20)), hex(QByteArray("Arial") + QByteArray(15, ' ')));
    QCOMPARE(hex(b.mid(532, 48)),
        hex(unhex("feff ffffffff 04030201 ffff 0605 08000080 c0ffc000 ffff"
                  "4b0f0000 ffffffff 50fbffff a0860100 00000000801de640")));
    // The time takes the last 8 bytes, from offset 580, as its characters with no padding.
    QCOMPARE(b.mid(580), QByteArray("09:05:07"));
    // Decoding must give back every field exactly, including negative and out-of-range values.
    QCOMPARE(decodeFusenRecord(b), r);
}

void TestRecords::longJapaneseTextIsCutWithoutSplitting()
{
    // 1 + 300 x 2 bytes: 255 double-byte characters fit after the "x", and
    // the 256th would straddle the end, so the last byte is a space.
    FusenRecord r;
    r.FusenText = fixedText(QStringLiteral("x") + QString(300, QChar(0x3042)), 512);
    const QByteArray b = encodeFusenRecord(r);
    QCOMPARE(b.at(0), 'x');
    QCOMPARE(b.mid(1, 510), unhex("82a0").repeated(255));
    QCOMPARE(b.at(511), ' ');
    const FusenRecord back = *decodeFusenRecord(b);
    // Decoding pads the field to 512 characters whatever the byte count. visiblePart then drops
    // the padding space and the spaces after it.
    QCOMPARE(visiblePart(back.FusenText), QStringLiteral("x") + QString(255, QChar(0x3042)));
    QCOMPARE(back.FusenText.size(), 512);
}

// SaruStateToRec first cuts each text to 30 characters, and encoding then cuts to 30 bytes. So 31
// copies of あ become 30 characters in the record, and only 15 of them reach the file.
void TestRecords::petTextsAreCutToTheirWidth()
{
    SaruStore saru;
    SaruState state;
    state.SaruWord = QStringLiteral("サルと言ったらやっぱり孫悟空");
    state.SaruFriend = QString(31, QChar(0x3042)); // 31 characters, 62 bytes
    state.SaruWaza = QStringLiteral("a");
    saru.SaruStateToRec(state);
    QCOMPARE(saru.SaruRec.SaruFriend, QString(30, QChar(0x3042)));
    const QByteArray b = encodeSaruRecord(saru.SaruRec);
    // The 14 double-byte characters use 28 bytes, which leaves two spaces of padding.
    QCOMPARE(b.left(30), sjis::encode(QStringLiteral("サルと言ったらやっぱり孫悟空")) + "  ");
    QCOMPARE(b.mid(30, 30), unhex("82a0").repeated(15));
    SaruState back;
    saru.SaruRec = *decodeSaruRecord(b);
    saru.SaruRecToState(back);
    QCOMPARE(visiblePart(back.SaruWord), QStringLiteral("サルと言ったらやっぱり孫悟空"));
    // Reading back gives the 15 characters that fitted, padded with spaces to the 30-character
    // width.
    QCOMPARE(back.SaruFriend, QString(15, QChar(0x3042)) + QString(15, QLatin1Char(' ')));
    QCOMPARE(back.SaruWaza, fixedText(QStringLiteral("a"), 30));
}

namespace {

// Every field differs from the defaults, and the position is negative, so a copy made from this
// slot can be told apart from the staged record.
FusenSlot someSlot()
{
    FusenSlot s;
    s.FusenText = fixedText(QStringLiteral("こんにちは"), 512);
    s.FusenFontName = fixedText(QStringLiteral("ＭＳ 明朝"), 20);
    s.FusenFontSize = 14;
    s.FusenFontBold = -1;
    s.FusenFontItalic = -1;
    s.FusenFontUnderline = -1;
    s.FusenFontStrikethru = -1;
    s.FusenForeColor = 0x000000FF;
    s.FusenBackColor = 0x00FF0000;
    s.FusenInUse = 0;
    s.FusenWidth = 5000;
    s.FusenHeight = 3000;
    s.FusenLeft = -300;
    s.FusenTop = 450;
    s.FusenDate = 45000;
    s.FusenTime = QStringLiteral("12:34:56");
    return s;
}

} // namespace

void TestRecords::slotToRecHiddenKeepsPlaceAndFlag()
{
    const Services services = fixedScreen();
    FusenStore store(services);
    store.SetFusenDefaults(); // in use 0, 4000 x 1200 at 5680, 5160
    const FusenRecord before = store.FusenRec;
    // The slot is marked in use so the test can show that neither side's flag crosses over on a
    // hidden copy.
    store.slot(7) = someSlot();
    store.slot(7).FusenInUse = -1;
    store.FusenSlotToRec(7, false);
    const FusenRecord &r = store.FusenRec;
    QCOMPARE(r.FusenText, store.slot(7).FusenText);
    QCOMPARE(r.FusenFontName, store.slot(7).FusenFontName);
    QCOMPARE(r.FusenFontSize, qint16(14));
    QCOMPARE(r.FusenFontBold, -1);
    QCOMPARE(r.FusenFontItalic, -1);
    QCOMPARE(r.FusenFontUnderline, qint16(-1));
    QCOMPARE(r.FusenFontStrikethru, qint16(-1));
    QCOMPARE(r.FusenForeColor, 0x000000FFu);
    QCOMPARE(r.FusenBackColor, 0x00FF0000u);
    QCOMPARE(r.FusenDate, 45000.0);
    QCOMPARE(r.FusenTime, QStringLiteral("12:34:56"));
    // The hidden window's in-use flag and geometry stay as staged.
    QCOMPARE(r.FusenInUse, before.FusenInUse);
    QCOMPARE(r.FusenWidth, before.FusenWidth);
    QCOMPARE(r.FusenHeight, before.FusenHeight);
    QCOMPARE(r.FusenLeft, before.FusenLeft);
    QCOMPARE(r.FusenTop, before.FusenTop);
    // Copying out of a hidden slot leaves the slot's own flag as it was.
    QCOMPARE(store.slot(7).FusenInUse, qint16(-1));
}

// On a showing copy, every field of the slot reaches the record, and both the record and the slot
// end up marked in use (-1).
void TestRecords::slotToRecShowingMarksTheSlotInUse()
{
    const Services services = fixedScreen();
    FusenStore store(services);
    store.slot(3) = someSlot();
    store.slot(3).FusenText = QStringLiteral("short"); // as a caller might assign it
    // The copy pads the short text to 512 characters, as the expected record shows.
    store.FusenSlotToRec(3, true);
    FusenRecord expected = someSlot();
    expected.FusenText = fixedText(QStringLiteral("short"), 512);
    expected.FusenInUse = -1;
    QCOMPARE(store.FusenRec, expected);
    QCOMPARE(store.slot(3).FusenInUse, qint16(-1));
}

// FusenRecToSlot copies the whole staged record into the slot and always sets the slot's
// FusenSkipResize to -1.
void TestRecords::recToSlotSetsSkipResize()
{
    const Services services = fixedScreen();
    FusenStore store(services);
    store.FusenRec = someSlot();
    store.slot(30).FusenSkipResize = 0;
    store.FusenRecToSlot(30);
    // The cast compares only the record part, because the slot carries FusenSkipResize as well.
    QCOMPARE(static_cast<const FusenRecord &>(store.slot(30)), store.FusenRec);
    QCOMPARE(store.slot(30).FusenSkipResize, qint16(-1));
    // Whatever the record holds, even the untouched staging record.
    FusenStore fresh(services);
    fresh.FusenRecToSlot(1);
    QCOMPARE(fresh.slot(1).FusenSkipResize, qint16(-1));
}

// The file holds 30 records of 588 bytes (30 x 588 = 17640). Each record, encoded with its own
// bytes passed as the previous bytes, must come back unchanged.
void TestRecords::fixtureRecordsRoundTrip()
{
    const QByteArray file = test::fixture(QStringLiteral("Petaro-real.ini"));
    QCOMPARE(file.size(), 17640);
    for (int n = 0; n < 30; ++n) {
        const QByteArray rec = file.mid(n * 588, 588);
        const auto decoded = decodeFusenRecord(rec);
        QVERIFY(decoded);
        QCOMPARE(hex(encodeFusenRecord(*decoded, rec)), hex(rec));
    }
    // The first note, as written by hand.
    const FusenRecord first = *decodeFusenRecord(file.left(588));
    QCOMPARE(visiblePart(first.FusenText),
        QStringLiteral("買い物メモ\r\n・牛乳 2本\r\n・たまご\r\n・ﾊﾟﾝ"));
    QCOMPARE(visiblePart(first.FusenFontName), QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(first.FusenLeft, -1200);
    QCOMPARE(first.FusenTop, -45);
    QCOMPARE(first.FusenDate, 45292.0);
    QCOMPARE(first.FusenTime, QStringLiteral("09:05:07"));
    // Text in its canonical form needs no help from the bytes on disk.
    QCOMPARE(encodeFusenRecord(first), file.left(588));

    const QByteArray pet = test::fixture(QStringLiteral("Saru-real.ini"));
    const SaruRecord saru = *decodeSaruRecord(pet);
    QCOMPARE(visiblePart(saru.SaruWord), QStringLiteral("サルと言ったらやっぱり孫悟空"));
    // A Genki of -3 and an Onaka of 32767 show that values outside the defaults' range are read as
    // they stand.
    QCOMPARE(saru.Genki, qint16(-3));
    QCOMPARE(saru.Onaka, qint16(32767));
    QCOMPARE(saru.SaruMinutes, 15);
    QCOMPARE(hex(encodeSaruRecord(saru, pet)), hex(pet));
}

void TestRecords::damagedRecordsRoundTrip()
{
    // Random bytes read without trouble and, written back unchanged, stay
    // exactly as they were.
    QRandomGenerator gen(42);
    for (int i = 0; i < 300; ++i) {
        QByteArray rec(588, '\0');
        for (char &c : rec)
            c = char(gen.bounded(256));
        const auto note = decodeFusenRecord(rec);
        QVERIFY(note);
        QCOMPARE(encodeFusenRecord(*note, rec), rec);
        const auto pet = decodeSaruRecord(rec);
        QVERIFY(pet);
        // Only the first 104 bytes are compared, since those are all the pet fields.
        QCOMPARE(encodeSaruRecord(*pet, rec).left(104), rec.left(104));
    }
}

void TestRecords::shortInputDecodesToNothing()
{
    // A note needs at least 588 bytes and a pet at least 104; one byte fewer decodes to an empty
    // result.
    QVERIFY(!decodeFusenRecord(QByteArray(587, 'a')));
    QVERIFY(decodeFusenRecord(QByteArray(588, 'a')));
    QVERIFY(!decodeSaruRecord(QByteArray(103, 'a')));
    QVERIFY(decodeSaruRecord(QByteArray(104, 'a')));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
