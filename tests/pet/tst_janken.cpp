/*
 * Drives the rock-paper-scissors window opened from the pet window's menu. ScriptedRandom supplies
 * every random draw and PetFixture records each picture number loaded. Opening beeps once and
 * plays an intro of pictures 2 then 1 that takes no draw. A hand then takes one draw for the
 * monkey's hand and more for the stat changes and shows a result picture. After that the window
 * deletes itself, which the tests see through a QPointer going null.
 */
#include "petfixture.h"

#include "pet/formjanken.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

using namespace petaro;

namespace {

// Opens the game from the pet window and lets its first intro run.
FormJanken *openGame(PetFixture &f)
{
    f.item("menuJanken")->trigger();
    FormJanken *game = f.pet().saruWindow().jankenWindow();
    if (!game)
        return nullptr;
    // Each game window has its own picture box, so it is watched here before the intro's loads can
    // be recorded.
    f.watch(game->pictSaru());
    if (!QTest::qWaitForWindowActive(game))
        return nullptr;
    // Returns only once two loads are recorded, the intro's 2 and 1, so callers start from a
    // finished intro; any failure gives nullptr for the caller's QVERIFY.
    return QTest::qWaitFor([&f] { return f.pictures.size() == 2; }) ? game : nullptr;
}

QString gameMessage(FormJanken *game)
{
    return game->findChild<QLabel *>("lablMsg")->text();
}

// A click queued as the window system would queue it while the thread is
// blocked.
void postClick(QWidget *button)
{
    const QPointF at = button->rect().center();
    const QPointF global = button->mapToGlobal(at);
    // Posted, not sent: both events wait in the queue until the event loop next runs. The release
    // carries NoButton because no button is still held after it.
    QCoreApplication::postEvent(button,
        new QMouseEvent(
            QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button,
        new QMouseEvent(
            QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

class TestJanken : public QObject
{
    Q_OBJECT

private slots:
    void openingBeepsEvenWhenQuietAndPlaysTheIntro();
    void play_data();
    void play();
    void handGivenDuringTheIntroPlaysAfterIt();
    void closeBoxChangesNothing();
    void comingBackFromThePetWindowReplaysTheIntro();
    void gameCanKillThePet();
};

void TestJanken::openingBeepsEvenWhenQuietAndPlaysTheIntro()
{
    PetFixture f;
    SaruRecord quiet = defaultPet();
    quiet.SaruVoice = 0;
    f.startWith(quiet);
    f.window();
    FormJanken *game = openGame(f);
    QVERIFY(game);

    QCOMPARE(f.beeps, 1);
    QCOMPARE(game->objectName(), QStringLiteral("formJanken"));
    QCOMPARE(game->windowTitle(), QStringLiteral("じゃんけんぽい"));
    QCOMPARE(game->windowType(), Qt::Tool);
    // At its own size only, so it cannot be maximised into an empty window.
    QCOMPARE(game->minimumSize(), game->maximumSize());
    QVERIFY(!game->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.pictures, (QList<int> { 2, 1 }));
    QCOMPARE(f.saru().SaruPict, qint16(1));
    QCOMPARE(game->JankenBusy, qint16(0));
    QCOMPARE(gameMessage(game), QStringLiteral(" \nじゃんけんぽい！！"));
    // The intro draws nothing; draws begin only with a hand.
    QCOMPARE(f.random.drawn(), 0);

    // Asked for again while it is open: the same window, no new beep.
    f.item("menuJanken")->trigger();
    QCOMPARE(f.pet().saruWindow().jankenWindow(), game);
    QCOMPARE(f.beeps, 1);
}

void TestJanken::play_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QList<int>>("pictures");
    QTest::addColumn<QList<int>>("stats");
    QTest::addColumn<QString>("message");

    // The first draw picks the monkey's hand: 0.0 rock (picture 12), 0.5 scissors (13), 0.9999
    // paper (14). The later draws feed stat changes from the default 10, 10, 10. The second
    // picture is the result: 1 on a draw, 15 when the monkey wins, 16 when it loses. A draw uses
    // three draws, the other outcomes four.
    QTest::newRow("rock against rock: a draw")
        << QStringLiteral("cmndGu") << QList { 0.0, 0.9999, 0.0 } << QList { 12, 1 }
        << QList { 10, 6, 8 } << QStringLiteral("あいこ");
    QTest::newRow("paper beats the user's rock")
        << QStringLiteral("cmndGu") << QList { 0.9999, 0.9999, 0.0, 0.5 } << QList { 14, 15 }
        << QList { 14, 8, 7 } << QStringLiteral("おさるちゃんの勝ち");
    QTest::newRow("scissors lose to the user's rock")
        << QStringLiteral("cmndGu") << QList { 0.5, 0.9999, 0.0, 0.0 } << QList { 13, 16 }
        << QList { 6, 8, 8 } << QStringLiteral("おさるちゃんの負け");
    QTest::newRow("rock loses to the user's paper")
        << QStringLiteral("cmndPa") << QList { 0.0, 0.0, 0.9999, 0.9999 } << QList { 12, 16 }
        << QList { 10, 6, 6 } << QStringLiteral("おさるちゃんの負け");
    QTest::newRow("rock beats the user's scissors")
        << QStringLiteral("cmndTyoki") << QList { 0.0, 0.5, 0.5, 0.5 } << QList { 12, 15 }
        << QList { 12, 7, 7 } << QStringLiteral("おさるちゃんの勝ち");
}

void TestJanken::play()
{
    QFETCH(QString, button);
    QFETCH(QList<double>, draws);
    QFETCH(QList<int>, pictures);
    QFETCH(QList<int>, stats);
    QFETCH(QString, message);

    PetFixture f;
    f.start();
    f.window();
    QPointer<FormJanken> game = openGame(f);
    QVERIFY(game);
    QStringList shown;
    // Keeps the message shown at every picture load; the last one belongs to the result picture.
    connect(game->pictSaru(), &SaruPictureBox::loaded, game, [&] { shown << gameMessage(game); });
    // Cleared so only the game's pictures are compared, not the intro's.
    f.pictures.clear();

    f.random.setDraws(draws);
    QTest::mouseClick(game->findChild<QPushButton *>(button), Qt::LeftButton);

    QCOMPARE(f.pictures, pictures);
    QCOMPARE(shown.last(), QStringLiteral(" \n") + message);
    QCOMPARE(f.stats(), stats);
    // Every scripted draw is used, no more and no fewer.
    QCOMPARE(f.random.drawn(), int(draws.size()));
    QCOMPARE(f.saru().SaruPict, qint16(pictures.last()));
    // The game is over: the window goes.
    QTRY_VERIFY(!game);
    QVERIFY(!f.pet().saruWindow().jankenWindow());
}

void TestJanken::handGivenDuringTheIntroPlaysAfterIt()
{
    PetFixture f;
    f.start();
    f.window();
    f.item("menuJanken")->trigger();
    // Not openGame: the hook below must be connected before the intro reaches picture 2.
    QPointer<FormJanken> game = f.pet().saruWindow().jankenWindow();
    QVERIFY(game);
    f.watch(game->pictSaru());
    f.random.setDraws({ 0.0, 0.0, 0.0, 0.0 }); // rock; then the stat amounts
    int drawsDuringIntro = -1;
    connect(game->pictSaru(), &SaruPictureBox::loaded, game, [&](int n) {
        // Acts only at picture 2 while the intro runs, when JankenBusy is -1.
        if (n != 2 || game->JankenBusy != -1)
            return;
        // Mid-intro: a hand handled now is ignored ...
        game->handClicked(2);
        drawsDuringIntro = f.random.drawn();
        // ... and clicks the window system queued wait for the intro; the
        // first plays, the second finds the game over.
        postClick(game->findChild<QPushButton *>("cmndPa"));
        postClick(game->findChild<QPushButton *>("cmndGu"));
    });

    QTRY_VERIFY(!game);
    // The hand handled mid-intro took no draw.
    QCOMPARE(drawsDuringIntro, 0);
    // The intro ran whole, then the game with the queued paper: the
    // monkey's rock loses.
    QCOMPARE(f.pictures, (QList<int> { 2, 1, 12, 16 }));
    // With every draw 0.0, Onaka and Situke each fall by 2 and Genki stays at 10.
    QCOMPARE(f.stats(), (QList<int> { 10, 8, 8 }));
}

void TestJanken::closeBoxChangesNothing()
{
    PetFixture f;
    f.start();
    f.window();
    QPointer<FormJanken> game = openGame(f);
    QVERIFY(game);
    QVERIFY(game->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(game->close());
    QTRY_VERIFY(!game);
    // The default pet's stats, untouched.
    QCOMPARE(f.stats(), (QList<int> { 10, 10, 10 }));
    QCOMPARE(f.random.drawn(), 0);
}

void TestJanken::comingBackFromThePetWindowReplaysTheIntro()
{
    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    w.appear();
    FormJanken *game = openGame(f);
    QVERIFY(game);

    // Focus goes to the pet window and back; coming back replays the intro 2, 1 but does not beep
    // again.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    game->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(game));
    QTRY_COMPARE(f.pictures, (QList<int> { 2, 1, 2, 1 }));
    QCOMPARE(f.beeps, 1);
}

void TestJanken::gameCanKillThePet()
{
    PetFixture f;
    // Onaka starts at 2, so the draw's loss of 2 brings it to 0.
    f.startWith(petWith(10, 2, 10));
    f.window();
    QPointer<FormJanken> game = openGame(f);
    QVERIFY(game);
    f.random.setDraws({ 0.0, 0.0, 0.0 }); // rock against rock, -2, -2
    QTest::mouseClick(game->findChild<QPushButton *>("cmndGu"), Qt::LeftButton);

    QCOMPARE(f.stats(), (QList<int> { 10, 0, 8 }));
    // Onaka at 0 leaves the pet dead and menuAsobu disabled, and the game window still closes.
    QCOMPARE(f.saru().SaruDead, qint16(-1));
    QVERIFY(!f.item("menuAsobu")->isEnabled());
    QTRY_VERIFY(!game);
}

QTEST_MAIN(TestJanken)
#include "tst_janken.moc"
