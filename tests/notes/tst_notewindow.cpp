/*
 * Tests the frameless window that shows one note, through NoteFixture. The fixture writes records
 * to a note file before the app starts, then gives access to each slot's window, to the app's
 * in-memory copy of the slot and to the record as the file holds it. Loading turns each record
 * into a window's place, size, font, colours and text, and writes every record back, without
 * changing the stored values even where they are damaged or too large to show. Window activation
 * reapplies the slot to the window, and deactivation makes the slot current through FusenIndex.
 * Drags on the text move the note, drags on the edge strips size it; pixels and twips are
 * converted through twips, whose DPI override is set back to 96 after every test. FusenSkipResize,
 * once armed, makes the next accepted size change only clear it instead of storing the size.
 */
#include "notefixture.h"

#include "notes/editorwindow.h"
#include "notes/noteedges.h"
#include "notes/notemenu.h"
#include "platform/ui/colors.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

using namespace petaro;

namespace {

// Two lines joined by CRLF, the line break the notes store.
const QString Shopping = QStringLiteral("買い物\r\nmilk");

// The centre of the right strip, which sizes the right edge only.
QPoint rightStrip(const NoteWindow *w)
{
    // Two pixels in from the right edge at half height, inside the right band but outside both
    // corners.
    return { w->width() - 2, w->height() / 2 };
}

// A single move between press and release, so the drag produces exactly one motion event.
void drag(QWidget *on, const QPoint &from, const QPoint &by)
{
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    QTest::mouseMove(on, from + by);
    QTest::mouseRelease(on, Qt::LeftButton, {}, from + by);
}

} // namespace

class TestNoteWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void loadAppliesTheSlotAndWritesEveryRecord();
    void loadKeepsTheStoredHeight();
    void firstShowFitsTheLabel_data();
    void firstShowFitsTheLabel();
    void damagedValuesLoadAsStored();
    void randomFilesStartAndStayAsTheyWere();
    void hugeSizeIsShownWithinTheDesktop_data();
    void hugeSizeIsShownWithinTheDesktop();
    void offScreenNoteComesBack_data();
    void offScreenNoteComesBack();
    void geometryRoundTrip_data();
    void geometryRoundTrip();
    void gotFocusReappliesTheSlot();
    void gotFocusWithoutSizeChangeWritesNothing();
    void lostFocusMakesItsSlotCurrent();
    void showAndActivateAppliesEveryTime();
    void redrawFromSlot();

    void edgeZones_data();
    void edgeZones();
    void cursorOverStripsAndText();

    void dragByTextStoresOnRelease();
    void clickWithoutMotionRewritesTheRecord();
    void dragEndsWhenItsReleaseWasTaken_data();
    void dragEndsWhenItsReleaseWasTaken();
    void sizing_data();
    void sizing();
    void sizeBelowMinimumIsRefused();
    void smallestSizeAt144Dpi_data();
    void smallestSizeAt144Dpi();
    void edgeDraggedPastTheOppositeOne_data();
    void edgeDraggedPastTheOppositeOne();
    void skipFlagIsUsedByTheFirstAcceptedChange();
    void windowSystemResizeDoesNotRunTwice();

    void buttons_data();
    void buttons();
};

void TestNoteWindow::initTestCase()
{
    // At 96 dpi a pixel is 15 twips, the scale most of the expected numbers below rely on.
    twips::setDpiOverride(96);
}

void TestNoteWindow::cleanup()
{
    // Tests that change the DPI cannot leak their scale into the next test.
    twips::setDpiOverride(96);
}

void TestNoteWindow::loadAppliesTheSlotAndWritesEveryRecord()
{
    NoteFixture f;
    FusenRecord &r = f.records[2];
    r = noteInUse(Shopping);
    r.FusenFontName = fixedText(QStringLiteral("ＭＳ ゴシック"), FusenFontNameWidth);
    r.FusenFontSize = 12;
    // Bold is -1 and italic is 1. Both are non-zero, and both read as set.
    r.FusenFontBold = -1;
    r.FusenFontItalic = 1;
    r.FusenFontUnderline = -1;
    r.FusenFontStrikethru = -1;
    // Colours are stored as 0x00BBGGRR: 0x000000FF is red, and 0x00FFC0C0 is (0xC0, 0xC0, 0xFF).
    r.FusenForeColor = 0x000000FF;
    r.FusenBackColor = 0x00FFC0C0;
    r.FusenWidth = 6000;
    r.FusenHeight = 3000;
    f.records[5] = noteInUse(QStringLiteral("odd flag"));
    // In use, but with 1 rather than -1: the window stays hidden, and the record keeps the 1.
    f.records[5].FusenInUse = 1;
    // The file ends after record 5: the others read as free notes, and each
    // window's load writes its record.
    f.recordsInFile = 5;
    f.startWith();
    // The file is filled out to all FusenMax records by the load.
    QCOMPARE(QFileInfo(f.notePath()).size(), qint64(FusenStore::FusenMax) * FusenRecordLength);

    NoteWindow *w = f.window(2);
    QCOMPARE(w->objectName(), QStringLiteral("formFusen"));
    QVERIFY(w->windowFlags().testFlag(Qt::Tool));
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->isVisible());
    QCOMPARE(w->pos(), QPoint(100, 80));
    // 6000 x 3000 twips at 15 twips a pixel. The place (100, 80) is the default 1500, 1200 twips.
    QCOMPARE(w->size(), QSize(400, 200));

    QLabel *label = w->label();
    QCOMPARE(label->objectName(), QStringLiteral("lablMsgArea"));
    QVERIFY(label->wordWrap());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The stored Windows face shows through its installed stand-in.
    QCOMPARE(label->font().family(), QStringLiteral("IPAGothic"));
    QCOMPARE(label->font().pointSize(), 12);
    QVERIFY(label->font().bold());
    QVERIFY(label->font().italic());
    QVERIFY(label->font().underline());
    QVERIFY(label->font().strikeOut());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(w->backColor(), QColor(0xC0, 0xC0, 0xFF));
    QCOMPARE(label->text(), fixedText(Shopping, FusenTextWidth));
    // Inset 30 twips (2 px) inside the 1-px border, client - 80 twips.
    QCOMPARE(label->geometry(), QRect(3, 3, 393, 193));

    QVERIFY(!f.window(5)->isVisible());
    QVERIFY(!f.window(1)->isVisible());
    // Loading leaves the store's current index at 30.
    QCOMPARE(f.store().FusenIndex, 30);
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        // Each record keeps its in-use value as stored, and the free ones read back as 0.
        QCOMPARE(f.record(n).FusenInUse, qint16(n == 2 ? -1 : n == 5 ? 1 : 0));
        // Each window's tag is its slot number as text.
        QCOMPARE(f.window(n)->tag(), QString::number(n));
    }
    QCOMPARE(f.record(2).FusenWidth, 6000);
    QCOMPARE(f.record(2).FusenInUse, qint16(-1));
}

