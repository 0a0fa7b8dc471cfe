/*
 * Drives the note's right-click menu from end to end. Each test builds a fresh program through
 * Fixture, points the menu chooser at one item by its object name and runs FusenPopupMenu. It then
 * checks the note's slot in memory, the bytes of its record in Petaro.ini, its window and the list
 * of dialogs TestDialogs recorded. Dialog answers come from queues in ScriptedDialogs, so an empty
 * queue acts as a cancelled dialog, and the fixed clock makes every date and time stamp
 * predictable. A few tests open FontColorDialog on its own to check its face, style and key
 * handling without the menu.
 */
#include "app/app.h"
#include "appstart.h"
#include "core/fusenstore.h"
#include "notes/noteeditor.h"
#include "notes/notemenu.h"
#include "notes/notewindow.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/colors.h"
#include "platform/ui/fontcolordialog.h"
#include "platform/ui/twips.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"
#include "tray/trayhost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace petaro;

namespace {

// The dialogs of a run, answered by the test; `during` runs while a colour
// or font dialog is open, as other windows' handlers may.
class TestDialogs final : public Dialogs
{
public:
    // Holds the queued answers and records which dialogs were asked; tests fill fontAnswers and
    // colorAnswers and read asked and fontPresets.
    ScriptedDialogs scripted;
    // Empty by default; when set it runs before each colour or font answer is taken, so a test can
    // change program state while the dialog is open, as commandsStayOnTheirNote does when it moves
    // the current note.
    std::function<void()> during;

    bool askYesNo(QWidget *p, const QString &t, const QString &x) override
    {
        return scripted.askYesNo(p, t, x);
    }
    void inform(QWidget *p, const QString &t, const QString &x, bool w) override
    {
        scripted.inform(p, t, x, w);
    }
    // The hook runs first and the queued answer is taken after it, so the answer arrives after
    // whatever the hook changed.
    std::optional<FontChoice> chooseFont(QWidget *p, const FontChoice &preset) override
    {
        if (during)
            during();
        return scripted.chooseFont(p, preset);
    }
    std::optional<QColor> chooseColor(QWidget *p) override
    {
        if (during)
            during();
        return scripted.chooseColor(p);
    }
    bool choosePrinter(QWidget *p, QPrinter *printer) override
    {
        return scripted.choosePrinter(p, printer);
    }
};

// A fresh program in a temporary folder with note 1 showing and current.
struct Fixture
{
    // Declared before app, so members are destroyed in reverse order: app goes first, while the
    // clock, random source, dialogs and data folder it uses are still alive.
    QTemporaryDir dir;
    // Fixed at 2024-10-01 09:05:07, which is the stamp menuUpdate is expected to write in
    // restampThenProperties.
    FixedClock clock { QDateTime(QDate(2024, 10, 1), QTime(9, 5, 7)) };
    ScriptedRandom random;
    TestDialogs dialogs;
    std::unique_ptr<App> app;

    Fixture()
    {
        QString error;
        // A start-up failure aborts the whole run rather than a single test, because no test can
        // go on without the program.
        if (!test::startApp(app, dir.path(), clock, random, dialogs, &error))
            qFatal("start-up failed: %s", qPrintable(error));
        // Note 1 gets CRLF text and is left current and written, so record(1) matches the slot
        // from the start.
        openNote(1, QStringLiteral("買い物\r\nmilk"));
    }

    FusenStore &store() { return app->fusen(); }
    FusenSlot &slot(int n = 1) { return store().slot(n); }
    NoteWindow *window(int n = 1) { return app->FusenForms(n); }

    // Fills slot n as an in-use note (in-use -1, place 3000,1500 twips, dated 2023-04-05 at
    // 21:10:00), shows its window, makes it current and writes its record; later checks rely on
    // these values, such as the 21:10:00 time that only menuUpdate changes.
    void openNote(int n, const QString &text)
    {
        FusenSlot &s = slot(n);
        s.FusenText = fixedText(text, FusenTextWidth);
        s.FusenInUse = -1;
        s.FusenLeft = 3000;
        s.FusenTop = 1500;
        s.FusenDate = oleDate(QDate(2023, 4, 5));
        s.FusenTime = QStringLiteral("21:10:00");
        window(n)->showNew();
        store().FusenIndex = n;
        app->writeNote(n);
    }

