#include "petfixture.h"

#include "pet/formsaruproperty.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace petaro;

namespace {

const QString kDeathMessage = QStringLiteral(" \nおさるちゃんは\nしんでしましました。");

QStringList names(const QList<QAction *> &actions)
{
    QStringList list;
    for (const QAction *a : actions)
        list << a->objectName() + QLatin1Char('=') + a->text();
    return list;
}

const char *const kCareItems[]
    = { "menuAsobu", "menuToire", "menuTabemono", "menuSikaru", "menuProperty" };

} // namespace

class TestSaruWindow : public QObject
{
    Q_OBJECT

private slots:
    void creationShowsTheMoodAndTheMenus();
    void ticksAlternateTheIdlePictures();
    void petDeadAtCreationShowsTheDeadPicture();
    void careActions_data();
    void careActions();
    void careThatKillsCompletesThenTheTickShowsDeath();
    void restartBringsBackTheMoodAndTheMenus();
    void picturesAreReadAfreshAndMissingOnesFallBack();
    void closeSavesThePetAndHides();
    void ticksMissedWhileHiddenAreMadeUp();
    void titleBarCloseActsAsClose();
    void appearsWithoutTakingTheFocus();
    void calledComesWithTheFocusOnTop();
};

void TestSaruWindow::creationShowsTheMoodAndTheMenus()
{
    PetFixture f;
    f.startWith(petWith(10, 5, 8));
    FormSaru &w = f.window();

    QCOMPARE(w.objectName(), QStringLiteral("formSaru"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ハロー"));
    QVERIFY(!w.isVisible());
    QCOMPARE(w.windowType(), Qt::Tool);
    QVERIFY(!(w.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(f.message(), QStringLiteral(" \nおなかへったよ！！"));
    QCOMPARE(w.findChild<QPushButton *>("cmndOk")->text(), QStringLiteral("閉じる"));
    // A living pet keeps the built-in picture until the first tick.
    QVERIFY(f.pictures.isEmpty());
    QCOMPARE(w.pictSaru()->picture().toImage(), SaruPictureBox::builtIn().toImage());
    // The timer runs while the window shows.
    auto *timer = w.findChild<QTimer *>("TimeSaru");
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    f.pet().showSaruWindow();
    QVERIFY(timer->isActive());

    auto *bar = w.findChild<QMenuBar *>();
    QCOMPARE(names(bar->actions()),
        (QStringList { QStringLiteral("menuAsobu=遊ぶ"), QStringLiteral("menuTabemono=食べ物"),
            QStringLiteral("menuToire=トイレ"), QStringLiteral("menuSikaru=しかる"),
            QStringLiteral("menuOption=オプション") }));
    QCOMPARE(names(w.findChild<QMenu *>("menuAsobu")->actions()),
        QStringList { QStringLiteral("menuJanken=じゃんけん") });
    QCOMPARE(names(w.findChild<QMenu *>("menuTabemono")->actions()),
        (QStringList { QStringLiteral("menuGohan=ごはん"), QStringLiteral("menuLine2="),
            QStringLiteral("menuBanana=ばなな") }));
    QCOMPARE(names(w.findChild<QMenu *>("menuOption")->actions()),
        (QStringList { QStringLiteral("menuProperty=プロパティ"), QStringLiteral("menuLine5="),
            QStringLiteral("menuRestart=最初から") }));
}

void TestSaruWindow::ticksAlternateTheIdlePictures()
{
    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    const QString mood = f.message();
    w.timeSaruTick();
    w.timeSaruTick();
    w.timeSaruTick();
    QCOMPARE(f.pictures, (QList<int> { 1, 2, 1 }));
    QCOMPARE(f.saru().SaruPict, qint16(1));
    QCOMPARE(f.message(), mood);

    // A game left 15 up: the next tick goes on with 1.
    f.saru().SaruPict = 15;
    w.timeSaruTick();
    // Nothing while a care action runs.
    f.saru().SaruBusy = -1;
    w.timeSaruTick();
    QCOMPARE(f.pictures, (QList<int> { 1, 2, 1, 1 }));
}

void TestSaruWindow::petDeadAtCreationShowsTheDeadPicture()
{
    PetFixture f;
    f.startWith(petWith(0, 10, 10));
    f.writePicture(5, Qt::black);
    f.random.setDraws({ 0.5, 0.0 }); // genki, a loss of 0
    f.pet().SaruRandomChange();

    // The death made the window, hidden, with the dead picture up at once.
    FormSaru *w = f.pet().existingSaruWindow();
    QVERIFY(w);
    QVERIFY(!w->isVisible());
    f.watch(w->pictSaru());
    QCOMPARE(middleOf(w->pictSaru()->picture()), QColor(Qt::black));
    QCOMPARE(f.saru().SaruDead, qint16(-1));
    QCOMPARE(f.saru().SaruPict, qint16(0));
    QCOMPARE(f.message(), QStringLiteral(" \nぐすん。ぐすん。"));
    for (const char *name : kCareItems)
        QVERIFY2(!f.item(name)->isEnabled(), name);
    QVERIFY(f.item("menuOption")->isEnabled());
    QVERIFY(f.item("menuRestart")->isEnabled());
    // The stats window was made hidden by the same death.
    QVERIFY(f.pet().statsWindow());
    QVERIFY(!f.pet().statsWindow()->isVisible());

    w->timeSaruTick();
    QCOMPARE(f.pictures, QList<int> { 5 });
    QCOMPARE(f.saru().SaruPict, qint16(5));
    QCOMPARE(f.message(), kDeathMessage);
}

void TestSaruWindow::careActions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QList<int>>("pictures");
    QTest::addColumn<QList<int>>("stats");

    QTest::newRow("ごはん") << QStringLiteral("menuGohan") << QList { 0.0, 0.9999, 0.5 }
                            << QList { 3, 4, 3, 4, 3, 4, 3, 4, 3, 4 } << QList { 12, 14, 9 };
    QTest::newRow("ばなな") << QStringLiteral("menuBanana") << QList { 0.9999, 0.0, 0.9999 }
                            << QList { 6, 7, 6, 7, 6, 7, 6, 7, 6, 7 } << QList { 16, 12, 8 };
    QTest::newRow("トイレ") << QStringLiteral("menuToire") << QList { 0.0, 0.9999, 0.9999 }
                            << QList { 8, 9 } << QList { 9, 5, 14 };
    QTest::newRow("しかる") << QStringLiteral("menuSikaru") << QList { 0.9999, 0.5 }
                            << QList { 10, 11 } << QList { 6, 9, 13 };
}

void TestSaruWindow::careActions()
{
    QFETCH(QString, item);
    QFETCH(QList<double>, draws);
    QFETCH(QList<int>, pictures);
    QFETCH(QList<int>, stats);

    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    const QString mood = f.message();
    f.random.setDraws(draws);
    w.findChild<QAction *>(item)->trigger();

    QCOMPARE(f.pictures, pictures);
    QCOMPARE(f.busyAtLoad, QList<qint16>(pictures.size(), -1));
    QCOMPARE(f.saru().SaruBusy, qint16(0));
    QCOMPARE(f.saru().SaruPict, qint16(pictures.last()));
    QCOMPARE(f.stats(), stats);
    QCOMPARE(f.random.drawn(), int(draws.size()));
    // Neither the mood nor the meters are recomputed, nothing is saved.
    QCOMPARE(f.message(), mood);
    QVERIFY(!f.pet().statsWindow());
    QCOMPARE(decodeSaruRecord(f.petBytes())->Genki, qint16(10));

    w.timeSaruTick();
    QCOMPARE(f.pictures.last(), 1);
}

void TestSaruWindow::careThatKillsCompletesThenTheTickShowsDeath()
{
    PetFixture f;
    f.startWith(petWith(1, 10, 10));
    FormSaru &w = f.window();
    f.random.setDraws({ 0.0, 0.9999, 0.0 });
    f.item("menuToire")->trigger();

    QCOMPARE(f.pictures, (QList<int> { 8, 9 }));
    QCOMPARE(f.stats(), (QList<int> { 0, 5, 12 }));
    QCOMPARE(f.saru().SaruDead, qint16(-1));
    for (const char *name : kCareItems)
        QVERIFY2(!f.item(name)->isEnabled(), name);
    QCOMPARE(f.pet().statsWindow()->meter(StatOnaka), QStringLiteral("☆☆"));

    w.timeSaruTick();
    QCOMPARE(f.pictures.last(), 5);
    QCOMPARE(f.message(), kDeathMessage);
}

void TestSaruWindow::restartBringsBackTheMoodAndTheMenus()
{
    PetFixture f;
    f.startWith(petWith(0, 3, 10));
    FormSaru &w = f.window();
    f.pet().rules().ChangeSaruStat(StatGenki, 0);
    w.timeSaruTick();
    QCOMPARE(f.message(), kDeathMessage);

    f.item("menuRestart")->trigger();
    QCOMPARE(f.saru().SaruDead, qint16(0));
    QCOMPARE(f.stats(), (QList<int> { 10, 10, 10 }));
    QCOMPARE(f.message(), QStringLiteral(" \n何かしようよ？"));
    for (const char *name : kCareItems)
        QVERIFY2(f.item(name)->isEnabled(), name);
    QCOMPARE(f.pet().statsWindow()->meter(StatGenki), QStringLiteral("☆☆☆"));
    // The dead picture stays until the next tick, which starts the idle pair.
    QCOMPARE(f.saru().SaruPict, qint16(5));
    w.timeSaruTick();
    QCOMPARE(f.pictures, (QList<int> { 5, 1 }));
    // Nothing saved by the restart itself.
    QCOMPARE(decodeSaruRecord(f.petBytes())->Genki, qint16(0));
}

void TestSaruWindow::picturesAreReadAfreshAndMissingOnesFallBack()
{
    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    const QImage builtIn = SaruPictureBox::builtIn().toImage();

    f.writePicture(1, Qt::red);
    w.timeSaruTick(); // 1
    QCOMPARE(middleOf(w.pictSaru()->picture()), QColor(Qt::red));
    w.timeSaruTick(); // 2: no file
    QCOMPARE(w.pictSaru()->picture().toImage(), builtIn);

    // The file is read again at every display.
    f.writePicture(1, Qt::blue);
    w.timeSaruTick();
    QCOMPARE(middleOf(w.pictSaru()->picture()), QColor(Qt::blue));

    // A damaged file (cut short) shows the built-in picture as well.
    QFile file(f.path(QStringLiteral("saru1.bmp")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(20));
    file.close();
    QCoreApplication::processEvents();
    w.timeSaruTick(); // 2
    w.timeSaruTick(); // 1, damaged
    QCOMPARE(w.pictSaru()->picture().toImage(), builtIn);
    QCOMPARE(f.fromFile, (QList<bool> { true, false, true, false, false }));
}

void TestSaruWindow::closeSavesThePetAndHides()
{
    PetFixture f;
    f.start();
    f.pet().showSaruWindow();
    FormSaru &w = f.window();
    QVERIFY(w.isVisible());
    f.saru().Genki = 23;
    f.saru().Onaka = -4;
    f.saru().SaruOn = 0;
    f.saru().SaruMinutes = 70000;

    QTest::mouseClick(w.findChild<QPushButton *>("cmndOk"), Qt::LeftButton);

    QVERIFY(!w.isVisible());
    QVERIFY(!w.findChild<QTimer *>("TimeSaru")->isActive());
    const QByteArray bytes = f.petBytes();
    QCOMPARE(bytes.size(), 588);
    QCOMPARE(bytes.mid(90, 14).toHex(' '), QByteArray("00 00 17 00 fc ff 0a 00 70 11 01 00 ff ff"));
    QCOMPARE(bytes.left(30),
        QByteArray::fromHex("8354838b82cd8354838b82e782b582ad") + QByteArray(14, ' '));
}

void TestSaruWindow::ticksMissedWhileHiddenAreMadeUp()
{
    PetFixture f;
    f.start();
    f.pet().showSaruWindow();
    FormSaru &w = f.window();
    auto *timer = w.findChild<QTimer *>("TimeSaru");
    auto *ok = w.findChild<QPushButton *>("cmndOk");
    const auto later = [&](int ms) { f.clock.set(f.clock.now().addMSecs(ms)); };
    later(2000);
    w.timeSaruTick();
    QCOMPARE(f.pictures, QList<int> { 1 });

    // Hidden 5.5 s: two ticks missed (2, then 1); the next is due 0.5 s
    // after the showing, on the old beat.
    QTest::mouseClick(ok, Qt::LeftButton);
    later(5500);
    f.pet().showSaruWindow();
    QCOMPARE(f.pictures, (QList<int> { 1, 1 }));
    QCOMPARE(f.saru().SaruPict, qint16(1));
    QVERIFY(timer->isActive());
    QVERIFY(timer->interval() <= 500);

    // Hidden 2.1 s from there: one tick missed; shown again within the
    // beat: nothing missed, nothing loaded.
    QTest::mouseClick(ok, Qt::LeftButton);
    later(2100);
    f.pet().showSaruWindow();
    QCOMPARE(f.pictures, (QList<int> { 1, 1, 2 }));
    QTest::mouseClick(ok, Qt::LeftButton);
    later(300);
    f.pet().showSaruWindow();
    QCOMPARE(f.pictures, (QList<int> { 1, 1, 2 }));

    // A death while hidden: the tick's death message and picture.
    QTest::mouseClick(ok, Qt::LeftButton);
    f.saru().SaruDead = -1;
    later(60000);
    f.pet().showSaruWindow();
    QCOMPARE(f.pictures.last(), 5);
    QCOMPARE(f.message(), kDeathMessage);
}

void TestSaruWindow::titleBarCloseActsAsClose()
{
    PetFixture f;
    f.start();
    f.pet().showSaruWindow();
    FormSaru &w = f.window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.saru().Genki = 23;
    // As a window manager's close box asks.
    w.close();
    QVERIFY(!w.isVisible());
    QCOMPARE(decodeSaruRecord(f.petBytes())->Genki, qint16(23));
    // Still the one window, idle while hidden.
    QCOMPARE(&f.pet().saruWindow(), &w);
    QVERIFY(!w.findChild<QTimer *>("TimeSaru")->isActive());
}

void TestSaruWindow::appearsWithoutTakingTheFocus()
{
    PetFixture f;
    f.start();
    f.pet().showSaruWindow();
    FormSaru &w = f.window();
    QVERIFY(w.isVisible());
    // The window system is told not to move the focus to it. (The offscreen
    // platform activates every window it shows, so the effect itself is
    // seen under X11 only.)
    QVERIFY(w.testAttribute(Qt::WA_ShowWithoutActivating));

    // Shown again while showing: still the one window.
    f.pet().showSaruWindow();
    QCOMPARE(&f.pet().saruWindow(), &w);
    QVERIFY(w.isVisible());
}

// ハロー: the user asked, so the pet takes the keyboard; above the other
// windows until then, and stacked like any window once active.
void TestSaruWindow::calledComesWithTheFocusOnTop()
{
    PetFixture f;
    f.start();
    QWidget other;
    other.setObjectName(QStringLiteral("otherProgram"));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.pet().showSaruWindow(true);
    FormSaru &w = f.window();
    QVERIFY(w.isVisible());
    QTRY_VERIFY(w.isActiveWindow());
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A later visit still leaves the keyboard alone.
    QVERIFY(w.testAttribute(Qt::WA_ShowWithoutActivating));

    // A visit with the window hidden comes above the others.
    w.hide();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.pet().showSaruWindow();
    QVERIFY(w.isVisible());
    QVERIFY(w.isActiveWindow() || w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(TestSaruWindow)
#include "tst_saruwindow.moc"