void TestNoteWindow::loadKeepsTheStoredHeight()
{
    // Width and height are applied one after the other. The first change,
    // made while the window still has its design height, only clears the
    // skip flag: the design height never reaches the slot.
    NoteFixture f;
    f.records[1] = noteInUse(Shopping);
    f.records[1].FusenWidth = 6000;
    f.records[1].FusenHeight = 3000;
    f.records[2] = noteInUse(QStringLiteral("design width"));
    f.records[2].FusenWidth = 3930;
    f.records[2].FusenHeight = 2000;
    f.startWith();
    QCOMPARE(f.slot(1).FusenHeight, 3000);
    QCOMPARE(f.record(1).FusenHeight, 3000);
    QCOMPARE(f.slot(1).FusenSkipResize, qint16(0));
    // 3930 / 15 = 262 and 2000 / 15 ≈ 133 pixels. The record keeps its 2000.
    QCOMPARE(f.window(2)->size(), QSize(262, 133));
    QCOMPARE(f.record(2).FusenHeight, 2000);
    // Hidden windows run the same sequence.
    QCOMPARE(f.slot(7).FusenSkipResize, qint16(0));
    QCOMPARE(f.slot(7).FusenWidth, 4000);
}

void TestNoteWindow::firstShowFitsTheLabel_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::newRow("design width") << QSize(3930, 2000);
    QTest::newRow("design height") << QSize(6000, 1290);
    QTest::newRow("design size") << QSize(3930, 1290);
}

void TestNoteWindow::firstShowFitsTheLabel()
{
    // One of the two sizes applied at load matches the design size, so the
    // other only spends the skip flag; the first showing fits the label.
    QFETCH(QSize, stored);
    NoteFixture f;
    f.records[2] = noteInUse(QString(200, u'w'));
    f.records[2].FusenWidth = stored.width();
    f.records[2].FusenHeight = stored.height();
    f.startWith();
    NoteWindow *w = f.window(2);
    // The client is the window minus the 1-pixel border on each side, expressed in twips.
    const QSize client = twips::toTwips(w->size() - QSize(2, 2));
    QCOMPARE(w->label()->geometry(),
        QRect(3, 3, twips::toPixelsX(client.width() - 80), twips::toPixelsY(client.height() - 80)));
    QCOMPARE(f.slot(2).FusenSkipResize, qint16(0));
    QCOMPARE(QSize(f.record(2).FusenWidth, f.record(2).FusenHeight), stored);
}

void TestNoteWindow::damagedValuesLoadAsStored()
{
    // Values no dialog would store: the note still loads, and the record
    // keeps them.
    NoteFixture f;
    FusenRecord &r = f.records[4];
    // The embedded NUL is shown as a space in the label, as the check below expects.
    r = noteInUse(QStringLiteral("壊れた\0値"));
    // A face name made only of NUL characters still yields a usable font.
    r.FusenFontName = QString(FusenFontNameWidth, QChar(u'\0'));
    r.FusenFontSize = -3;
    // A colour with bits set above the three colour bytes.
    r.FusenForeColor = 0x800000FF;
    r.FusenBackColor = 0xFFFFFFFF;
    r.FusenWidth = 0;
    r.FusenHeight = -600;
    f.startWith();
    NoteWindow *w = f.window(4);
    QVERIFY(w->isVisible());
    // A width of 0 and a negative height still give a window at least one pixel each way.
    QVERIFY(w->width() >= 1 && w->height() >= 1);
    QVERIFY(w->label()->font().pointSize() > 0);
    QCOMPARE(f.record(4).FusenWidth, 0);
    QCOMPARE(f.record(4).FusenHeight, -600);
    QCOMPARE(f.record(4).FusenFontSize, qint16(-3));
    QVERIFY(w->label()->text().startsWith(QStringLiteral("壊れた 値")));
    // The window can still be painted.
    QVERIFY(!w->grab().isNull());
}

