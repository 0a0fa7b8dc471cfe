// Number conversions, dates and times, and the random source.

#include "core/clock.h"
#include "platform/text/convert.h"
#include "support/scriptedrandom.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace petaro;

namespace {
// Infinity and NaN, for rows whose values lie outside the finite range.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class TestConvert : public QObject
{
    Q_OBJECT

private slots:
    void numberToText_data();
    void numberToText();
    void leadingNumber_data();
    void leadingNumber();
    void wholeNumber_data();
    void wholeNumber();
    void wholeConversions_data();
    void wholeConversions();
    void floorInt_data();
    void floorInt();
    void centredStart_data();
    void centredStart();
    void saturatingAdd();
    void oleDates_data();
    void oleDates();
    void dateFromOleFractionsAndNonsense();
    void dateAndTimeTexts();
    void sequenceRandomHasAFixedStart();
    void scriptedRandom();
};

// numberWithSign puts a space where a non-negative value has no minus sign; numberText omits it.
// Negative zero prints as plain zero in both.
void TestConvert::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("withSign");
    QTest::addColumn<QString>("plain");
    QTest::newRow("zero") << 0.0 << " 0"
                          << "0";
    QTest::newRow("negative zero") << -0.0 << " 0"
                                   << "0";
    QTest::newRow("five") << 5.0 << " 5"
                          << "5";
    QTest::newRow("sixty") << 60.0 << " 60"
                           << "60";
    QTest::newRow("minus five") << -5.0 << "-5"
                                << "-5";
    QTest::newRow("fraction") << 2.5 << " 2.5"
                              << "2.5";
    QTest::newRow("negative fraction") << -0.25 << "-0.25"
                                       << "-0.25";
    // The 32-bit minimum is written out in full, with no exponent form.
    QTest::newRow("32-bit minimum") << -2147483648.0 << "-2147483648"
                                    << "-2147483648";
}

void TestConvert::numberToText()
{
    QFETCH(double, value);
    QFETCH(QString, withSign);
    QFETCH(QString, plain);
    QCOMPARE(numberWithSign(value), withSign);
    QCOMPARE(numberText(value), plain);
}

// leadingNumber reads the longest number after leading blanks and tabs and ignores the rest; text
// with no digits at the start reads as 0.
void TestConvert::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("digits") << "5" << 5.0;
    QTest::newRow("list entry with a space") << " 60" << 60.0;
    QTest::newRow("blanks and tab skipped") << " \t 8" << 8.0;
    QTest::newRow("stops at a letter") << "2.5abc" << 2.5;
    QTest::newRow("stops at an inner space") << "12 34" << 12.0;
    QTest::newRow("negative") << "-3x" << -3.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // An e with no exponent digits after it is left unread, so "1e" reads as 1.
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    // Only ASCII digits count as digits.
    QTest::newRow("full-width digits are not a number") << "１２" << 0.0;
    // An exponent beyond the double range gives infinity, not 0.
    QTest::newRow("beyond a double") << "1e999" << kInf;
}

void TestConvert::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(petaro::leadingNumber(text), number);
}

// Unlike leadingNumber, wholeNumber needs the whole text to be a single number with optional
// spaces around it: "5x" gives no value here, while leadingNumber reads it as 5.
void TestConvert::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("number");
    QTest::newRow("digits") << "5" << true << 5.0;
    QTest::newRow("spaces around") << "  15 " << true << 15.0;
    QTest::newRow("negative") << "-7" << true << -7.0;
    QTest::newRow("fraction") << "2.5" << true << 2.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("spaces only") << "   " << false << 0.0;
    QTest::newRow("trailing letter") << "5x" << false << 0.0;
    QTest::newRow("thousands separator") << "1,000" << false << 0.0;
    QTest::newRow("inner space") << "1 0" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    // Overflow still counts as a number: "-1e999" gives minus infinity.
    QTest::newRow("beyond a double") << "-1e999" << true << -kInf;
}

void TestConvert::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, number);
    const std::optional<double> v = petaro::wholeNumber(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, number);
}