    // Reads the n-th fixed-length record straight from the file, so note 2 starts
    // FusenRecordLength bytes in. The qint64 cast keeps the offset product from overflowing int.
    // If the file cannot be opened or sought, the result is an empty array, which matches no real
    // record.
    QByteArray record(int n = 1)
    {
        QFile f(QDir(app->dataDir()).filePath(QStringLiteral("Petaro.ini")));
        if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(n - 1) * FusenRecordLength))
            return {};
        return f.read(FusenRecordLength);
    }

    // Opens the menu on note 1 and chooses the item named (none when empty).
    void choose(const QString &name)
    {
        // The chooser acts for the user: nullptr means the menu was closed with nothing chosen,
        // and a name that is not found also gives nullptr.
        app->setMenuChooser([name](QMenu &menu) -> QAction * {
            return name.isEmpty() ? nullptr : menu.findChild<QAction *>(name);
        });
        FusenPopupMenu(*app);
    }
};

// Sets only the face and size; every other FontChoice field keeps its default until a test
// overrides it.
FontChoice fontChoice(const QString &face, double size)
{
    FontChoice c;
    c.face = face;
    c.size = size;
    return c;
}

} // namespace

class TestNoteMenu : public QObject
{
    Q_OBJECT

private slots:
    void menuRows();
    void printItemEnabled_data();
    void printItemEnabled();
    void closedWithoutChoiceRewritesTheSameNote();
    void peel();
    void peelUndoneFromItsBalloon_data();
    void peelUndoneFromItsBalloon();
    void fontSize_data();
    void fontSize();
    void fontPresetAndEffects();
    void fontFace_data();
    void fontFace();
    void fontDialogKeepsTheStoredFace_data();
    void fontDialogKeepsTheStoredFace();
    void fontDialogKeys_data();
    void fontDialogKeys();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void noteColour();
    void restampThenProperties();
    void commandsStayOnTheirNote();
    void effectsSurviveTheNextFocus();
    void noteGoneWhileItsWindowsAreOpen_data();
    void noteGoneWhileItsWindowsAreOpen();
};

void TestNoteMenu::menuRows()
{
    // Collects every row of the menu, with separators shown as "-", and chooses nothing, so only
    // the order of object names and captions is checked.
    Fixture f;
    QStringList names;
    QStringList captions;
    f.app->setMenuChooser([&](QMenu &menu) -> QAction * {
        for (QAction *a : menu.actions()) {
            names << a->objectName();
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return nullptr;
    });
    FusenPopupMenu(*f.app);
    QCOMPARE(names,
        (QStringList { "Hagasu", "menuLine1", "menuFont", "menuLine2", "menuPrint", "menuLine3",
            "menuBackColor", "menuLine4", "menuUpdate", "menuLine5", "menuProperty" }));
    QCOMPARE(captions,
        (QStringList { QStringLiteral("はがす"), "-", QStringLiteral("文字のフォント・色を変える"),
            "-", QStringLiteral("印刷する"), "-", QStringLiteral("付箋紙の色を変える"), "-",
            QStringLiteral("プロパティの更新"), "-", QStringLiteral("プロパティ") }));
}

void TestNoteMenu::printItemEnabled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // Only ASCII spaces and NULs count as blank; an ideographic space or a bare CRLF still enables
    // printing.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces and NULs") << QString::fromUtf16(u"  \0 ", 4) << false;
    QTest::newRow("ideographic space") << QStringLiteral("　") << true;
    QTest::newRow("line break only") << QStringLiteral("\r\n") << true;
    QTest::newRow("text") << QStringLiteral("abc") << true;
}

void TestNoteMenu::printItemEnabled()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    Fixture f;
    f.openNote(1, text);
    std::optional<bool> seen;
    f.app->setMenuChooser([&](QMenu &menu) -> QAction * {
        QAction *print = menu.findChild<QAction *>(QStringLiteral("menuPrint"));
        seen = print->isEnabled();
        return print; // a disabled item does nothing even when chosen
    });
    FusenPopupMenu(*f.app);
    QCOMPARE(seen, std::optional<bool>(enabled));
    // The printer dialog is asked only when the item was enabled, which shows that choosing a
    // disabled item does nothing.
    QCOMPARE(f.dialogs.scripted.asked.contains(QStringLiteral("printer")), enabled);
}