void TestNoteWindow::randomFilesStartAndStayAsTheyWere()
{
    // Whole files of noise: the real windows load every record, write each
    // one back, and not one byte changes, so no copy is made either.
    NoteFixture f;
    // A fixed seed makes the noise the same on every run.
    QRandomGenerator gen(7);
    QByteArray notes(17640, '\0');
    QByteArray pet(588, '\0');
    for (QByteArray *bytes : { &notes, &pet }) {
        for (char &c : *bytes)
            c = char(gen.bounded(256));
    }
    const QString petPath = QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini"));
    QFile notesFile(f.notePath());
    QFile petFile(petPath);
    QVERIFY(notesFile.open(QIODevice::WriteOnly) && notesFile.write(notes) == notes.size());
    QVERIFY(petFile.open(QIODevice::WriteOnly) && petFile.write(pet) == pet.size());
    notesFile.close();
    petFile.close();

    f.start();
    QVERIFY(f.window(30));
    QVERIFY(notesFile.open(QIODevice::ReadOnly) && petFile.open(QIODevice::ReadOnly));
    // Compared as hex, so a failure shows which bytes differ.
    QCOMPARE(notesFile.readAll().toHex(), notes.toHex());
    QCOMPARE(petFile.readAll().toHex(), pet.toHex());
    // Unchanged files produce no backup copy and no copy set aside as damaged, in either folder.
    for (const QString &folder : { f.dir.path(), f.app->localDir() })
        QCOMPARE(QDir(folder).entryList({ QStringLiteral("*.bak"), QStringLiteral("*.damaged-*") }),
            QStringList());
}

void TestNoteWindow::hugeSizeIsShownWithinTheDesktop_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Twip values at the very top of the int range.
    QTest::newRow("largest width and height") << 2147483647 << 2147483647;
    QTest::newRow("huge width only") << 2147483647 << 1200;
    QTest::newRow("huge height only") << 4000 << 1000000000;
}

void TestNoteWindow::hugeSizeIsShownWithinTheDesktop()
{
    // One absurd record must not cost a 32,767-pixel window; the record
    // keeps what it holds.
    QFETCH(int, width);
    QFETCH(int, height);
    NoteFixture f;
    FusenRecord &r = f.records[3];
    r = noteInUse(QStringLiteral("大きすぎる"));
    r.FusenWidth = width;
    r.FusenHeight = height;
    f.startWith();
    NoteWindow *w = f.window(3);
    // The whole virtual desktop bounds the window, not only the primary screen.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    QVERIFY2(w->width() <= desktop.width() && w->height() <= desktop.height(),
        qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
    // Only the shown window is bounded; both the record and the slot keep the huge values.
    QCOMPARE(f.record(3).FusenWidth, width);
    QCOMPARE(f.record(3).FusenHeight, height);
    QCOMPARE(f.slot(3).FusenWidth, width);
}

void TestNoteWindow::offScreenNoteComesBack_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("moved");
    // The screen size in twips, so the rows can sit just inside or beyond its edges.
    const QSize screen = twips::toTwips(QGuiApplication::primaryScreen()->geometry().size());
    QTest::newRow("far right") << QPoint(screen.width() + 30000, 1500) << true;
    QTest::newRow("far below") << QPoint(1500, screen.height() + 15) << true;
    QTest::newRow("left and above") << QPoint(-9000, -9000) << true;
    // -3990 / 15 = -266 pixels. A 267-pixel window then has one column on screen and is left where
    // it is.
    QTest::newRow("one pixel showing on the left") << QPoint(-3990, 1500) << false;
    // The top sits one pixel (15 twips) above the bottom of the screen, so one row still shows.
    QTest::newRow("one pixel showing at the bottom") << QPoint(0, screen.height() - 15) << false;
}

void TestNoteWindow::offScreenNoteComesBack()
{
    QFETCH(QPoint, stored);
    QFETCH(bool, moved);
    NoteFixture f;
    f.records[3] = noteInUse(Shopping, stored.x(), stored.y());
    f.startWith();
    NoteWindow *w = f.window(3);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // In every case, at least part of the window is on screen.
    QVERIFY(screen.intersects(w->frameGeometry()));
    // The real place stays in the slot and the file: a monitor unplugged
    // for one start costs nothing.
    const auto written = [&] { return QPoint(f.record(3).FusenLeft, f.record(3).FusenTop); };
    QCOMPARE(written(), stored);
    QCOMPARE(QPoint(f.slot(3).FusenLeft, f.slot(3).FusenTop), stored);
    if (!moved) {
        // A window that already shows is placed exactly where the record says.
        QCOMPARE(w->pos(), twips::toPixels(stored));
        return;
    }
    // A window brought back is placed wholly on the screen.
    QVERIFY(screen.contains(w->frameGeometry()));
    const QPoint shown = w->pos();
    // Activations, a click and a size change by the right edge leave it
    // where it shows and write nothing new for the place.
    f.activate(3);
    QTest::mouseClick(w->label(), Qt::LeftButton, {}, QPoint(20, 10));
    drag(w, rightStrip(w), QPoint(10, 0));
    QCOMPARE(w->pos(), shown);
    QCOMPARE(written(), stored);
    // Restarting from the same folder reads the record written before.
    f.app.reset();
    f.start();
    QCOMPARE(QPoint(f.record(3).FusenLeft, f.record(3).FusenTop), stored);

    // Moved by the user: that place is the note's now.
    w = f.window(3);
    QVERIFY(screen.contains(w->frameGeometry()));
    const QPoint shownAgain = w->pos();
    drag(w->label(), QPoint(20, 10), QPoint(5, 7));
    // Once the user drags the note, its shown place converted to twips becomes the stored one.
    QCOMPARE(written(), twips::toTwips(shownAgain + QPoint(5, 7)));
}

