// Twips and pixels on the primary screen.

#include "platform/ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace petaro;

// Each private slot runs as one test function, and the `_data` slots supply the rows for the
// function of the same name.
class TestTwips : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a DPI set by one row does not reach the next.
    // `screenSizeAndResolution` expects the screen's own logical DPI at its start, and it gets
    // that after this reset to 0.
    void cleanup() { twips::setDpiOverride(0); }
    void pixelsSurviveTheTripThroughTwips_data();
    void pixelsSurviveTheTripThroughTwips();
    void screenSizeAndResolution();
    void centred_data();
    void centred();
};

void TestTwips::pixelsSurviveTheTripThroughTwips_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("perPixel");
    // There are 1440 twips to an inch, so at 96 dpi a pixel is 1440 / 96 = 15 twips.
    QTest::newRow("96 dpi") << 96.0 << 15.0;
    QTest::newRow("120 dpi") << 120.0 << 12.0;
    QTest::newRow("144 dpi") << 144.0 << 10.0;
    QTest::newRow("72 dpi") << 72.0 << 20.0;
    // 1440 / 110 ≈ 13.09 twips per pixel, so the twips are not whole and each pixel must still
    // round back to itself.
    QTest::newRow("110 dpi, not a whole number") << 110.0 << 1440.0 / 110;
    QTest::newRow("175 dpi") << 175.0 << 1440.0 / 175;
}

void TestTwips::pixelsSurviveTheTripThroughTwips()
{
    QFETCH(double, dpi);
    QFETCH(double, perPixel);
    twips::setDpiOverride(dpi);
    QCOMPARE(twips::perPixelX(), perPixel);
    QCOMPARE(twips::perPixelY(), perPixel);
    // Checks every pixel from -4000 to 4000 on both axes, negatives included, and stops at the
    // first value that comes back different.
    for (int px = -4000; px <= 4000; ++px) {
        if (twips::toPixelsX(twips::toTwipsX(px)) != px
            || twips::toPixelsY(twips::toTwipsY(px)) != px)
            QFAIL(qPrintable(QStringLiteral("%1 px drifts").arg(px)));
    }
    const QRect tw(twips::toTwips(QPoint(-13, 7)), twips::toTwips(QSize(301, 97)));
    QCOMPARE(twips::toPixels(tw), QRect(-13, 7, 301, 97));
}

void TestTwips::screenSizeAndResolution()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(twips::perPixelX(), 1440.0 / screen->logicalDotsPerInchX());
    twips::setDpiOverride(96);
    QCOMPARE(twips::screenSize(), screen->size() * 15);
}

void TestTwips::centred_data()
{
    // The offscreen screen is 800 x 800 pixels: 12000 x 12000 twips at 96 dpi.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("place");
    // (12000 − 4000) / 2 = 4000 and (12000 − 1200) / 2 = 5400.
    QTest::newRow("default note") << QSize(4000, 1200) << QPoint(4000, 5400);
    // (12000 − 4001) / 2 = 3999.5, which becomes 3999.
    QTest::newRow("odd differences drop the half") << QSize(4001, 1201) << QPoint(3999, 5399);
    // (12000 − 12001) / 2 = −0.5 becomes 0, and −1.5 becomes −1: the half is dropped toward zero,
    // also below it.
    QTest::newRow("a little larger than the screen") << QSize(12001, 12003) << QPoint(0, -1);
    // (12000 − 14000) / 2 = −1000, so the window hangs off both sides equally.
    QTest::newRow("larger than the screen") << QSize(14000, 13000) << QPoint(-1000, -500);
}

void TestTwips::centred()
{
    QFETCH(QSize, window);
    QFETCH(QPoint, place);
    twips::setDpiOverride(96);
    // Confirms the 800 × 800 screen at 15 twips per pixel, which every row's expected place
    // assumes.
    QCOMPARE(twips::screenSize(), QSize(12000, 12000));
    QCOMPARE(twips::centred(window), place);
}

QTEST_MAIN(TestTwips)
#include "tst_twips.moc"