void TestNoteMenu::closedWithoutChoiceRewritesTheSameNote()
{
    Fixture f;
    // A change in the slot that is not yet in the file: the menu's write
    // stores it, and nothing else changes.
    f.slot().FusenText = fixedText(QStringLiteral("新しい文"), FusenTextWidth);
    // The copy is taken after the unwritten change, so the comparison shows that closing the menu
    // leaves the rest of the slot alone.
    const FusenSlot before = f.slot();
    f.choose(QString());
    QCOMPARE(static_cast<const FusenRecord &>(f.slot()), static_cast<const FusenRecord &>(before));
    // The file now matches the slot, so the menu wrote the note even though no item was chosen.
    QCOMPARE(f.record(), encodeFusenRecord(before));
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
}

void TestNoteMenu::peel()
{
    Fixture f;
    f.openNote(2, QStringLiteral("もう一枚"));
    // Opening note 2 made it current, so note 1 is made current again before the menu opens.
    f.store().FusenIndex = 1;
    // Disabled here so the test can see the peel enable it again.
    f.app->tray()->setMenuSinkiEnabled(false);

    // What the peel must leave: the default free note, with the date and
    // time the staging record holds.
    f.store().SetFusenDefaults();
    // With the clock fixed, the defaults the peel writes encode to these same bytes.
    const QByteArray expected = encodeFusenRecord(f.store().FusenRec);
    // Note 2's bytes, kept to show that the peel rewrites only its own record.
    const QByteArray other = f.record(2);

    f.choose(QStringLiteral("Hagasu"));
    QCOMPARE(f.record(1), expected);
    QCOMPARE(f.record(2), other);
    QVERIFY(!f.window(1)->isVisible());
    QVERIFY(f.window(2)->isVisible());
    // After the peel the slot is free (0), marked to skip a resize, and back to the default face
    // and light yellow.
    QCOMPARE(f.slot().FusenInUse, qint16(0));
    QCOMPARE(f.slot().FusenSkipResize, qint16(-1));
    QCOMPARE(f.slot().FusenFontName, fixedText(QStringLiteral("ＭＳ Ｐゴシック"), 20));
    QCOMPARE(f.slot().FusenBackColor, LightYellow);
    QVERIFY(f.app->tray()->menuSinkiEnabled());
    QVERIFY(f.dialogs.scripted.asked.isEmpty()); // no question asked
}

// はがす offers its undo in a balloon; a click on it brings the note back:
// the slot, the record byte for byte and the window.
void TestNoteMenu::peelUndoneFromItsBalloon_data()
{
    QTest::addColumn<bool>("balloon"); // whether the tray can show one
    QTest::addColumn<bool>("reused"); // a new note took the slot before the click
    QTest::addColumn<bool>("restored");
    QTest::newRow("balloon clicked") << true << false << true;
    QTest::newRow("no balloon: nothing to click") << false << false << false;
    QTest::newRow("slot taken by a new note first") << true << true << false;
}