void TestNoteWindow::geometryRoundTrip_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QPoint>("dragBy");
    // Twip values that are not whole pixels: at 96 dpi, 2837 / 15 ≈ 189.1.
    QTest::newRow("96 dpi, twips between pixels, no move")
        << 96.0 << QRect(2837, 1203, 4001, 1199) << QPoint(0, 0);
    QTest::newRow("96 dpi, moved") << 96.0 << QRect(2837, 1203, 4001, 1199) << QPoint(7, -5);
    // At 120 dpi a pixel is 12 twips, and at 144 dpi it is 10.
    QTest::newRow("120 dpi, moved") << 120.0 << QRect(1441, 719, 3001, 1501) << QPoint(-3, 11);
    QTest::newRow("144 dpi, moved") << 144.0 << QRect(1000, 1000, 4000, 1200) << QPoint(1, 1);
    QTest::newRow("96 dpi, moved only down")
        << 96.0 << QRect(2837, 1203, 4001, 1199) << QPoint(0, 9);
    QTest::newRow("96 dpi, moved only sideways")
        << 96.0 << QRect(2837, 1203, 4001, 1199) << QPoint(-6, 0);
}

void TestNoteWindow::geometryRoundTrip()
{
    QFETCH(double, dpi);
    QFETCH(QRect, stored);
    QFETCH(QPoint, dragBy);
    twips::setDpiOverride(dpi);
    NoteFixture f;
    f.records[4] = noteInUse(Shopping, stored.x(), stored.y());
    f.records[4].FusenWidth = stored.width();
    f.records[4].FusenHeight = stored.height();
    f.startWith();
    NoteWindow *w = f.window(4);
    const QRect px = twips::toPixels(stored);
    QCOMPARE(w->frameGeometry(), px);
    drag(w->label(), QPoint(20, 10), dragBy);
    // The window moves by exactly the drag, with no rounding drift.
    QCOMPARE(w->pos(), px.topLeft() + dragBy);
    const FusenRecord written = f.record(4);
    if (dragBy.isNull()) {
        // Nothing moved: the stored twips stay exactly as they were.
        QCOMPARE(
            QRect(written.FusenLeft, written.FusenTop, written.FusenWidth, written.FusenHeight),
            stored);
    }
    // Nor does the side a drag did not move.
    if (dragBy.x() == 0)
        QCOMPARE(written.FusenLeft, stored.x());
    if (dragBy.y() == 0)
        QCOMPARE(written.FusenTop, stored.y());
    const QRect before = w->frameGeometry();
    // The exact record bytes after the drag, compared with those written at the next start.
    const QByteArray bytes = f.recordBytes(4);

    // The next start puts the note on the same pixels and writes the same
    // record: nothing drifts or grows from start to start.
    f.app.reset();
    f.start();
    QCOMPARE(f.window(4)->frameGeometry(), before);
    QCOMPARE(f.recordBytes(4), bytes);
}

