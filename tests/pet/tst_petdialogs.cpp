/*
 * Drives the options dialog and the stats window of a running pet program the way a user would,
 * with clicks, key presses and menu actions. It then checks the pet's in-memory record, the saved
 * bytes and the questions the dialogs asked. OptionsFixture starts the program from a record,
 * opens the options dialog and keeps a guarded pointer to it, so a test can see the dialog
 * destroyed after its close. The options tests cover the lists, reloading on open, option buttons
 * taking effect at once, lenient reading of typed minutes against strict reading at close, and the
 * 30-byte limit of each text field. The stats tests trigger the property menu and inspect the
 * modal window from a zero-delay timer.
 */
#include "petfixture.h"

#include "pet/formoption.h"
#include "pet/formsaruproperty.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace petaro;

namespace {

// Collects the entry texts in list order, so a whole combo list can be compared in one QCOMPARE.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The options dialog of a program started on `rec`.
struct OptionsFixture : PetFixture
{
    // QPointer clears itself when the dialog is deleted, which lets a test wait for the close to
    // destroy it with QTRY_VERIFY(!dialog).
    QPointer<FormOption> dialog;

    // Call this before combo, type, setText, close or choose, since they all dereference dialog.
    void open(const SaruRecord &rec = defaultPet())
    {
        startWith(rec);
        pet().showOptions();
        dialog = pet().optionsWindow();
    }
    QComboBox *combo(const char *name) { return dialog->findChild<QComboBox *>(name); }
    void type(const char *name, const QString &text)
    {
        QLineEdit *edit = combo(name)->lineEdit();
        // Selecting all first makes the first key press replace the loaded text instead of
        // appending to it.
        edit->selectAll();
        // One key press per character, any script, as a keyboard would send.
        for (const QChar c : text) {
            // The key code stays unknown and the line edit inserts the event's text, so the dialog
            // sees each intermediate text, for example "1" and then "12".
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
    }
    // Sets the edit text without key events, for tests where only the value read at close matters.
    void setText(const char *name, const QString &text) { combo(name)->setEditText(text); }
    // On accepted input the dialog saves and goes away later; on refused input it asks the user
    // and stays open.
    void close() { QTest::mouseClick(dialog->findChild<QPushButton *>("cmndOk"), Qt::LeftButton); }
    // A click on the option's round button, where a user aims: the middle
    // of a wide option with a short caption lies beyond what answers.
    void choose(const char *name)
    {
        auto *option = dialog->findChild<QRadioButton *>(name);
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }
};

} // namespace

// Each slot builds its own fixture, so no state carries from one test to the next.
class TestPetDialogs : public QObject
{
    Q_OBJECT

private slots:
    void optionsShowTheListsAndTheSavedPet();
    void openingTheOptionsReloadsTheSavedPet();
    void optionButtonsTakeEffectAtOnce();
    void minutesFollowTheTyping_data();
    void minutesFollowTheTyping();
    void closeReadsTheMinutesStrictly_data();
    void closeReadsTheMinutesStrictly();
    void textsMustFitTheirField_data();
    void textsMustFitTheirField();
    void damagedTextLeftAsLoadedIsKept();
    void typingAtTheEndOfAFieldFits();
    void showingTheOptionsAgainBringsTheSameDialog();
    void statsWindowMadeHiddenShowsTheOldMeters();
    void statsWindowMadeByPropertyShowsTheCurrentMeters();
};

// The dialog is a non-modal tool window with no close button, which makes OK the only way out; its
// lists and the fields filled from the default pet are checked before an unchanged close.
void TestPetDialogs::optionsShowTheListsAndTheSavedPet()
{
    OptionsFixture f;
    f.open();
    QVERIFY(f.dialog);
    QCOMPARE(f.dialog->objectName(), QStringLiteral("formOption"));
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("オプション"));
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.dialog->isModal());
    QCOMPARE(f.dialog->windowType(), Qt::Tool);
    QVERIFY(!(f.dialog->windowFlags() & Qt::WindowCloseButtonHint));

    QCOMPARE(items(f.combo("combWord")),
        (QStringList { QStringLiteral("サルはサルらしく"),
            QStringLiteral("サルも木から落ちたくない"),
            QStringLiteral("サルと言ったらやっぱり孫悟空") }));
    QCOMPARE(items(f.combo("combFriend")),
        (QStringList { QStringLiteral("沙悟浄"), QStringLiteral("猪八戒"),
            QStringLiteral("チンパンジーちゃん"), QStringLiteral("ゴリラさん"),
            QStringLiteral("マントヒヒ殿"), QStringLiteral("オランウータン様"),
            QStringLiteral("ぞうさん") }));
    QCOMPARE(items(f.combo("combWaza")),
        (QStringList { QStringLiteral("にょいぼう"), QStringLiteral("分身の術"),
            QStringLiteral("きんとうん") }));
    const QStringList minutes = items(f.combo("combFun"));
    // The entries run from " 1" to " 60" with one leading space each.
    QCOMPARE(minutes.size(), 60);
    QCOMPARE(minutes.first(), QStringLiteral(" 1"));
    QCOMPARE(minutes.last(), QStringLiteral(" 60"));

    // The saved texts without their filler, the minutes without a space.
    QCOMPARE(f.combo("combWord")->currentText(), QStringLiteral("サルはサルらしく"));
    QCOMPARE(f.combo("combFriend")->currentText(), QStringLiteral("ぞうさん"));
    QCOMPARE(f.combo("combFun")->currentText(), QStringLiteral("1"));
    QVERIFY(f.dialog->findChild<QRadioButton *>("optnOn")->isChecked());
    QVERIFY(f.dialog->findChild<QRadioButton *>("optnKoeon")->isChecked());

    // Closing without a change writes the same pet back.
    const QByteArray before = f.petBytes();
    f.close();
    QCOMPARE(f.petBytes(), before);
    // Deletion is deferred, so QTRY_VERIFY waits on the QPointer rather than checking at once.
    QTRY_VERIFY(!f.dialog);
    QVERIFY(!f.pet().optionsWindow());
}