void TestNoteMenu::peelUndoneFromItsBalloon()
{
    QFETCH(bool, balloon);
    QFETCH(bool, reused);
    QFETCH(bool, restored);
    Fixture f;
    QStringList shown;
    // Reports success only when balloons are on and the call asks for at least ten seconds, so a
    // shorter balloon counts as not shown and offers no undo.
    f.app->tray()->setMessageShower([&](const QString &text, int msecs) {
        shown << text;
        return balloon && msecs >= 10000;
    });
    // A look of its own, written; then a newer text in the slot only.
    f.slot().FusenBackColor = 0x00C0FFC0;
    f.slot().FusenFontItalic = -1;
    f.slot().FusenWidth = 5010;
    f.slot().FusenHeight = 1995;
    // Load puts this look on the window; the text set afterwards is not written, so only the slot
    // holds it.
    f.window()->Load();
    f.slot().FusenText = fixedText(QStringLiteral("書きかけ"), FusenTextWidth);
    const QByteArray recordBefore = f.record();
    const FusenSlot slotBefore = f.slot();
    // Kept to check that the restored window comes back at the same place and size.
    const QRect placeBefore = f.window()->geometry();
    const QByteArray other = f.record(2);

    f.choose(QStringLiteral("Hagasu"));
    QCOMPARE(shown,
        QStringList { QStringLiteral("ペタロをはがしました。ここをクリックすると元に戻せます。") });
    const QByteArray peeled = f.record();
    // The peel must have rewritten the record, or the restore check below would prove nothing.
    QVERIFY(peeled != recordBefore);
    // A new note takes the freed slot: it is in use again with other text, and the click must then
    // leave it as it is.
    if (reused) {
        f.slot().FusenInUse = -1;
        f.slot().FusenText = fixedText(QStringLiteral("新しい"), FusenTextWidth);
    }

    // The tray's click signal is emitted just as a click on the balloon would emit it.
    emit f.app->tray()->messageClicked();

    // Without a balloon, or with the slot reused, the file keeps the peeled bytes, the window
    // stays hidden and in-use stays whatever the slot then held.
    if (!restored) {
        QCOMPARE(f.record(), peeled);
        QCOMPARE(f.window()->isVisible(), false);
        QCOMPARE(f.slot().FusenInUse, qint16(reused ? -1 : 0));
        return;
    }
    // The slot and the file are each restored to what they held before the peel, so the slot keeps
    // its unwritten text and the file does not gain it; note 2 is untouched.
    QCOMPARE(f.record(), recordBefore);
    QCOMPARE(f.record(2), other);
    QCOMPARE(
        static_cast<const FusenRecord &>(f.slot()), static_cast<const FusenRecord &>(slotBefore));
    QVERIFY(f.window()->isVisible());
    QCOMPARE(f.window()->geometry(), placeBefore);
    QCOMPARE(f.window()->findChild<QLabel *>("lablMsgArea")->text().trimmed(),
        QStringLiteral("書きかけ"));
    QVERIFY(f.window()->findChild<QLabel *>("lablMsgArea")->font().italic());
    // A second click has nothing left to undo.
    QVERIFY(!f.app->undoPeel());
}

void TestNoteMenu::fontSize_data()
{
    QTest::addColumn<double>("chosen");
    QTest::addColumn<int>("stored");
    // Sizes are stored as whole points, with halves rounding to the even neighbour (10.5 → 10,
    // 11.5 → 12) and others to the nearest (10.6 → 11); 0.4 would round to 0 and is raised to 1.
    QTest::newRow("10.5 goes down to even") << 10.5 << 10;
    QTest::newRow("11.5 goes up to even") << 11.5 << 12;
    QTest::newRow("whole size kept") << 9.0 << 9;
    QTest::newRow("10.6 rounds up") << 10.6 << 11;
    QTest::newRow("below half a point is one point") << 0.4 << 1;
}

void TestNoteMenu::fontSize()
{
    QFETCH(double, chosen);
    QFETCH(int, stored);
    Fixture f;
    f.dialogs.scripted.fontAnswers = { fontChoice(QStringLiteral("IPAGothic"), chosen) };
    f.choose(QStringLiteral("menuFont"));
    QCOMPARE(int(f.slot().FusenFontSize), stored);
    // The new size is written at once, so the file matches the slot.
    QCOMPARE(f.record(), encodeFusenRecord(f.slot()));
}