void TestNoteWindow::gotFocusReappliesTheSlot()
{
    NoteFixture f;
    f.records[2] = noteInUse(Shopping);
    f.records[2].FusenFontUnderline = -1;
    f.startWith();
    NoteWindow *w = f.window(2);
    // Deactivating first makes slot 2 current, so the changes below are made to a slot that is not
    // being shown.
    QEvent out(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &out);

    FusenSlot &s = f.slot(2);
    s.FusenLeft = 4500;
    s.FusenTop = 3000;
    s.FusenFontName = fixedText(QStringLiteral("IPAGothic"), FusenFontNameWidth);
    s.FusenFontSize = 14;
    s.FusenFontBold = -1;
    s.FusenFontItalic = -1;
    s.FusenFontUnderline = 0;
    s.FusenFontStrikethru = -1;
    s.FusenForeColor = 0x00008000;
    s.FusenBackColor = 0x00C0FFC0;
    s.FusenWidth = 5250;
    s.FusenText = fixedText(QStringLiteral("新しい\r\n文 "), FusenTextWidth);
    // A different current index, so the activation below has to set it back to 2.
    f.store().FusenIndex = 9;

    QEvent in(QEvent::WindowActivate);
    QApplication::sendEvent(w, &in);
    QCOMPARE(f.store().FusenIndex, 2);
    // 4500 and 3000 twips are 300 and 200 pixels.
    QCOMPARE(w->pos(), QPoint(300, 200));
    // 5250 / 15 = 350. The height stays 80 pixels (1200 twips), as it was.
    QCOMPARE(w->size(), QSize(350, 80));
    QCOMPARE(w->label()->font().family(), QStringLiteral("IPAGothic"));
    QCOMPARE(w->label()->font().pointSize(), 14);
    QVERIFY(w->label()->font().bold());
    QVERIFY(w->label()->font().italic());
    // Underline and strike-through stay as the label had them.
    QVERIFY(w->label()->font().underline());
    QVERIFY(!w->label()->font().strikeOut());
    QCOMPARE(w->label()->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    QCOMPARE(w->backColor(), QColor(0xC0, 0xFF, 0xC0));
    // The trailing space and the padding of the fixed-width text are not shown.
    QCOMPARE(w->label()->text(), QStringLiteral("新しい\r\n文"));
    // Activation resets any sizing cursor to the default one.
    QCOMPARE(w->cursorShape(), CursorDefault);
    // The width change ran Resize, which wrote the record.
    QCOMPARE(f.record(2).FusenWidth, 5250);
    QCOMPARE(f.record(2).FusenText, s.FusenText);
}

void TestNoteWindow::gotFocusWithoutSizeChangeWritesNothing()
{
    NoteFixture f;
    f.startWithNote(2, Shopping);
    NoteWindow *w = f.window(2);
    QEvent out(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &out);
    // The slot text changes while the size stays as it was.
    f.slot(2).FusenText = fixedText(QStringLiteral("not yet stored"), FusenTextWidth);
    const QByteArray before = f.recordBytes(2);
    QEvent in(QEvent::WindowActivate);
    QApplication::sendEvent(w, &in);
    QCOMPARE(w->label()->text(), QStringLiteral("not yet stored"));
    // The label shows the new text, but with no size change nothing is written to the file.
    QCOMPARE(f.recordBytes(2), before);
}

void TestNoteWindow::lostFocusMakesItsSlotCurrent()
{
    NoteFixture f;
    f.startWithNote(2, Shopping);
    f.store().FusenIndex = 11;
    QEvent out(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.window(2), &out);
    // Losing focus alone makes this slot the current one.
    QCOMPARE(f.store().FusenIndex, 2);
}

void TestNoteWindow::showAndActivateAppliesEveryTime()
{
    // Where the window system never reports the activation (the editor took
    // it at once), the next showing still brings the slot's new text.
    NoteFixture f;
    NoteWindow *w = f.startWithNote(2, Shopping);
    w->showAndActivate();
    f.slot(2).FusenText = fixedText(QStringLiteral("committed"), FusenTextWidth);
    // Each call reapplies the slot, not only the first.
    w->showAndActivate();
    QCOMPARE(w->label()->text(), QStringLiteral("committed"));
}

void TestNoteWindow::redrawFromSlot()
{
    NoteFixture f;
    f.startWithNote(6, Shopping);
    FusenSlot &s = f.slot(6);
    s.FusenFontName = fixedText(QStringLiteral("IPAPGothic"), FusenFontNameWidth);
    s.FusenFontSize = 11;
    s.FusenFontUnderline = -1;
    s.FusenFontStrikethru = -1;
    // 0x00FF0000 in BGR order is blue.
    s.FusenForeColor = 0x00FF0000;
    s.FusenBackColor = 0x00FFFFFF;
    s.FusenText = fixedText(QStringLiteral(" 前の空白は残す\r\n"), FusenTextWidth);
    NoteWindow *w = f.window(6);
    w->redrawFromSlot();
    const QFont font = w->label()->font();
    QCOMPARE(font.family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(font.pointSize(), 11);
    QVERIFY(font.underline());
    QVERIFY(font.strikeOut());
    // Bold stays off, since the slot's bold was never set.
    QVERIFY(!font.bold());
    QCOMPARE(w->label()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(w->backColor(), QColor(Qt::white));
    // Unlike activation, this keeps the leading space and the trailing CRLF.
    QCOMPARE(w->label()->text(), QStringLiteral(" 前の空白は残す\r\n"));
}

// Client coordinates in twips; the first row that holds decides, for the
// cursor and for the edge a press there sizes.
void TestNoteWindow::edgeZones_data()
{
    // x and y are the point, width and height the client. With a 1000-twip client, the bands are
    // 50 twips deep: x 950 is in the right band, x 949 is not.
    QTest::addColumn<QRect>("pointAndClient");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("edges");
    const int l = Qt::LeftEdge, r = Qt::RightEdge, t = Qt::TopEdge, b = Qt::BottomEdge;
    QTest::newRow("bottom-right corner") << QRect(960, 960, 1000, 1000) << 8 << 17 << (b | r);
    QTest::newRow("top-right corner") << QRect(950, 50, 1000, 1000) << 6 << 14 << (t | r);
    QTest::newRow("right edge") << QRect(950, 500, 1000, 1000) << 9 << 11 << r;
    QTest::newRow("bottom-left corner") << QRect(50, 950, 1000, 1000) << 6 << 16 << (b | l);
    // The top-left corner shares its cursor shape with the bottom-right corner, as the opposite
    // corners lie on one diagonal.
    QTest::newRow("top-left corner") << QRect(0, 0, 1000, 1000) << 8 << 13 << (t | l);
    // Points left of the client still count as the left edge.
    QTest::newRow("left edge") << QRect(-15, 500, 1000, 1000) << 9 << 10 << l;
    QTest::newRow("top edge") << QRect(500, 50, 1000, 1000) << 7 << 12 << t;
    QTest::newRow("bottom edge") << QRect(500, 950, 1000, 1000) << 7 << 15 << b;
    // A point in no band falls through to the last row and sizes the bottom.
    QTest::newRow("inside the bands: the bottom") << QRect(500, 500, 1000, 1000) << 7 << 15 << b;
    QTest::newRow("just outside the right band") << QRect(949, 500, 1000, 1000) << 7 << 15 << b;
    QTest::newRow("short note: bottom strip with y <= 50 sizes the top")
        << QRect(500, 40, 1000, 90) << 7 << 12 << t;
    QTest::newRow("narrow note: both side bands count as right")
        << QRect(45, 500, 90, 1000) << 9 << 11 << r;
}

void TestNoteWindow::edgeZones()
{
    QFETCH(QRect, pointAndClient);
    QFETCH(int, shape);
    QFETCH(int, code);
    QFETCH(int, edges);
    const QRect &p = pointAndClient;
    // The cursor and the hit code are chosen from the same point and client size; edgesOf maps the
    // code to the edges a press there moves.
    QCOMPARE(int(sizingCursor(p.x(), p.y(), p.width(), p.height())), shape);
    const HitCode hit = sizingHitCode(p.x(), p.y(), p.width(), p.height());
    QCOMPARE(int(hit), code);
    QCOMPARE(int(edgesOf(hit)), edges);
}

void TestNoteWindow::cursorOverStripsAndText()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    // The default note, 4000 x 1200 twips at 96 dpi.
    NoteWindow *w = f.window(1); // 267 x 80 pixels
    const struct
    {
        QPoint at;
        CursorShape shape;
        Qt::CursorShape qt;
    } rows[] = {
        { { 265, 78 }, CursorSizeNWSE, Qt::SizeFDiagCursor },
        { { 265, 1 }, CursorSizeNESW, Qt::SizeBDiagCursor },
        { { 265, 40 }, CursorSizeWE, Qt::SizeHorCursor },
        { { 1, 78 }, CursorSizeNESW, Qt::SizeBDiagCursor },
        { { 1, 40 }, CursorSizeWE, Qt::SizeHorCursor },
        { { 130, 78 }, CursorSizeNS, Qt::SizeVerCursor },
    };
    for (const auto &row : rows) {
        QTest::mouseMove(w, row.at);
        QCOMPARE(w->cursorShape(), row.shape);
        // Both the app's own shape value and the Qt cursor set on the window are checked.
        QCOMPARE(w->cursor().shape(), row.qt);
        // Over the text the arrow comes back, and the text shows the
        // window's cursor.
        QTest::mouseMove(w->label(), QPoint(50, 20));
        QCOMPARE(w->cursorShape(), CursorDefault);
        QCOMPARE(w->label()->cursor().shape(), Qt::ArrowCursor);
    }
}

void TestNoteWindow::dragByTextStoresOnRelease()
{
    NoteFixture f;
    f.startWithNote(3, Shopping);
    NoteWindow *w = f.window(3);
    const QPoint start = w->pos();
    // Another current index, so the press can be seen to select slot 3.
    f.store().FusenIndex = 1;
    QTest::mousePress(w->label(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(f.store().FusenIndex, 3);
    QTest::mouseMove(w->label(), QPoint(50, 30));
    // The window follows the pointer while the button is held.
    QCOMPARE(w->pos(), start + QPoint(30, 20));
    // Nothing is stored while the button is down.
    QCOMPARE(f.record(3).FusenLeft, 1500);
    // Released at the press point on the label, which moved together with the window.
    QTest::mouseRelease(w->label(), Qt::LeftButton, {}, QPoint(20, 10));
    // 30 pixels at 15 twips each is 450 twips.
    QCOMPARE(f.slot(3).FusenLeft, 1500 + 30 * 15);
    QCOMPARE(f.slot(3).FusenTop, 1200 + 20 * 15);
    QCOMPARE(f.record(3).FusenLeft, 1500 + 30 * 15);
    QCOMPARE(f.record(3).FusenTop, 1200 + 20 * 15);
    // Moving leaves the stored width alone.
    QCOMPARE(f.slot(3).FusenWidth, 4000);
}

void TestNoteWindow::clickWithoutMotionRewritesTheRecord()
{
    NoteFixture f;
    f.startWithNote(3, Shopping);
    f.slot(3).FusenText = fixedText(QStringLiteral("committed earlier"), FusenTextWidth);
    QTest::mouseClick(f.window(3)->label(), Qt::LeftButton, {}, QPoint(20, 10));
    // A click without motion still writes the slot to the file, text included, at the same place.
    QCOMPARE(f.record(3).FusenText, f.slot(3).FusenText);
    QCOMPARE(f.record(3).FusenLeft, 1500);
}

void TestNoteWindow::dragEndsWhenItsReleaseWasTaken_data()
{
    QTest::addColumn<bool>("onText"); // moving by the text, else sizing by the right strip
    QTest::newRow("move") << true;
    QTest::newRow("size") << false;
}

// A right press during a left drag opens the menu, whose loop takes the left
// release. Sent by hand, so the test's own idea of the buttons stays clean.
void TestNoteWindow::dragEndsWhenItsReleaseWasTaken()
{
    QFETCH(bool, onText);
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    QWidget *target = onText ? static_cast<QWidget *>(w->label()) : w;
    const QPoint from = onText ? QPoint(20, 10) : rightStrip(w);
    const auto send
        = [&](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons down) {
              QMouseEvent e(type, at, target->mapToGlobal(at), button, down, Qt::NoModifier);
              QApplication::sendEvent(target, &e);
          };
    int menus = 0;
    // Counts menus and returns no action, so nothing from the menu is carried out.
    f.app->setMenuChooser([&](QMenu &) -> QAction * {
        ++menus;
        return nullptr;
    });

    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(12, 6), Qt::NoButton, Qt::LeftButton);
    // A right press while the left button is still held.
    send(QEvent::MouseButtonPress, from + QPoint(12, 6), Qt::RightButton,
        Qt::LeftButton | Qt::RightButton);
    QCOMPARE(menus, 1);
    // Geometry at the moment the drag ended.
    const QRect dropped = w->frameGeometry();

    // The pointer moves on with no button down: the note stays, and its
    // place and size are stored as they were when the drag ended.
    send(QEvent::MouseMove, from + QPoint(40, 30), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, from + QPoint(60, 50), Qt::NoButton, Qt::NoButton);
    // Moves with no button down neither move nor size the note.
    QCOMPARE(w->frameGeometry(), dropped);
    const FusenRecord written = f.record(1);
    // The stored record matches the place and size where the drag ended.
    QCOMPARE(twips::toPixels(QRect(
                 written.FusenLeft, written.FusenTop, written.FusenWidth, written.FusenHeight)),
        dropped);
}

void TestNoteWindow::sizing_data()
{
    // The note is 267 x 80 pixels at (100, 80); points are window pixels.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("expected");
    // Only the horizontal part of the motion counts for the right edge: 267 + 30 = 297.
    QTest::newRow("right edge") << QPoint(265, 40) << QPoint(30, 9) << QRect(100, 80, 297, 80);
    QTest::newRow("bottom edge") << QPoint(130, 78) << QPoint(9, 20) << QRect(100, 80, 267, 100);
    QTest::newRow("left edge moves the left")
        << QPoint(1, 40) << QPoint(-20, 5) << QRect(80, 80, 287, 80);
    QTest::newRow("top edge") << QPoint(130, 1) << QPoint(0, -10) << QRect(100, 70, 267, 90);
    // The top-left corner moves by (10, 10), and the size shrinks by the same: 257 x 70.
    QTest::newRow("top-left corner") << QPoint(1, 1) << QPoint(10, 10) << QRect(110, 90, 257, 70);
    QTest::newRow("bottom-right corner")
        << QPoint(265, 78) << QPoint(-7, 13) << QRect(100, 80, 260, 93);
}

void TestNoteWindow::sizing()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, by);
    QFETCH(QRect, expected);
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    QCOMPARE(w->frameGeometry(), QRect(100, 80, 267, 80));
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    QTest::mouseMove(w, press + by);
    QCOMPARE(w->frameGeometry(), expected);
    // Each accepted size change is written at once, place included.
    const FusenRecord written = f.record(1);
    QCOMPARE(twips::toPixels(QRect(
                 written.FusenLeft, written.FusenTop, written.FusenWidth, written.FusenHeight)),
        expected);
    // The label stays 7 pixels smaller than the window on each axis, e.g. 297 - 7 = 290.
    QCOMPARE(w->label()->size(), QSize(expected.width() - 7, expected.height() - 7));
    QTest::mouseRelease(w, Qt::LeftButton, {}, press + by);
    // Releasing puts the default cursor back.
    QCOMPARE(w->cursorShape(), CursorDefault);
    QCOMPARE(w->frameGeometry(), expected);
}

void TestNoteWindow::sizeBelowMinimumIsRefused()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    const QSize label = w->label()->size();
    const QByteArray before = f.recordBytes(1);
    // 267 - 262 = 5 pixels: a client of 3 pixels, 45 twips.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(265, 40));
    // The pointer moves from x 265 to x 3, a change of -262, so 267 - 262 = 5.
    QTest::mouseMove(w, QPoint(3, 40));
    // The window does take the refused size. Only the label, the slot and the file keep the old
    // values.
    QCOMPARE(w->width(), 5);
    QCOMPARE(w->label()->size(), label);
    QCOMPARE(f.slot(1).FusenWidth, 4000);
    QCOMPARE(f.recordBytes(1), before);
    // The drag is over: the mouse no longer sizes the note.
    QTest::mouseMove(w, QPoint(100, 40));
    // A refused change ends the drag; later moves do nothing.
    QCOMPARE(w->width(), 5);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(100, 40));
    QCOMPARE(f.recordBytes(1), before);

    // The next activation puts the stored size back.
    QEvent out(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &out);
    QEvent in(QEvent::WindowActivate);
    QApplication::sendEvent(w, &in);
    // Activation reapplies the slot's 4000 x 1200 twips, which is 267 x 80 pixels.
    QCOMPARE(w->size(), QSize(267, 80));
}

