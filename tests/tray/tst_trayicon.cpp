/*
 * Tests the desktop tray icon on Qt's offscreen platform, which has no system tray, so TrayIcon
 * falls back to a small launcher window. The tests check when the launcher appears, its look and
 * placement, the message numbers it emits for mouse input, dragging, and its removal.
 * ModalIconClicks is driven directly with timed presses, while an application-modal dialog may be
 * showing, to check which press sequences turn into message numbers.
 */
#include "platform/desktop/modalclicks.h"
#include "platform/desktop/trayicon.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

using namespace petaro;

namespace {

QIcon testIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::red);
    return QIcon(pm);
}

} // namespace

// Without a tray (the offscreen platform has none) the launcher stands in.
class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void waitsBeforeLauncher();
    void launcherWindow();
    void launcherMessages_data();
    void launcherMessages();
    void launcherDrags();
    void removeTakesLauncherAway();
    void pressesThroughModal_data();
    void pressesThroughModal();
};

void TestTrayIcon::waitsBeforeLauncher()
{
    // Precondition for every launcher test: if the platform reported a tray, the icon would go
    // there and no launcher would exist.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    TrayIcon icon(testIcon(), QStringLiteral("ペタロ"));
    // With a long wait passed to show(), neither the launcher nor the tray icon exists straight
    // afterwards.
    icon.show(60000);
    QVERIFY(!icon.launcher());
    QVERIFY(!icon.inTray());
}

void TestTrayIcon::launcherWindow()
{
    TrayIcon icon(testIcon(), QStringLiteral("ペタロ"));
    // A zero wait makes the launcher available as soon as show() returns.
    icon.show(0);
    QWidget *launcher = icon.launcher();
    QVERIFY(launcher);
    QVERIFY(launcher->isVisible());
    QCOMPARE(launcher->toolTip(), QStringLiteral("ペタロ"));
    QCOMPARE(launcher->size(), QSize(40, 40));
    QVERIFY(launcher->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(launcher->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(launcher->windowType(), Qt::Tool);
    // Near the top right corner of the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.contains(launcher->geometry()));
    QVERIFY(launcher->geometry().right() > area.right() - 60);
    QVERIFY(launcher->geometry().top() < area.top() + 60);
    // The icon shows in the middle.
    const QImage shot = launcher->grab().toImage();
    // Point (20, 20) is the centre of the 40x40 launcher, where the red test pixmap must be drawn.
    QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::red));
}

void TestTrayIcon::launcherMessages_data()
{
    // The kind column selects the branch of the switch in launcherMessages; messages is the exact
    // list of numbers expected from the signal.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("messages");
    QTest::newRow("left double-click") << 0 << QList<int> { 515 };
    QTest::newRow("right press") << 1 << QList<int> { 516 };
    QTest::newRow("left click") << 2 << QList<int> {};
}

void TestTrayIcon::launcherMessages()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, messages);
    TrayIcon icon(testIcon(), QStringLiteral("ペタロ"));
    icon.show(0);
    QWidget *launcher = icon.launcher();
    QSignalSpy spy(&icon, &TrayIcon::message);
    const QPoint at(20, 20);
    switch (kind) {
    case 0: QTest::mouseDClick(launcher, Qt::LeftButton, {}, at); break;
    case 1: QTest::mousePress(launcher, Qt::RightButton, {}, at); break;
    case 2: QTest::mouseClick(launcher, Qt::LeftButton, {}, at); break;
    }
    // Not from inside the launcher's handler: the exit command chosen from
    // the menu drops the launcher.
    QCOMPARE(spy.count(), 0);
    // The message is emitted only once pending events are processed, so the spy is read after this
    // call.
    QCoreApplication::processEvents();
    QList<int> got;
    for (const QList<QVariant> &args : spy)
        got << args.at(0).toInt();
    QCOMPARE(got, messages);
}