void TestNoteMenu::fontPresetAndEffects()
{
    Fixture f;
    f.slot().FusenFontName = fixedText(QStringLiteral("IPAGothic"), 20);
    f.slot().FusenFontSize = 14;
    f.slot().FusenFontBold = 1; // any value not 0 is on
    f.slot().FusenFontItalic = 0;
    f.slot().FusenFontUnderline = -1;
    f.slot().FusenFontStrikethru = 0;
    // Stored with red in the low byte, so 0x00336699 reaches the dialog as red 0x99, green 0x66,
    // blue 0x33.
    f.slot().FusenForeColor = 0x00336699;

    FontChoice answer = fontChoice(QStringLiteral("IPAMincho"), 16);
    answer.bold = false;
    answer.italic = true;
    answer.underline = true;
    answer.strikeout = true;
    answer.color = QColor(0x12, 0x34, 0x56);
    f.dialogs.scripted.fontAnswers = { answer };
    f.choose(QStringLiteral("menuFont"));

    // The dialog is opened once, with the stored look as its preset.
    QCOMPARE(f.dialogs.scripted.fontPresets.size(), 1);
    const FontChoice preset = f.dialogs.scripted.fontPresets.first();
    QCOMPARE(preset.face, fixedText(QStringLiteral("IPAGothic"), 20)); // as stored
    QCOMPARE(preset.size, 14.0);
    // Bold 1 and underline -1 both read as on.
    QVERIFY(preset.bold && !preset.italic && preset.underline && !preset.strikeout);
    QCOMPARE(preset.color, QColor(0x99, 0x66, 0x33));

    const FusenSlot &s = f.slot();
    QCOMPARE(s.FusenFontName, fixedText(QStringLiteral("IPAMincho"), 20));
    QCOMPARE(s.FusenFontSize, qint16(16));
    // Flags come back in stored form, 0 for off and -1 for on, and the colour 0x12,0x34,0x56 is
    // packed as 0x00563412.
    QCOMPARE(s.FusenFontBold, 0);
    QCOMPARE(s.FusenFontItalic, -1);
    QCOMPARE(s.FusenFontUnderline, qint16(-1));
    QCOMPARE(s.FusenFontStrikethru, qint16(-1));
    QCOMPARE(s.FusenForeColor, 0x00563412u);
    QCOMPARE(f.record(), encodeFusenRecord(s));
}

void TestNoteMenu::fontFace_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    // The face field holds 20 characters and 20 Shift-JIS bytes. A longer name is cut to fit and
    // the user is told. A name Shift-JIS cannot encode is refused and the previous face is kept. A
    // face already in its stored form passes unchanged with no message.
    QTest::newRow("twenty characters fit") << QStringLiteral("ABCDEFGHIJKLMNOPQRST")
                                           << QStringLiteral("ABCDEFGHIJKLMNOPQRST") << QString();
    QTest::newRow("longer than 20 characters is cut and told")
        << QStringLiteral("Noto Sans Mono CJK JP") << QStringLiteral("Noto Sans Mono CJK J")
        << QStringLiteral("長すぎる");
    QTest::newRow("more than 20 bytes of Shift-JIS is cut and told")
        << QStringLiteral("ヒラギノ角ゴシック体ＰｒｏＮ") << QStringLiteral("ヒラギノ角ゴシック体")
        << QStringLiteral("長すぎる");
    QTest::newRow("name Shift-JIS cannot hold keeps the face") << QStringLiteral(
        "나눔고딕") << QStringLiteral("ＭＳ Ｐゴシック") << QStringLiteral("保存できない文字");
    QTest::newRow("stored face left alone") << fixedText(QStringLiteral("ＭＳ Ｐゴシック"), 20)
                                            << QStringLiteral("ＭＳ Ｐゴシック") << QString();
}

void TestNoteMenu::fontFace()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    Fixture f;
    f.slot().FusenFontName = fixedText(QStringLiteral("ＭＳ Ｐゴシック"), 20);
    f.dialogs.scripted.fontAnswers = { fontChoice(chosen, 11) };
    f.choose(QStringLiteral("menuFont"));

    // The size of 11 is applied even when the face is cut or refused.
    QCOMPARE(f.slot().FusenFontName, fixedText(stored, 20));
    QCOMPARE(int(f.slot().FusenFontSize), 11);
    // What is in the file reads back as what the note shows.
    const std::optional<FusenRecord> back = decodeFusenRecord(f.record());
    // decodeFusenRecord gives no value when the bytes do not form a record.
    QVERIFY(back);
    QCOMPARE(back->FusenFontName, fixedText(stored, 20));

    const QStringList &asked = f.dialogs.scripted.asked;
    // A clean choice asks only the font dialog; otherwise three entries are recorded and the third
    // carries the message.
    if (message.isEmpty()) {
        QCOMPARE(asked, QStringList { "font" });
    } else {
        QCOMPARE(asked.size(), 3);
        QVERIFY2(asked.at(2).contains(message), qPrintable(asked.at(2)));
    }
}