// Both conversions round half to even before the range check. 32767.5 rounds to 32768, which fails
// 16 bits but fits 32; -32768.5 rounds to the even -32768 and fits.
void TestConvert::wholeConversions_data()
{
    // -99999 in a column means "does not fit".
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("as16");
    QTest::addColumn<qint64>("as32");
    QTest::newRow("2.5 to even") << 2.5 << 2 << qint64(2);
    QTest::newRow("3.5 to even") << 3.5 << 4 << qint64(4);
    QTest::newRow("0.5 to even") << 0.5 << 0 << qint64(0);
    QTest::newRow("-2.5 to even") << -2.5 << -2 << qint64(-2);
    QTest::newRow("-3.5 to even") << -3.5 << -4 << qint64(-4);
    // A font size of 10.5 rounds down to 10, while 11.5 rounds up to 12.
    QTest::newRow("10.5 font size") << 10.5 << 10 << qint64(10);
    QTest::newRow("11.5 font size") << 11.5 << 12 << qint64(12);
    QTest::newRow("2.6 up") << 2.6 << 3 << qint64(3);
    QTest::newRow("16-bit top") << 32767.4 << 32767 << qint64(32767);
    QTest::newRow("16-bit top rounds out") << 32767.5 << -99999 << qint64(32768);
    QTest::newRow("16-bit bottom to even") << -32768.5 << -32768 << qint64(-32768);
    QTest::newRow("below 16 bits") << -32769.0 << -99999 << qint64(-32769);
    // 2147483646.5 rounds to the even 2147483646 and fits, while 2147483647.5 rounds up to
    // 2147483648 and fails.
    QTest::newRow("32-bit top") << 2147483646.5 << -99999 << qint64(2147483646);
    QTest::newRow("32-bit top rounds out") << 2147483647.5 << -99999 << qint64(-99999);
    QTest::newRow("32-bit bottom") << -2147483648.4 << -99999 << qint64(-2147483648);
    // Infinity and NaN fit neither width.
    QTest::newRow("infinity") << kInf << -99999 << qint64(-99999);
    QTest::newRow("not a number") << kNaN << -99999 << qint64(-99999);
}

void TestConvert::wholeConversions()
{
    QFETCH(double, value);
    QFETCH(int, as16);
    QFETCH(qint64, as32);
    const auto v16 = toInt16(value);
    const auto v32 = toInt32(value);
    QCOMPARE(v16 ? int(*v16) : -99999, as16);
    QCOMPARE(v32 ? qint64(*v32) : qint64(-99999), as32);
    // Wherever a 32-bit result exists, roundHalfEven must give the same value as a double.
    if (v32)
        QCOMPARE(roundHalfEven(value), double(*v32));
}

// floorInt rounds toward minus infinity, so -2.1 gives -3. Values beyond int clamp to its limits,
// and NaN gives 0.
void TestConvert::floorInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("floor");
    QTest::newRow("positive fraction") << 2.7 << 2;
    QTest::newRow("negative fraction") << -2.1 << -3;
    QTest::newRow("whole") << 5.0 << 5;
    QTest::newRow("negative zero") << -0.0 << 0;
    // 4.0 / 5 is just under 1, so it floors to 0.
    QTest::newRow("n / 5 just below 1") << 4.0 / 5 << 0;
    QTest::newRow("huge") << 1e20 << std::numeric_limits<int>::max();
    QTest::newRow("huge negative") << -1e20 << std::numeric_limits<int>::min();
    QTest::newRow("not a number") << kNaN << 0;
}

void TestConvert::floorInt()
{
    QFETCH(double, value);
    QFETCH(int, floor);
    QCOMPARE(petaro::floorInt(value), floor);
}

// The difference screen - window is rounded half to even, then halved toward zero. For example,
// 15360 - 4000 = 11360 gives 5680, 12001 - 4000 = 8001 gives 4000, and 3997 - 4000 = -3 gives -1.
// With 12001.5, the difference 8001.5 rounds to 8002, giving 4001.
void TestConvert::centredStart_data()
{
    QTest::addColumn<double>("screen");
    QTest::addColumn<double>("window");
    QTest::addColumn<int>("start");
    QTest::newRow("even difference") << 15360.0 << 4000.0 << 5680;
    QTest::newRow("odd difference drops the half") << 12001.0 << 4000.0 << 4000;
    QTest::newRow("window wider than the screen") << 3000.0 << 4000.0 << -500;
    QTest::newRow("minus one halves toward zero") << 3999.0 << 4000.0 << 0;
    QTest::newRow("minus three halves toward zero") << 3997.0 << 4000.0 << -1;
    QTest::newRow("half difference to even, down") << 12000.5 << 4000.0 << 4000;
    QTest::newRow("half difference to even, up") << 12001.5 << 4000.0 << 4001;
}

void TestConvert::centredStart()
{
    QFETCH(double, screen);
    QFETCH(double, window);
    QFETCH(int, start);
    QCOMPARE(petaro::centredStart(screen, window), start);
}