void TestNoteWindow::smallestSizeAt144Dpi_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("taken");
    // 10 twips a pixel: a client of 8 pixels is exactly the smallest, 80.
    QTest::newRow("client of 80 twips") << 10 << true;
    QTest::newRow("client of 70 twips") << 9 << false;
}

void TestNoteWindow::smallestSizeAt144Dpi()
{
    QFETCH(int, width);
    QFETCH(bool, taken);
    twips::setDpiOverride(144);
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    // 4000 twips at 10 twips a pixel.
    QCOMPARE(w->width(), 400);
    // Held 2 pixels in from the right edge.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(398, 40));
    // Keeping 2 pixels in from the right makes the new window width equal to `width`.
    QTest::mouseMove(w, QPoint(width - 2, 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(width - 2, 40));
    QCOMPARE(w->width(), width);
    // 10 pixels: client of 8 pixels, 80 twips, stored as 100. 9 pixels: client of 70 twips,
    // refused, so the slot keeps 4000.
    QCOMPARE(f.slot(1).FusenWidth, taken ? width * 10 : 4000);
    twips::setDpiOverride(96);
}

void TestNoteWindow::edgeDraggedPastTheOppositeOne_data()
{
    // The note is 267 x 80 pixels at (100, 80): right 367, bottom 160.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("expected");
    // The left edge stops 3 pixels short of the right edge at 367, which gives 364.
    QTest::newRow("left past the right")
        << QPoint(1, 40) << QPoint(400, 0) << QRect(364, 80, 3, 80);
    QTest::newRow("top past the bottom")
        << QPoint(130, 1) << QPoint(0, 200) << QRect(100, 157, 267, 3);
    QTest::newRow("top-left corner past both")
        << QPoint(1, 1) << QPoint(400, 200) << QRect(364, 157, 3, 3);
    // The right edge stops 3 pixels past the left edge at 100.
    QTest::newRow("right past the left")
        << QPoint(265, 40) << QPoint(-400, 0) << QRect(100, 80, 3, 80);
}

// The dragged edge stops just short of the opposite one, which stays where
// it was; the note never turns inside out, and the size is too small to
// keep.
void TestNoteWindow::edgeDraggedPastTheOppositeOne()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, by);
    QFETCH(QRect, expected);
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    const QByteArray before = f.recordBytes(1);
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    QTest::mouseMove(w, press + by);
    QCOMPARE(w->frameGeometry(), expected);
    QTest::mouseRelease(w, Qt::LeftButton, {}, press + by);
    // A 3-pixel window leaves a one-pixel client, 15 twips, so nothing is stored.
    QCOMPARE(f.recordBytes(1), before);
    QCOMPARE(f.slot(1).FusenWidth, 4000);
}