// Genki set to 25 only in memory is replaced by the saved 0 when the dialog opens, because
// showOptions reloads the stored record.
void TestPetDialogs::openingTheOptionsReloadsTheSavedPet()
{
    OptionsFixture f;
    f.startWith(petWith(0, 10, 10));
    f.saru().Genki = 25;
    f.saru().SaruDead = -1;
    f.saru().SaruPict = 7;
    f.saru().SaruTick = 3;
    f.pet().showOptions();

    QCOMPARE(f.stats(), (QList<int> { 0, 10, 10 }));
    // The run-time state stays: a dead pet stays dead.
    QCOMPARE(f.saru().SaruDead, qint16(-1));
    QCOMPARE(f.saru().SaruPict, qint16(7));
    QCOMPARE(f.saru().SaruTick, qint16(3));
}

// The radio buttons write SaruOn and SaruVoice as soon as they are clicked; 0 is off and -1 is on.
void TestPetDialogs::optionButtonsTakeEffectAtOnce()
{
    OptionsFixture f;
    f.open();
    f.choose("optnOff");
    f.choose("optnKoeoff");
    QCOMPARE(f.saru().SaruOn, qint16(0));
    QCOMPARE(f.saru().SaruVoice, qint16(0));

    // The pet window's "閉じる" saves them while the dialog is still open.
    f.window().cmndOkClick();
    // Both 16-bit fields reach the file as two zero bytes each.
    QCOMPARE(f.petBytes().mid(90, 2), QByteArray(2, '\0'));
    QCOMPARE(f.petBytes().mid(102, 2), QByteArray(2, '\0'));

    f.choose("optnOn");
    QCOMPARE(f.saru().SaruOn, qint16(-1));
}

