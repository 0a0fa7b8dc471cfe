// The drawn pictures as the program meets them: the resources compiled into
// petaro_gui, the BMPs in the program folder, and the renderer's laying of a
// BMP onto its backdrop.

#include "platform/ui/appicons.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The pictures and icons draw their outlines in this dark brown.
constexpr QRgb outline = 0x3b2416;

int outlinePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(outline)) < 24 && qAbs(qGreen(p) - qGreen(outline)) < 24
                && qAbs(qBlue(p) - qBlue(outline)) < 24)
                ++count;
        }
    }
    return count;
}

// One drawing written to a temporary folder and rendered at 64 pixels by
// the build's own tool into the picture file named.
struct Rendering
{
    QTemporaryDir dir;
    QString picture;
    int exitCode = -1;
    QString errors;

    Rendering(const QByteArray &svg, const QString &pictureName)
    {
        const QString drawing = dir.filePath(QStringLiteral("drawing.svg"));
        QFile file(drawing);
        if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
            return;
        file.close();
        picture = dir.filePath(pictureName);
        QProcess process;
        process.start(QStringLiteral(RENDER_ART), { QStringLiteral("64"), drawing, picture });
        if (!process.waitForFinished(30000))
            return;
        exitCode = process.exitCode();
        errors = QString::fromLocal8Bit(process.readAllStandardError());
    }
};

// The icon's own pixmap of that size, or a null image when it has none.
QImage iconImage(const QIcon &icon, int size)
{
    if (!icon.availableSizes().contains(QSize(size, size)))
        return {};
    return icon.pixmap(QSize(size, size)).toImage();
}

} // namespace

class TestArt : public QObject
{
    Q_OBJECT

private slots:
    void builtInPictures_data();
    void builtInPictures();
    void pictureFiles_data();
    void pictureFiles();
    void bmpLiesOnItsBackdrop_data();
    void bmpLiesOnItsBackdrop();
    void badDrawingsFailTheBuild_data();
    void badDrawingsFailTheBuild();
};

void TestArt::builtInPictures_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("isIcon");
    using petaro::petaroEditorIcon;
    using petaro::petaroTrayIcon;
    QTest::newRow("built-in monkey") << petaro::petaroSaruPicture().toImage() << 64 << false;
    QTest::newRow("tray icon") << iconImage(petaroTrayIcon(), 32) << 32 << true;
    QTest::newRow("tray icon, high dpi") << iconImage(petaroTrayIcon(), 64) << 64 << true;
    QTest::newRow("tray icon, small") << iconImage(petaroTrayIcon(), 16) << 16 << true;
    QTest::newRow("editor icon") << iconImage(petaroEditorIcon(), 32) << 32 << true;
    QTest::newRow("editor icon, high dpi") << iconImage(petaroEditorIcon(), 64) << 64 << true;
}

// petaro_gui is a static library: its resources and compiled icons must
// still reach every program that links it, with nothing to call first.
void TestArt::builtInPictures()
{
    QFETCH(QImage, image);
    QFETCH(int, size);
    QFETCH(bool, isIcon);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    if (size >= 32)
        QVERIFY(outlinePixels(image) > size);
    // An icon is see-through around the face, so a tray shows its own
    // background there.
    if (isIcon)
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestArt::pictureFiles_data()
{
    QTest::addColumn<int>("number");
    for (int n = 1; n <= 16; ++n)
        QTest::addRow("saru%d.bmp", n) << n;
}

// Each numbered picture beside the program is a 64 × 64, 24-bit BMP with
// the monkey really drawn on it.
void TestArt::pictureFiles()
{
    QFETCH(int, number);
    QFile file(QStringLiteral(PICTURE_DIR "/saru%1.bmp").arg(number));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() >= 54);
    const auto *header = reinterpret_cast<const uchar *>(bytes.constData());
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(qFromLittleEndian<qint32>(header + 18), 64); // width
    QCOMPARE(qFromLittleEndian<qint32>(header + 22), 64); // height, bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(header + 28), quint16(24)); // bits a pixel

    const QImage image = QImage::fromData(bytes, "BMP");
    QVERIFY(!image.isNull());
    QVERIFY2(outlinePixels(image) > 150, "the monkey is missing from the picture");
}

void TestArt::bmpLiesOnItsBackdrop_data()
{
    QTest::addColumn<QString>("defs");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("plain colour") << QString() << QStringLiteral("fill=\"#abcdef\"")
                                  << QRgb(0xabcdef);
    QTest::newRow("colour in a style")
        << QString() << QStringLiteral("style=\"stroke:none; fill: #123456\"") << QRgb(0x123456);
    QTest::newRow("first stop of a gradient")
        << QStringLiteral("<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fedcba\"/>"
                          "<stop offset=\"1\" stop-color=\"#000000\"/></linearGradient>")
        << QStringLiteral("fill=\"url(#g)\"") << QRgb(0xfedcba);
}

// A BMP has no alpha channel: what the drawing leaves transparent (here the
// corners round a circular backdrop) must take the backdrop's colour, not
// turn black.
void TestArt::bmpLiesOnItsBackdrop()
{
    QFETCH(QString, defs);
    QFETCH(QString, fill);
    QFETCH(QRgb, expected);
    const Rendering rendering(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
                       "<defs>%1</defs>"
                       "<circle id=\"backdrop\" cx=\"32\" cy=\"32\" r=\"20\" %2/>"
                       "</svg>")
            .arg(defs, fill)
            .toUtf8(),
        QStringLiteral("round.bmp"));
    QVERIFY2(rendering.exitCode == 0, qPrintable(rendering.errors));
    const QImage image(rendering.picture);
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(image.pixel(0, 0) & 0xffffff, expected);
    QCOMPARE(image.pixel(63, 63) & 0xffffff, expected);
}

void TestArt::badDrawingsFailTheBuild_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    const QByteArray noBackdrop = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
                                  "<circle cx=\"32\" cy=\"32\" r=\"20\" fill=\"#ff0000\"/></svg>";
    QTest::newRow("BMP without a backdrop")
        << noBackdrop << QStringLiteral("out.bmp") << QStringLiteral("backdrop");
    QTest::newRow("not a drawing") << QByteArray("not svg at all") << QStringLiteral("out.png")
                                   << QStringLiteral("not a drawing");
    QTest::newRow("unknown picture type")
        << noBackdrop << QStringLiteral("out.gif") << QStringLiteral(".bmp, .png and .inc");
}

// A drawing the renderer cannot turn into the picture asked for stops the
// build with a message, instead of leaving a wrong or missing picture.
void TestArt::badDrawingsFailTheBuild()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, output);
    QFETCH(QString, message);
    const Rendering rendering(content, output);
    QCOMPARE(rendering.exitCode, 1);
    QVERIFY2(rendering.errors.contains(message), qPrintable(rendering.errors));
    QVERIFY(!QFile::exists(rendering.picture));
}

QTEST_MAIN(TestArt)
#include "tst_art.moc"