void TestNoteWindow::skipFlagIsUsedByTheFirstAcceptedChange()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    // The flag is armed by hand.
    f.slot(1).FusenSkipResize = -1;
    const QByteArray before = f.recordBytes(1);

    // A refused change leaves the flag armed.
    drag(w, QPoint(265, 40), QPoint(-262, 0));
    QCOMPARE(f.slot(1).FusenSkipResize, qint16(-1));
    QCOMPARE(w->width(), 5);

    // The first accepted change only clears it.
    drag(w, QPoint(3, 40), QPoint(200, 0));
    QCOMPARE(w->width(), 205);
    QCOMPARE(f.slot(1).FusenSkipResize, qint16(0));
    QCOMPARE(f.slot(1).FusenWidth, 4000);
    QCOMPARE(f.recordBytes(1), before);

    // The next one is stored.
    drag(w, QPoint(203, 40), QPoint(10, 0));
    QCOMPARE(f.slot(1).FusenWidth, 215 * 15);
    QCOMPARE(f.record(1).FusenWidth, 215 * 15);
}

void TestNoteWindow::windowSystemResizeDoesNotRunTwice()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    f.activate(1);
    NoteWindow *w = f.window(1);
    drag(w, rightStrip(w), QPoint(40, 0));
    // 267 + 40 = 307 pixels, at 15 twips each.
    QCOMPARE(f.slot(1).FusenWidth, 307 * 15);
    // The window system reports the same size afterwards; Resize has run
    // for it already and must not run again.
    f.slot(1).FusenSkipResize = -1;
    // Delivers the window system's pending resize events.
    QCoreApplication::processEvents();
    QCOMPARE(f.slot(1).FusenSkipResize, qint16(-1));

    // A hidden window's sizes ran Resize at once; its first showing runs it
    // once more, and later showings are no change.
    NoteWindow *hidden = f.window(8);
    QVERIFY(!hidden->isVisible());
    f.slot(8).FusenSkipResize = -1;
    // The first showing runs Resize once, which clears the flag.
    hidden->show();
    QVERIFY(QTest::qWaitForWindowExposed(hidden));
    QCOMPARE(f.slot(8).FusenSkipResize, qint16(0));
    hidden->hide();
    f.slot(8).FusenSkipResize = -1;
    // A later showing brings no size change, so the flag stays armed.
    hidden->show();
    QVERIFY(QTest::qWaitForWindowExposed(hidden));
    QCOMPARE(f.slot(8).FusenSkipResize, qint16(-1));
}