// Typed text is read leniently as each character arrives: the leading number is taken, halves
// round to even, and text without a number gives 0.
void TestPetDialogs::minutesFollowTheTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("minutes");

    QTest::newRow("plain") << QStringLiteral("15") << 15;
    QTest::newRow("2.5 halves to even") << QStringLiteral("2.5") << 2;
    QTest::newRow("3.5 halves to even") << QStringLiteral("3.5") << 4;
    QTest::newRow("leading number of 12分") << QStringLiteral("12分") << 12;
    QTest::newRow("no number gives 0") << QStringLiteral("abc") << 0;
    QTest::newRow("negative") << QStringLiteral("-3") << -3;
    // Eleven nines are typed one at a time, and from the tenth on the value no longer fits 32
    // bits, so the value after the ninth press, 999999999, stays.
    QTest::newRow("beyond 32 bits keeps the last") << QStringLiteral("99999999999") << 999999999;
}

void TestPetDialogs::minutesFollowTheTyping()
{
    QFETCH(QString, typed);
    QFETCH(int, minutes);

    OptionsFixture f;
    f.open();
    f.type("combFun", typed);
    QCOMPARE(f.saru().SaruMinutes, minutes);
    // Picking from the list is read only at "閉じる".
    f.combo("combFun")->setCurrentIndex(9);
    QCOMPARE(f.saru().SaruMinutes, minutes);
    f.close();
    // Index 9 is the entry " 10", since entries start at " 1", so the close stores 10 whatever was
    // typed.
    QCOMPARE(decodeSaruRecord(f.petBytes())->SaruMinutes, 10);
}

// At close the whole text, blanks trimmed, must be a number within 32 bits; trailing text, an
// empty field or an overflow is refused, while halves still round to even.
void TestPetDialogs::closeReadsTheMinutesStrictly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("minutes");

    QTest::newRow("list entry ' 5'") << QStringLiteral(" 5") << true << 5;
    QTest::newRow("Load's form '5'") << QStringLiteral("5") << true << 5;
    QTest::newRow("blanks around") << QStringLiteral(" 7 ") << true << 7;
    QTest::newRow("2.5 halves to even") << QStringLiteral("2.5") << true << 2;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before the
    // minus applies.
    QTest::newRow("lowest 32-bit") << QStringLiteral("-2147483648") << true << -2147483647 - 1;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("not a number") << QStringLiteral("abc") << false << 0;
    QTest::newRow("trailing text") << QStringLiteral("5分") << false << 0;
    QTest::newRow("beyond 32 bits") << QStringLiteral("2147483648") << false << 0;
}

void TestPetDialogs::closeReadsTheMinutesStrictly()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, minutes);

    OptionsFixture f;
    f.open();
    // The word field is changed too, so a refused close can be seen taking no field at all into
    // the pet.
    f.setText("combWord", QStringLiteral("サルも木から落ちたくない"));
    f.setText("combFun", text);
    const QByteArray before = f.petBytes();
    f.close();

    if (accepted) {
        QVERIFY(f.dialogs.asked.isEmpty());
        QCOMPARE(decodeSaruRecord(f.petBytes())->SaruMinutes, minutes);
        QTRY_VERIFY(!f.dialog);
        return;
    }
    // A refusal records two strings: the dialog title first, then a text that names the minute
    // field.
    QCOMPARE(f.dialogs.asked.size(), 2);
    QCOMPARE(f.dialogs.asked.first(), QStringLiteral("オプション"));
    QVERIFY(f.dialogs.asked.last().contains(QStringLiteral("おさるちゃんタイム")));
    // Nothing saved, nothing taken into the pet, the dialog still open.
    QCOMPARE(f.petBytes(), before);
    QCOMPARE(f.saru().SaruWord, defaultPet().SaruWord);
    // Flushes deferred deletions first, so the check below would catch a dialog already scheduled
    // for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.dialog);
    QVERIFY(f.dialog->isVisible());
}

