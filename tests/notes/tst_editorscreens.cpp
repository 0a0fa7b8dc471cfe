/*
 * Checks which screen the note editor is centred on when two screens are present. `main` writes an
 * offscreen-platform config with a 1024×768 screen at the origin and a 1280×1024 screen right of
 * it, and points Qt at it before the application starts. Each row puts note 1 and the free slot 2
 * at a place in twips, moves the pointer, and opens the editor either on note 1 or as a new note.
 * A zero-delay timer fires inside the editor's modal loop, records where the editor is, and
 * rejects it so that the opening call returns. For an existing note the expected screen is the
 * note's; for a new note it is the pointer's.
 */
#include "notefixture.h"
#include "notes/noteeditor.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QScreen>
#include <QTimer>

using namespace petaro;

// Two screens side by side, the primary on the left.
class TestEditorScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensOnTheNotesScreen_data();
    void opensOnTheNotesScreen();
};

void TestEditorScreens::initTestCase()
{
    // The config written in `main` gives exactly two screens. At 96 dpi each pixel is 15 twips, so
    // the places in the rows convert exactly.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    twips::setDpiOverride(96);
}

void TestEditorScreens::opensOnTheNotesScreen_data()
{
    QTest::addColumn<QPoint>("noteTwips");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<int>("screen");
    // 18000 / 15 = 1200 px, which is past 1024 and so on the right screen. The pointer is on the
    // left, which shows that for an existing note the note's place decides.
    QTest::newRow("a note on the right screen")
        << QPoint(18000, 1500) << QPoint(10, 10) << false << 1;
    QTest::newRow("a note on the left screen")
        << QPoint(1500, 1500) << QPoint(1500, 10) << false << 0;
    // 266 pixels wide from x = 1000: mostly on the right screen.
    QTest::newRow("a note across both, more on the right")
        << QPoint(15000, 1500) << QPoint(10, 10) << false << 1;
    // The note is at 1500 / 15 = 100 px on the left screen, but the pointer at x = 1500 px is on
    // the right one, and a new note follows the pointer.
    QTest::newRow("a new note, the pointer on the right")
        << QPoint(1500, 1500) << QPoint(1500, 10) << true << 1;
    QTest::newRow("a new note, the pointer on the left")
        << QPoint(18000, 1500) << QPoint(10, 10) << true << 0;
}

void TestEditorScreens::opensOnTheNotesScreen()
{
    QFETCH(QPoint, noteTwips);
    QFETCH(QPoint, pointer);
    QFETCH(bool, fresh);
    QFETCH(int, screen);
    NoteFixture f;
    f.records.at(1) = noteInUse(QStringLiteral("メモ"), noteTwips.x(), noteTwips.y());
    // A new note takes the first free slot, which is at the same place.
    f.records.at(2).FusenLeft = noteTwips.x();
    f.records.at(2).FusenTop = noteTwips.y();
    f.startWith();
    QVERIFY(f.window(1)->isVisible());
    QCursor::setPos(pointer);
    QPoint placed;
    // If no editor is open when this runs, `placed` stays at (0, 0) and the comparison below
    // fails.
    QTimer::singleShot(0, [&] {
        if (auto *editor = qobject_cast<QDialog *>(f.app->editor())) {
            placed = editor->pos();
            editor->done(QDialog::Rejected);
        }
    });
    if (fresh)
        NewFusen(*f.app);
    else
        FusenEdit(*f.app, 1);
    const QRect area = QGuiApplication::screens().at(screen)->geometry();
    // The editor's size in twips, which is 335 × 213 pixels at 15 twips per pixel.
    const QSize design(5025, 3195);
    QCOMPARE(placed, twips::centredOn(area, design));
    // On the primary screen the place is the one rule for every window.
    if (area.topLeft().isNull())
        QCOMPARE(placed, twips::toPixels(twips::centred(design)));
}

int main(int argc, char *argv[])
{
    // The folder must outlive the application, because the platform reads the config while
    // `QApplication` is being built.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({ "synchronousWindowSystemEvents": true, "windowFrameMargins": false,
        "screens": [
          { "name": "left", "x": 0, "y": 0, "width": 1024, "height": 768,
            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
          { "name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024,
            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    config.close();
    // Set before `QApplication` is constructed, because the platform plugin and its screens are
    // chosen there. That is why this test has its own `main` rather than `QTEST_MAIN`.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestEditorScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editorscreens.moc"
