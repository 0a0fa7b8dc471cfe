#include "platform/japanese.h"

#include <QApplication>
#include <QGlyphRun>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace petaro;

class TestJapanese : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedFaceNamesShowJapanese_data();
    void storedFaceNamesShowJapanese();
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

void TestJapanese::standardButtonsSpeakJapanese()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
        QStringLiteral("ペタロに反映させる？"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
}

QTEST_MAIN(TestJapanese)
#include "tst_japanese.moc"