// Each text field holds 30 bytes of Shift-JIS. A kanji takes two bytes and an ASCII letter one.
// Trailing spaces are filler that does not count, but anything typed after them does.
void TestPetDialogs::textsMustFitTheirField_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("14 kanji, 28 bytes")
        << QStringLiteral("combWord") << QStringLiteral("サルと言ったらやっぱり孫悟空") << true;
    QTest::newRow("15 kanji, 30 bytes")
        << QStringLiteral("combFriend") << QString(15, QChar(0x733F)) << true;
    QTest::newRow("16 kanji, 32 bytes")
        << QStringLiteral("combFriend") << QString(16, QChar(0x733F)) << false;
    QTest::newRow("30 ASCII") << QStringLiteral("combWaza") << QString(30, QLatin1Char('a'))
                              << true;
    QTest::newRow("31 ASCII") << QStringLiteral("combWaza") << QString(31, QLatin1Char('a'))
                              << false;
    QTest::newRow("filler spaces do not count")
        << QStringLiteral("combWord") << QString(15, QChar(0x733F)) + QString(20, QLatin1Char(' '))
        << true;
    // "にょいぼう" is 10 bytes; with 20 spaces and "x" that makes 31 bytes, one too many, because the
    // spaces are no longer trailing.
    QTest::newRow("text typed after the filler")
        << QStringLiteral("combWord")
        << QStringLiteral("にょいぼう") + QString(20, QLatin1Char(' ')) + QStringLiteral("x")
        << false;
    QTest::newRow("a question mark is kept")
        << QStringLiteral("combWord") << QStringLiteral("なに?") << true;
    // A character outside Shift-JIS is refused, while the typed "?" above is kept as text.
    QTest::newRow("no Shift-JIS form")
        << QStringLiteral("combWord") << QStringLiteral("サル\U0001F412") << false;
}

void TestPetDialogs::textsMustFitTheirField()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    OptionsFixture f;
    f.open();
    const QByteArray before = f.petBytes();
    f.setText(qPrintable(box), text);
    f.close();

    // The fields lie at 0, 30 and 60 in the file, 30 bytes each, in the order word, friend, waza.
    const int offset = box == QLatin1String("combWord") ? 0
        : box == QLatin1String("combFriend")            ? 30
                                                        : 60;
    if (accepted) {
        QVERIFY(f.dialogs.asked.isEmpty());
        // Every character the user saw reaches the file.
        const QString stored = sjis::decode(f.petBytes().mid(offset, 30));
        // Both sides are right-trimmed because the stored field is padded with spaces to 30 bytes.
        QCOMPARE(rtrimSpaces(stored), rtrimSpaces(text));
        return;
    }
    QCOMPARE(f.dialogs.asked.size(), 2);
    QCOMPARE(f.petBytes(), before);
    QVERIFY(f.dialog);
    QVERIFY(f.dialog->isVisible());
}

// The word field's first bytes are not valid Shift-JIS, so the combo shows U+FFFD. Closing without
// a change still writes the original 30 bytes back and does not re-encode the shown text.
void TestPetDialogs::damagedTextLeftAsLoadedIsKept()
{
    OptionsFixture f;
    QByteArray bytes = encodeSaruRecord(defaultPet());
    bytes[0] = char(0x82);
    bytes[1] = char(0xFF); // no such character
    f.writePetBytes(bytes);
    f.start();
    f.pet().showOptions();
    f.dialog = f.pet().optionsWindow();
    QVERIFY(f.combo("combWord")->currentText().startsWith(QChar(0xFFFD)));

    f.close();
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(f.petBytes().left(30), bytes.left(30));
}

// The combo shows the waza without its filler, so End lands right after "分身の術" and "!!!" still
// fits; stored back, the text is padded to SaruTextWidth again.
void TestPetDialogs::typingAtTheEndOfAFieldFits()
{
    OptionsFixture f;
    f.open();
    QLineEdit *edit = f.combo("combWaza")->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("!!!"));
    f.close();
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(f.saru().SaruWaza, fixedText(QStringLiteral("分身の術!!!"), SaruTextWidth));
}