void TestNoteMenu::fontDialogKeepsTheStoredFace_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("regular") << false << false;
    QTest::newRow("bold") << true << false;
    QTest::newRow("italic") << false << true;
    QTest::newRow("bold italic") << true << true;
}

void TestNoteMenu::fontDialogKeepsTheStoredFace()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    FontChoice preset = fontChoice(fixedText(QStringLiteral("ＭＳ Ｐゴシック"), 20), 10);
    preset.bold = bold;
    preset.italic = italic;
    preset.underline = true;
    preset.color = QColor(1, 2, 3);
    // Opened directly, without the menu; the preset face in its stored form may not exist on the
    // test machine.
    FontColorDialog dialog(preset);

    // A face this system lacks comes back exactly as stored, style and all.
    FontChoice c = dialog.choice();
    QCOMPARE(c.face, preset.face);
    QCOMPARE(c.size, 10.0);
    QCOMPARE(c.bold, bold);
    QCOMPARE(c.italic, italic);
    QVERIFY(c.underline && !c.strikeout);
    QCOMPARE(c.color, preset.color);

    // The chooser shows the stored style where the face it shows has one.
    const QFont shownFont = dialog.fontChooser()->currentFont();
    // A style is checked only when the shown family has a font with it, since the chooser can only
    // show styles the family provides.
    bool hasSlant = false;
    bool hasWeight = false;
    for (const QString &style : QFontDatabase::styles(shownFont.family())) {
        const QFont font = QFontDatabase::font(shownFont.family(), style, 10);
        hasSlant |= font.italic() == italic;
        hasWeight |= font.bold() == bold;
    }
    if (hasSlant)
        QCOMPARE(shownFont.italic(), italic);
    if (hasWeight)
        QCOMPARE(shownFont.bold(), bold);

    // Another face picked in the chooser is taken.
    const QString shown = dialog.fontChooser()->currentFont().family();
    QString other;
    // Takes the first public family other than the one shown; with only one family on the system,
    // the QVERIFY below fails.
    for (const QString &family : QFontDatabase::families()) {
        if (family != shown && !QFontDatabase::isPrivateFamily(family)) {
            other = family;
            break;
        }
    }
    QVERIFY(!other.isEmpty());
    QFont font(other);
    font.setPointSize(12);
    font.setStrikeOut(true);
    // Strike-out set on the picked font comes back in the choice along with the face and size.
    dialog.fontChooser()->setCurrentFont(font);
    c = dialog.choice();
    QCOMPARE(c.face, other);
    QCOMPARE(c.size, 12.0);
    QVERIFY(c.strikeout);
}

void TestNoteMenu::fontDialogKeys_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    // Each of the three lists gets both keys, six rows in all.
    for (int list = 0; list < 3; ++list) {
        QTest::addRow("Return in list %d accepts", list)
            << list << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::addRow("Escape in list %d cancels", list)
            << list << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
}

void TestNoteMenu::fontDialogKeys()
{
    QFETCH(int, list);
    QFETCH(int, key);
    QFETCH(int, result);
    FontColorDialog dialog(fontChoice(QStringLiteral("IPAGothic"), 10));
    dialog.show();
    const QList<QListView *> lists = dialog.fontChooser()->findChildren<QListView *>();
    QCOMPARE(lists.size(), 3); // face, style, size
    // A result no dialog sets by itself, so Rejected (0) from Escape can be told apart from no
    // result at all.
    dialog.setResult(-1);
    QTest::keyClick(lists.at(list), Qt::Key(key));
    QCOMPARE(dialog.result(), result);
    // Either key also closes the dialog.
    QVERIFY(!dialog.isVisible());
}

void TestNoteMenu::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("font") << QStringLiteral("menuFont");
    QTest::newRow("note colour") << QStringLiteral("menuBackColor");
    QTest::newRow("print") << QStringLiteral("menuPrint");
}