// The sum clamps at either 16-bit limit instead of wrapping; an addend beyond 16 bits, as in -5 +
// 100000, clamps too.
void TestConvert::saturatingAdd()
{
    QCOMPARE(saturatingAdd16(10, 5), qint16(15));
    QCOMPARE(saturatingAdd16(32767, 1), qint16(32767));
    QCOMPARE(saturatingAdd16(-32768, -1), qint16(-32768));
    QCOMPARE(saturatingAdd16(-5, 100000), qint16(32767));
}

// Day 0 is 30 December 1899, and earlier days count as negative.
void TestConvert::oleDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("ole");
    QTest::newRow("day 0") << QDate(1899, 12, 30) << 0.0;
    QTest::newRow("day 1") << QDate(1899, 12, 31) << 1.0;
    QTest::newRow("before day 0") << QDate(1899, 12, 29) << -1.0;
    // Counting on from day 0, 28 February 1900 is day 60, so 1 March 1900 is day 61 with no 29
    // February in between.
    QTest::newRow("1 March 1900") << QDate(1900, 3, 1) << 61.0;
    QTest::newRow("2000") << QDate(2000, 1, 1) << 36526.0;
    QTest::newRow("2024") << QDate(2024, 1, 1) << 45292.0;
    QTest::newRow("leap day") << QDate(2024, 2, 29) << 45351.0;
}

void TestConvert::oleDates()
{
    QFETCH(QDate, date);
    QFETCH(double, ole);
    QCOMPARE(oleDate(date), ole);
    QCOMPARE(dateFromOle(ole), date);
}

void TestConvert::dateFromOleFractionsAndNonsense()
{
    // A fraction is a time of day; it never moves the day.
    QCOMPARE(dateFromOle(45292.75), QDate(2024, 1, 1));
    // For -1.5 the whole part -1 decides the day, giving 29 December, not its floor -2.
    QCOMPARE(dateFromOle(-1.5), QDate(1899, 12, 29));
    // NaN and days far out of range give an invalid date, and shortDateText then gives empty text.
    QVERIFY(!dateFromOle(kNaN).isValid());
    QVERIFY(!dateFromOle(1e300).isValid());
    QCOMPARE(shortDateText(kNaN), QString());
    // shortDateText uses the system locale's short format.
    QCOMPARE(shortDateText(45292.0),
        QLocale::system().toString(QDate(2024, 1, 1), QLocale::ShortFormat));
}

void TestConvert::dateAndTimeTexts()
{
    // printDateText writes month-day-year with a four-digit, zero-padded year; timeText drops
    // milliseconds without rounding.
    QCOMPARE(printDateText(QDate(2024, 10, 1)), QStringLiteral("10-01-2024"));
    QCOMPARE(printDateText(QDate(987, 3, 4)), QStringLiteral("03-04-0987"));
    QCOMPARE(timeText(QTime(9, 5, 7)), QStringLiteral("09:05:07"));
    QCOMPARE(timeText(QTime(23, 59, 59, 999)), QStringLiteral("23:59:59"));
    QCOMPARE(timeText(QTime(0, 0)), QStringLiteral("00:00:00"));
}

void TestConvert::sequenceRandomHasAFixedStart()
{
    // Every run draws the same sequence from the same start: draws 1, 2, 3,
    // 1,000 and 100,000 of state = (state * 0x43FD43FD + 0xC39EC3) mod 2^24
    // from 0x50000, worked out apart from the program.
    const QList<std::pair<int, int>> known = { { 1, 11837123 }, { 2, 8949370 }, { 3, 9722709 },
        { 1000, 7849384 }, { 100000, 10507168 } };
    // The second run uses a fresh source and must repeat the same values, so the start does not
    // depend on earlier instances.
    for (int run = 0; run < 2; ++run) {
        SequenceRandom random;
        int drawn = 0;
        for (const auto &[n, state] : known) {
            double r = 0;
            // The draws between checkpoints are skipped, so the known list must be in ascending
            // order of n.
            while (drawn < n) {
                r = random.next();
                ++drawn;
            }
            // Each draw is the new state divided by 2^24, so it lies in [0, 1).
            QCOMPARE(r, state / 16777216.0);
        }
    }
}

void TestConvert::scriptedRandom()
{
    // An empty script returns 0. Once a script runs out, its last value repeats; drawn() counts
    // every call, repeats included; setDraws replaces the script.
    ScriptedRandom none;
    QCOMPARE(none.next(), 0.0);
    ScriptedRandom r({ 0.1, 0.7 });
    QCOMPARE(r.next(), 0.1);
    QCOMPARE(r.next(), 0.7);
    QCOMPARE(r.next(), 0.7);
    QCOMPARE(r.drawn(), 3);
    r.setDraws({ 0.3 });
    QCOMPARE(r.next(), 0.3);
}

QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