// A second showOptions while the dialog exists hands back the same object.
void TestPetDialogs::showingTheOptionsAgainBringsTheSameDialog()
{
    OptionsFixture f;
    f.open();
    f.saru().Genki = 30;
    f.pet().showOptions();
    QCOMPARE(f.pet().optionsWindow(), f.dialog.data());
    // No second Load: the pet is not reloaded.
    QCOMPARE(f.saru().Genki, qint16(30));
}

// A random change before any window is shown makes the stats window, hidden. Care given later
// leaves its meters as they were, and the property menu then shows those old meters.
void TestPetDialogs::statsWindowMadeHiddenShowsTheOldMeters()
{
    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    f.random.setDraws({ 0.5, 0.5 }); // genki loses 1
    f.pet().SaruRandomChange();
    QPointer<FormSaruproperty> stats = f.pet().statsWindow();
    QVERIFY(stats);
    QVERIFY(!stats->isVisible());
    QCOMPARE(stats->objectName(), QStringLiteral("formSaruproperty"));
    // Genki 9 after the loss of 1 falls in the 5-to-9 band, two stars.
    QCOMPARE(stats->meter(StatGenki), QStringLiteral("☆☆"));

    // Fed while the stats window waits hidden: it keeps the old meters.
    f.random.setDraws({ 0.9999, 0.9999, 0.0 });
    w.care(SaruCare::Gohan);
    // Gohan with these draws adds 4, 4 and 0: 9+4=13, 10+4=14 and 10, which would show three stars
    // each if recomputed.
    QCOMPARE(f.stats(), (QList<int> { 13, 14, 10 }));

    QStringList seen;
    bool modal = false;
    // The property menu runs the window modally and returns only when it closes, so the checks run
    // from a zero-delay timer inside that loop.
    QTimer::singleShot(0, [&] {
        modal = stats->isVisible() && stats->isModal();
        for (SaruStat s : { StatGenki, StatOnaka, StatSituke })
            seen << stats->meter(s);
        // Escape closes it as "閉じる" does: it only shows.
        QTest::keyClick(stats, Qt::Key_Escape);
    });
    f.item("menuProperty")->trigger();

    QVERIFY(modal);
    QCOMPARE(
        seen, (QStringList { QStringLiteral("☆☆"), QStringLiteral("☆☆☆"), QStringLiteral("☆☆☆") }));
    // Closing deletes the stats window, so both the QPointer and the program's own pointer are
    // cleared.
    QVERIFY(!stats);
    QVERIFY(!f.pet().statsWindow());
}

// With no earlier stats window, the property menu builds one from the current stats: 40 gives nine
// stars, 4 gives one and -5 gives none.
void TestPetDialogs::statsWindowMadeByPropertyShowsTheCurrentMeters()
{
    PetFixture f;
    f.startWith(petWith(40, 4, -5));
    f.window();
    QStringList seen;
    QTimer::singleShot(0, [&] {
        FormSaruproperty *stats = f.pet().statsWindow();
        QVERIFY(stats);
        // Display only: nothing to type into or tab to, the stars not greyed.
        const auto *box = stats->findChild<QLineEdit *>("textGenki");
        QVERIFY(box->isReadOnly() && box->isEnabled());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        for (SaruStat s : { StatGenki, StatOnaka, StatSituke })
            seen << stats->meter(s);
        QTest::mouseClick(stats->findChild<QPushButton *>("cmndTojiru"), Qt::LeftButton);
    });
    f.item("menuProperty")->trigger();
    QCOMPARE(seen, (QStringList { QString(9, QChar(0x2606)), QStringLiteral("☆"), QString() }));
    QVERIFY(!f.pet().statsWindow());
}

QTEST_MAIN(TestPetDialogs)
#include "tst_petdialogs.moc"