void TestNoteMenu::cancelChangesNothing()
{
    QFETCH(QString, item);
    Fixture f;
    const FusenSlot before = f.slot();
    const QByteArray record = f.record();
    f.choose(item); // every queue is empty: each dialog is cancelled
    // Exactly one dialog was asked, and after it was cancelled the slot, the file and the window
    // are as they were.
    QCOMPARE(f.dialogs.scripted.asked.size(), 1);
    QCOMPARE(static_cast<const FusenRecord &>(f.slot()), static_cast<const FusenRecord &>(before));
    QCOMPARE(f.record(), record);
    QVERIFY(f.window()->isVisible());
}

void TestNoteMenu::noteColour()
{
    Fixture f;
    f.dialogs.scripted.colorAnswers = { QColor(0x10, 0x20, 0x30) };
    f.choose(QStringLiteral("menuBackColor"));
    QCOMPARE(f.dialogs.scripted.asked, QStringList { "color" });
    // QColor(0x10,0x20,0x30) is packed with red in the lowest byte, giving 0x00302010.
    QCOMPARE(f.slot().FusenBackColor, 0x00302010u);
    QCOMPARE(f.record(), encodeFusenRecord(f.slot()));
}

void TestNoteMenu::restampThenProperties()
{
    Fixture f;

    // Restamps the note from the fixed clock, both in memory and in the file.
    f.choose(QStringLiteral("menuUpdate"));
    QCOMPARE(f.slot().FusenDate, oleDate(QDate(2024, 10, 1)));
    QCOMPARE(f.slot().FusenTime, QStringLiteral("09:05:07"));
    const std::optional<FusenRecord> back = decodeFusenRecord(f.record());
    QVERIFY(back);
    QCOMPARE(back->FusenDate, oleDate(QDate(2024, 10, 1)));
    QCOMPARE(back->FusenTime, QStringLiteral("09:05:07"));

    QString title;
    QString text;
    QPoint place;
    QSize size;
    bool closeBox = true;
    bool found = false;
    bool wholeLines = true;
    // Runs once the properties dialog's modal loop spins; any other modal widget is left alone and
    // found stays false.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QLatin1String("formProperty"))
            return;
        found = true;
        title = w->windowTitle();
        text = w->findChild<QLabel *>(QStringLiteral("LablProperty"))->text();
        place = w->pos();
        size = w->size();
        // Every line of the stamp is seen whole.
        auto *label = w->findChild<QLabel *>(QStringLiteral("LablProperty"));
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            wholeLines &= label->x() + label->fontMetrics().horizontalAdvance(line) <= size.width();
        closeBox = w->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        // Pressing OK ends the modal loop so that choose returns.
        w->findChild<QPushButton *>(QStringLiteral("cmndOk"))->click();
    });
    // A stored place apart from where the window happens to be.
    f.slot().FusenLeft = 4500;
    f.slot().FusenTop = 3000;
    f.choose(QStringLiteral("menuProperty"));
    QVERIFY(found);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(title, QStringLiteral("プロパティ"));
    QCOMPARE(text,
        QStringLiteral("ペタロ作成日付：") + shortDateText(oleDate(QDate(2024, 10, 1)))
            + QStringLiteral("\n\nペタロ作成時間：09:05:07"));
    // The dialog sits at the slot's stored place, 4500,3000 twips in pixels, not at wherever the
    // window happens to be.
    QCOMPARE(place, twips::toPixels(QPoint(4500, 3000)));
    // The height is fixed at 1320 twips; the width may grow past 2250 twips so the text fits.
    QCOMPARE(size.height(), twips::toPixels(QSize(2250, 1320)).height());
    QVERIFY(size.width() >= twips::toPixels(QSize(2250, 1320)).width());
    QVERIFY(wholeLines);
    QVERIFY(!closeBox);
}