void TestNoteWindow::buttons_data()
{
    QTest::addColumn<bool>("onText");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("expected"); // "menu", "editor" or "nothing"
    QTest::newRow("right on text") << true << int(Qt::RightButton) << false << "menu";
    QTest::newRow("right on strip") << false << int(Qt::RightButton) << false << "menu";
    QTest::newRow("double-click on text") << true << int(Qt::LeftButton) << true << "editor";
    QTest::newRow("double-click on strip") << false << int(Qt::LeftButton) << true << "editor";
    QTest::newRow("middle on text") << true << int(Qt::MiddleButton) << false << "nothing";
    QTest::newRow("middle on strip") << false << int(Qt::MiddleButton) << false << "nothing";
}

void TestNoteWindow::buttons()
{
    QFETCH(bool, onText);
    QFETCH(int, button);
    QFETCH(bool, doubleClick);
    QFETCH(QString, expected);
    NoteFixture f;
    f.records[5] = noteInUse(Shopping);
    // A second note, placed well away from note 5.
    f.records[6] = noteInUse(QStringLiteral("other"), 6000, 6000);
    f.startWith();
    QCoreApplication::processEvents(); // activations from showing the notes
    NoteWindow *w = f.window(5);
    QWidget *target = onText ? static_cast<QWidget *>(w->label()) : w;
    // (130, 78) on the window is in the bottom strip.
    const QPoint at = onText ? QPoint(30, 10) : QPoint(130, 78);
    // With slot 6 current, a menu that sees 5 shows that the click made note 5 current first.
    f.store().FusenIndex = 6;
    const QRect geometry = w->frameGeometry();
    const QByteArray before = f.recordBytes(5);

    int menus = 0;
    int menuSlot = 0;
    f.app->setMenuChooser([&](QMenu &) -> QAction * {
        ++menus;
        menuSlot = f.store().FusenIndex;
        return nullptr;
    });
    int editorSlot = 0;
    // Runs once the event loop turns. If the editor is open by then, its slot is noted and the
    // editor is accepted, so it closes.
    QTimer::singleShot(0, [&] {
        if (auto *editor = qobject_cast<EditorWindow *>(f.app->editor())) {
            editorSlot = editor->slot();
            editor->accept();
        }
    });
    const auto b = Qt::MouseButton(button);
    if (doubleClick)
        QTest::mouseDClick(target, b, {}, at);
    else
        QTest::mouseClick(target, b, {}, at);
    // Delivers anything the click left pending.
    QCoreApplication::processEvents();

    QCOMPARE(menus, expected == QLatin1String("menu") ? 1 : 0);
    if (menus)
        QCOMPARE(menuSlot, 5);
    QCOMPARE(editorSlot, expected == QLatin1String("editor") ? 5 : 0);
    // No button moves or sizes the note.
    QCOMPARE(w->frameGeometry(), geometry);
    if (expected == QLatin1String("nothing")) {
        // The middle button leaves the current index and the record bytes untouched.
        QCOMPARE(f.store().FusenIndex, 6);
        QCOMPARE(f.recordBytes(5), before);
    }
}

QTEST_MAIN(TestNoteWindow)
#include "tst_notewindow.moc"
