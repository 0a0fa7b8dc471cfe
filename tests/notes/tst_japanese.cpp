#include "glyphs.h"
#include "platform/desktop/inputfocus.h"
#include "platform/text/sjis.h"
#include "platform/ui/fonts.h"
#include "platform/ui/japanese.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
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
    void preeditIsNeverCommittedTwice_data();
    void preeditIsNeverCommittedTwice();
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
            if (c.size() == 1 && c != QChar(0xFFFD)
                && c.at(0).category() != QChar::Other_PrivateUse)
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
namespace {

// One thing reaching the box after the program committed the pre-edit:
// "commit:X", "preedit:X", "clear" (the pre-edit emptied), "key:X", or
// "replace:N:X" (X committed over the N characters before the cursor).
void deliver(QPlainTextEdit &box, const QString &step)
{
    const QString arg = step.section(u':', 1);
    if (step.startsWith(u"key:")) {
        QTest::keyClicks(&box, arg);
        return;
    }
    QInputMethodEvent ime(step.startsWith(u"preedit:") ? arg : QString(), {});
    if (step.startsWith(u"commit:"))
        ime.setCommitString(arg);
    if (step.startsWith(u"replace:")) {
        const int length = arg.section(u':', 0, 0).toInt();
        ime.setCommitString(step.section(u':', 2), -length, length);
    }
    QCoreApplication::sendEvent(&box, &ime);
}

} // namespace

void TestJapanese::preeditIsNeverCommittedTwice_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("text");
    // IBus commits its own copy once the reset or the focus change reaches
    // it, after Qt put the pre-edit into the box.
    QTest::newRow("the input method repeats the commit")
        << QStringList { "clear", "commit:日本語です", "clear" } << "日本語です";
    QTest::newRow("it repeats nothing") << QStringList {} << "日本語です";
    QTest::newRow("the user types on, then the same word")
        << QStringList { "preedit:にほんごです", "commit:日本語です" } << "日本語です日本語です";
    QTest::newRow("the user types a key")
        << QStringList { "key:a", "commit:日本語です" } << "日本語ですa日本語です";
    QTest::newRow("the same text committed over part of it")
        << QStringList { "replace:2:日本語です" } << "日本語日本語です";
    QTest::newRow("a different commit goes in")
        << QStringList { "commit:です", "commit:日本語です" } << "日本語ですです日本語です";
}

void TestJapanese::preeditIsNeverCommittedTwice()
{
    QFETCH(QStringList, after);
    QFETCH(QString, text);
    QPlainTextEdit box;
    deliver(box, QStringLiteral("commit:日本語です"));
    guardAgainstRecommit(&box, QStringLiteral("日本語です"));
    for (const QString &step : after)
        deliver(box, step);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deliver(box, QStringLiteral("clear"));
    QCOMPARE(box.toPlainText(), text);
}

#include "tst_japanese.moc"
