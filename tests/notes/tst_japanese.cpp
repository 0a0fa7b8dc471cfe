#include "glyphs.h"
#include "text/sjis.h"
#include "ui/fonts.h"
#include "ui/japanese.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace petaro;

class TestJapanese : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedFaceNamesShowJapanese_data();
    void storedFaceNamesShowJapanese();
    void standInsDrawTheSameWithoutTheShaper_data();
    void standInsDrawTheSameWithoutTheShaper();
    void standardButtonsSpeakJapanese();
};

void TestJapanese::initTestCase()
{
    // The tests run with LANG=C.UTF-8: the translation comes whatever the
    // system's language.
    installJapanese(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void TestJapanese::storedFaceNamesShowJapanese_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QStringList>("shownWith");
    QTest::newRow("proportional") << QStringLiteral("ＭＳ Ｐゴシック")
                                  << QStringList { "IPAPGothic", "Noto Sans CJK JP" };
    QTest::newRow("fixed") << QStringLiteral("ＭＳ ゴシック")
                           << QStringList { "IPAGothic", "Noto Sans Mono CJK JP" };
}

void TestJapanese::storedFaceNamesShowJapanese()
{
    QFETCH(QString, face);
    QFETCH(QStringList, shownWith);
    QFont font(face);
    QVERIFY2(shownWith.contains(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));
    font.setPointSize(9);
    QTextLayout layout(QStringLiteral("買い物メモ：ｶﾀｶﾅ、漢字とＡＢＣ 123"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    int missing = 0;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QList<quint32> indexes = run.glyphIndexes();
        glyphs += int(indexes.size());
        missing += int(std::count(indexes.begin(), indexes.end(), 0u));
    }
    QVERIFY(glyphs >= 20);
    QCOMPARE(missing, 0);
    // The note keeps the face name it stored.
    QCOMPARE(font.family(), face);
}

void TestJapanese::standInsDrawTheSameWithoutTheShaper_data()
{
    storedFaceNamesShowJapanese_data();
}

// Notes in the stand-ins skip the shaper; that must not move or change a
// glyph of any text a record can hold.
void TestJapanese::standInsDrawTheSameWithoutTheShaper()
{
    QFETCH(QString, face);
    // Every character a record can hold, and Latin pairs a font could kern.
    QString text = QStringLiteral("AV To Wa fi ffl Yo. LT Te ");
    for (int b = 0x20; b <= 0xDF; ++b) {
        if (b < 0x7F || b >= 0xA1)
            text += sjis::decode(QByteArray(1, char(b)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const QString c = sjis::decode(QByteArray().append(char(lead)).append(char(trail)));
            // The user-defined area has no glyphs in any font.
            if (c.size() == 1 && c != QChar(0xFFFD) && c.at(0).category() != QChar::Other_PrivateUse)
                text += c;
        }
    }

    const QFont quick = faceFont(face, 9);
    QVERIFY(quick.styleStrategy() & QFont::PreferNoShaping);
    QFont shaped = quick;
    shaped.setStyleStrategy(QFont::PreferDefault);
    const auto drawn = placedGlyphs(text, quick);
    QVERIFY(drawn.size() > 7000);
    QVERIFY(drawn == placedGlyphs(text, shaped));
}

void TestJapanese::standardButtonsSpeakJapanese()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
        QStringLiteral("ペタロに反映させる？"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
}

QTEST_MAIN(TestJapanese)
#include "tst_japanese.moc"