void TestNoteMenu::commandsStayOnTheirNote()
{
    Fixture f;
    f.openNote(2, QStringLiteral("二枚目"));
    // Opening note 2 made it current, so note 1 is made current again before the menu opens.
    f.store().FusenIndex = 1;
    const FusenSlot second = f.slot(2);
    const QByteArray secondRecord = f.record(2);
    // Another note takes the focus while the colour dialog is open.
    f.dialogs.during = [&] { f.store().FusenIndex = 2; };
    f.dialogs.scripted.colorAnswers = { QColor(0x10, 0x20, 0x30) };
    f.choose(QStringLiteral("menuBackColor"));

    // The colour lands on note 1, where the menu was opened, even though note 2 became current
    // during the dialog; note 2's slot and record stay as they were.
    QCOMPARE(f.slot(1).FusenBackColor, 0x00302010u);
    QCOMPARE(f.record(1), encodeFusenRecord(f.slot(1)));
    QCOMPARE(static_cast<const FusenRecord &>(f.slot(2)), static_cast<const FusenRecord &>(second));
    QCOMPARE(f.record(2), secondRecord);
}

void TestNoteMenu::effectsSurviveTheNextFocus()
{
    Fixture f;
    // Kept across the focus change to check that the same label keeps its effects.
    QLabel *label = f.window()->label();
    FontChoice answer = fontChoice(QStringLiteral("IPAGothic"), 12);
    answer.underline = true;
    answer.strikeout = true;
    f.dialogs.scripted.fontAnswers = { answer };
    f.choose(QStringLiteral("menuFont"));
    QVERIFY(label->font().underline());
    QVERIFY(label->font().strikeOut());

    // The next activation applies the slot again (the note goes back to its
    // stored place) but leaves the effects the menu gave the text.
    f.window()->move(0, 0);
    // The events are sent by hand, so no real focus change from the window system is needed.
    QEvent out(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.window(), &out);
    QEvent in(QEvent::WindowActivate);
    QApplication::sendEvent(f.window(), &in);
    // The window is back at the stored 3000,1500 twips from openNote.
    QCOMPARE(f.window()->pos(), twips::toPixels(QPoint(3000, 1500)));
    QCOMPARE(label->font().family(), QStringLiteral("IPAGothic"));
    QVERIFY(label->font().underline());
    QVERIFY(label->font().strikeOut());
    QCOMPARE(f.slot().FusenFontUnderline, qint16(-1));
    QCOMPARE(f.slot().FusenFontStrikethru, qint16(-1));
}

// The menu, the dialogs and the editor a note opens go with the note,
// should it be destroyed while they are open.
void TestNoteMenu::noteGoneWhileItsWindowsAreOpen_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("menu") << QStringLiteral("menu");
    QTest::newRow("properties") << QStringLiteral("properties");
    QTest::newRow("editor") << QStringLiteral("editor");
    QTest::newRow("question box") << QStringLiteral("question");
}

void TestNoteMenu::noteGoneWhileItsWindowsAreOpen()
{
    QFETCH(QString, open);
    Fixture f;
    // QPointer turns null when the window is deleted, so the checks below can see whether it went.
    QPointer<NoteWindow> note = f.window();
    const auto destroyNote = [&] { delete note.data(); };
    if (open == QLatin1String("menu")) {
        // Deletes the note while the menu is open and still returns the update item; the final
        // time check shows that item was not run.
        f.app->setMenuChooser([&](QMenu &menu) {
            QAction *update = menu.findChild<QAction *>(QStringLiteral("menuUpdate"));
            destroyNote(); // the menu goes with it
            return update;
        });
        FusenPopupMenu(*f.app);
    } else {
        // Deletes the note as soon as the modal loop of the dialog or editor starts; for the
        // question box, askYesNo is expected to answer no once its parent is gone.
        QTimer::singleShot(0, destroyNote);
        if (open == QLatin1String("properties"))
            f.choose(QStringLiteral("menuProperty"));
        else if (open == QLatin1String("editor"))
            FusenEdit(*f.app, 1);
        else
            QVERIFY(!QtDialogs().askYesNo(note, QStringLiteral("確認"), QStringLiteral("？")));
    }
    QVERIFY(!note);
    // The program no longer holds a form for note 1.
    QVERIFY(!f.app->FusenForms(1));
    // No modal window is left open.
    QVERIFY(!QApplication::activeModalWidget());
    // The item of a menu that went away is not run.
    QCOMPARE(f.slot().FusenTime, QStringLiteral("21:10:00"));
}

// Provides main, which creates the application and runs the private slots, each _data slot feeding
// its test.
QTEST_MAIN(TestNoteMenu)
#include "tst_notemenu.moc"