void TestTrayIcon::launcherDrags()
{
    TrayIcon icon(testIcon(), QStringLiteral("ペタロ"));
    icon.show(0);
    QWidget *launcher = icon.launcher();
    const QPoint start = launcher->pos();
    QSignalSpy spy(&icon, &TrayIcon::message);
    // Worked example: the press at (20, 20) and the release at (-30, 50) differ by (-50, 30),
    // which is exactly how far the launcher must move. A drag emits no message.
    QTest::mousePress(launcher, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(launcher, QPoint(-30, 50));
    QTest::mouseRelease(launcher, Qt::LeftButton, {}, QPoint(-30, 50));
    QCoreApplication::processEvents();
    QCOMPARE(launcher->pos(), start + QPoint(-50, 30));
    QCOMPARE(spy.count(), 0);
}

void TestTrayIcon::removeTakesLauncherAway()
{
    TrayIcon icon(testIcon(), QStringLiteral("ペタロ"));
    icon.show(0);
    QPointer<QWidget> launcher = icon.launcher();
    icon.remove();
    QVERIFY(!icon.launcher());
    // The launcher widget may be destroyed only after later event processing, so the guarded
    // pointer is polled until it clears.
    QTRY_VERIFY(!launcher);
}

// One synthetic press: the button, a screen position, and a timestamp in milliseconds used for
// double-click timing.
struct Press
{
    Qt::MouseButton button;
    QPoint at;
    quint32 ms;
};
// Registers the type so that QList<Press> can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Press>)

void TestTrayIcon::pressesThroughModal_data()
{
    // One millisecond past the double-click interval, so two presses spaced this far apart do not
    // pair.
    const int slow = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    // This point lies inside the icon rectangle (1000, 0, 40, 40) given in pressesThroughModal;
    // (990, 20) lies just left of it.
    const QPoint on(1010, 20);
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QList<Press>>("presses");
    QTest::addColumn<QList<int>>("messages");
    QTest::newRow("right press") << true << QList<Press> { { Qt::RightButton, on, 0 } }
                                 << QList<int> { 516 };
    QTest::newRow("right press beside the icon")
        << true << QList<Press> { { Qt::RightButton, QPoint(990, 20), 0 } } << QList<int> {};
    QTest::newRow("left double-click")
        << true << QList<Press> { { Qt::LeftButton, on, 100 }, { Qt::LeftButton, on, 150 } }
        << QList<int> { 515 };
    // The third press falls inside the interval as well, yet it must not start a second
    // double-click.
    QTest::newRow("left, three times: one double-click")
        << true
        << QList<Press> { { Qt::LeftButton, on, 100 }, { Qt::LeftButton, on, 150 },
               { Qt::LeftButton, on, 200 } }
        << QList<int> { 515 };
    QTest::newRow("left twice, slowly")
        << true
        << QList<Press> { { Qt::LeftButton, on, 100 }, { Qt::LeftButton, on, quint32(100 + slow) } }
        << QList<int> {};
    // The right press in between keeps the two left presses from counting as a double-click.
    QTest::newRow("left, right, left")
        << true
        << QList<Press> { { Qt::LeftButton, on, 100 }, { Qt::RightButton, on, 120 },
               { Qt::LeftButton, on, 150 } }
        << QList<int> { 516 };
    QTest::newRow("middle press") << true << QList<Press> { { Qt::MiddleButton, on, 0 } }
                                  << QList<int> {};
    // Without a modal window Qt delivers the press itself.
    QTest::newRow("no modal window")
        << false << QList<Press> { { Qt::RightButton, on, 0 } } << QList<int> {};
}

void TestTrayIcon::pressesThroughModal()
{
    QFETCH(bool, modal);
    QFETCH(QList<Press>, presses);
    QFETCH(QList<int>, messages);
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    // The dialog is shown only for modal rows; the last row checks that ModalIconClicks reports
    // nothing when no modal window is up.
    if (modal)
        dialog.show();
    QList<int> got;
    ModalIconClicks clicks(
        [] { return QRect(1000, 0, 40, 40); }, [&](int number) { got << number; });
    for (const Press &p : presses)
        clicks.press(p.button, p.at, p.ms);
    QCOMPARE(got, messages);
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
