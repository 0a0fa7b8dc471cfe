#include "trayfixture.h"

#include "core/sarustore.h"
#include "platform/trayicon.h"
#include "tray/trayrules.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>

#include <limits>

using namespace petaro;

Q_DECLARE_METATYPE(petaro::TrayAction)

namespace {

// A shown top-level window with the given design name, made active.
std::unique_ptr<QWidget> activeWindowNamed(const QString &name, bool modal = false)
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(name);
    if (modal)
        w->setWindowModality(Qt::ApplicationModal);
    w->resize(100, 60);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qFatal("window %s did not become active", qPrintable(name));
    return w;
}

QStringList actionNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *a : menu->actions())
        names << a->objectName();
    return names;
}

} // namespace

class TestTrayHost : public QObject
{
    Q_OBJECT

private slots:
    void messageDecoding_data();
    void messageDecoding();
    void activationDecoding_data();
    void activationDecoding();
    void menuRows();
    void menuEnabledState_data();
    void menuEnabledState();
    void doubleClick_data();
    void doubleClick();
    void rightClickRunsChosenCommand();
    void menuSinkiCreatesNote();
    void visitCounts_data();
    void visitCounts();
    void heldBackByActiveWindow_data();
    void heldBackByActiveWindow();
    void putToSleepWhileDue();
    void heldBackByFullScreen_data();
    void heldBackByFullScreen();
    void helloRestartsCount_data();
    void helloRestartsCount();
    void tickSaturates();
    void timerSetUp();
    void exitSavesPet();
};

void TestTrayHost::messageDecoding_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<TrayAction>("action");
    QTest::newRow("512 mouse move") << 512 << TrayAction::None;
    QTest::newRow("513 left down") << 513 << TrayAction::None;
    QTest::newRow("514 left up") << 514 << TrayAction::None;
    QTest::newRow("515 left double-click") << 515 << TrayAction::NewNote;
    QTest::newRow("516 right down") << 516 << TrayAction::PopupMenu;
    QTest::newRow("517 right up") << 517 << TrayAction::None;
    QTest::newRow("518 right double-click") << 518 << TrayAction::None;
    QTest::newRow("519 middle down") << 519 << TrayAction::None;
    QTest::newRow("0") << 0 << TrayAction::None;
}

void TestTrayHost::messageDecoding()
{
    QFETCH(int, message);
    QFETCH(TrayAction, action);
    QCOMPARE(trayAction(message), action);
}

void TestTrayHost::activationDecoding_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("message");
    QTest::addColumn<TrayAction>("action");
    // Qt reports Trigger before DoubleClick; the click must do nothing.
    QTest::newRow("double-click") << QSystemTrayIcon::DoubleClick << 515 << TrayAction::NewNote;
    QTest::newRow("context") << QSystemTrayIcon::Context << 516 << TrayAction::PopupMenu;
    QTest::newRow("trigger") << QSystemTrayIcon::Trigger << 514 << TrayAction::None;
    QTest::newRow("middle") << QSystemTrayIcon::MiddleClick << 519 << TrayAction::None;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << 512 << TrayAction::None;
}

void TestTrayHost::activationDecoding()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, message);
    QFETCH(TrayAction, action);
    QCOMPARE(TrayIcon::messageFor(reason), message);
    QCOMPARE(trayAction(TrayIcon::messageFor(reason)), action);
}

void TestTrayHost::menuRows()
{
    TrayFixture f;
    QMenu *menu = f.tray().menuMain();
    QCOMPARE(menu->objectName(), QStringLiteral("menuMain"));
    QCOMPARE(menu->title(), QStringLiteral("メニュー"));
    QCOMPARE(actionNames(menu),
        QStringList({ "menuSinki", "menuLine1", "menuOsaru", "menuLine2", "menuOption", "menuLine3",
            "menuVirson", "menuLine4", "menuEnd" }));
    const QStringList captions = { "新規ペタロの作成", "", "ハロー", "", "オプション", "",
        "バージョン情報", "", "ペタロの終了" };
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), captions[i].isEmpty());
        if (!captions[i].isEmpty())
            QCOMPARE(actions[i]->text(), captions[i]);
    }
    QCOMPARE(f.tray().menuMain(), menu); // made once
}

void TestTrayHost::menuEnabledState_data()
{
    QTest::addColumn<bool>("editorShown");
    QTest::addColumn<bool>("sinkiBefore");
    QTest::newRow("editor hidden") << false << true;
    // Every right-click enables the new-note item again, even when the last
    // NewFusen found no room.
    QTest::newRow("editor hidden, new note was disabled") << false << false;
    QTest::newRow("editor shown") << true << true;
}

void TestTrayHost::menuEnabledState()
{
    QFETCH(bool, editorShown);
    QFETCH(bool, sinkiBefore);
    TrayFixture f;
    QWidget editor;
    editor.setObjectName(QStringLiteral("formEdit"));
    f.app->setEditor(&editor);
    if (editorShown)
        editor.show();
    f.tray().setMenuSinkiEnabled(sinkiBefore);
    QCOMPARE(f.tray().menuMain()->findChild<QAction *>("menuSinki")->isEnabled(), sinkiBefore);

    f.tray().prepareMenuMain();

    for (const QAction *a : f.tray().menuMain()->actions()) {
        const bool expected = a->isSeparator() || !editorShown;
        QVERIFY2(a->isEnabled() == expected, qPrintable(a->objectName()));
    }
    QCOMPARE(f.tray().menuSinkiEnabled(), !editorShown);
}

void TestTrayHost::doubleClick_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("editorShown");
    QTest::addColumn<int>("newNotes");
    QTest::newRow("double-click") << 515 << false << 1;
    QTest::newRow("double-click while editing") << 515 << true << 0;
    QTest::newRow("left down") << 513 << false << 0;
    QTest::newRow("left up") << 514 << false << 0;
    QTest::newRow("right up") << 517 << false << 0;
    QTest::newRow("right double-click") << 518 << false << 0;
}

void TestTrayHost::doubleClick()
{
    QFETCH(int, message);
    QFETCH(bool, editorShown);
    QFETCH(int, newNotes);
    TrayFixture f;
    QWidget editor;
    f.app->setEditor(&editor);
    editor.setVisible(editorShown);
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);

    f.tray().trayMessage(message);

    QCOMPARE(f.newFusenCalls, newNotes);
    QCOMPARE(appeared.count(), 0);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTrayHost::rightClickRunsChosenCommand()
{
    TrayFixture f;
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    bool menuWasUp = false;
    QMenu *menuMain = f.tray().menuMain();
    // Chosen once the menu is up, from inside its own loop.
    connect(menuMain, &QMenu::aboutToShow, [&] {
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            menuWasUp = menu == menuMain;
            menuMain->setActiveAction(menuMain->findChild<QAction *>("menuOsaru"));
            QTest::keyClick(menuMain, Qt::Key_Return);
        });
    });

    f.tray().trayMessage(516);

    // The chosen command has run by the time the right-click returns.
    QVERIFY(menuWasUp);
    QCOMPARE(appeared.count(), 1);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTrayHost::menuSinkiCreatesNote()
{
    TrayFixture f;
    f.tray().menuMain()->findChild<QAction *>("menuSinki")->trigger();
    QCOMPARE(f.newFusenCalls, 1);
}

void TestTrayHost::visitCounts_data()
{
    QTest::addColumn<int>("saruOn");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("visits");
    QTest::newRow("awake, 1 minute: every second tick")
        << -1 << 1 << 8 << QList<int> { 2, 4, 6, 8 };
    QTest::newRow("awake, 60 minutes: every 61st tick")
        << -1 << 60 << 130 << QList<int> { 61, 122 };
    QTest::newRow("awake, 0 minutes: every tick") << -1 << 0 << 3 << QList<int> { 1, 2, 3 };
    QTest::newRow("asleep, 0 minutes: never") << 0 << 0 << 100 << QList<int> {};
    QTest::newRow("asleep, below 0: every tick") << 0 << -1 << 3 << QList<int> { 1, 2, 3 };
    QTest::newRow("awake, below 0: every tick") << -1 << -5 << 3 << QList<int> { 1, 2, 3 };
}

void TestTrayHost::visitCounts()
{
    QFETCH(int, saruOn);
    QFETCH(int, minutes);
    QFETCH(int, ticks);
    QFETCH(QList<int>, visits);
    TrayFixture f;
    f.saru().SaruOn = qint16(saruOn);
    f.saru().SaruMinutes = minutes;
    QList<int> seen;
    int tick = 0;
    connect(&f.tray(), &TrayHost::saruAppeared, [&] { seen << tick; });

    for (tick = 1; tick <= ticks; ++tick)
        f.tray().timeSaruTimer();

    QCOMPARE(seen, visits);
}

void TestTrayHost::heldBackByActiveWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("holdsBack");
    QTest::newRow("note editor") << "formEdit" << false << true;
    QTest::newRow("options") << "formOption" << false << true;
    QTest::newRow("game") << "formJanken" << false << true;
    QTest::newRow("stats") << "formSaruproperty" << false << true;
    QTest::newRow("note window") << "formFusen" << false << false;
    QTest::newRow("modeless other") << "formProperty" << false << false;
    QTest::newRow("modal dialog") << "formProperty" << true << true;
}

void TestTrayHost::heldBackByActiveWindow()
{
    QFETCH(QString, name);
    QFETCH(bool, modal);
    QFETCH(bool, holdsBack);
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    auto blocker = activeWindowNamed(name, modal);
    QCOMPARE(QApplication::activeWindow(), blocker.get());

    for (int i = 0; i < 4; ++i)
        f.tray().timeSaruTimer();

    if (!holdsBack) {
        QCOMPARE(appeared.count(), 2);
        return;
    }
    // The count went on rising while the visit was held back.
    QCOMPARE(appeared.count(), 0);
    QCOMPARE(f.saru().SaruTick, qint16(4));
    blocker.reset();
    auto other = activeWindowNamed(QStringLiteral("formFusen"));
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(f.saru().SaruTick, qint16(0));
}

// Another program's full-screen window holds the visit back as our own
// dialogs do; the count goes on, and the visit comes once it is gone.
void TestTrayHost::heldBackByFullScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("visits");
    QTest::newRow("no window of ours, full-screen") << QString() << true << 0;
    QTest::newRow("no window of ours, not full-screen") << QString() << false << 2;
    QTest::newRow("note window, full-screen") << "formFusen" << true << 0;
    QTest::newRow("note window, not full-screen") << "formFusen" << false << 2;
    QTest::newRow("options, not full-screen") << "formOption" << false << 0;
}

void TestTrayHost::heldBackByFullScreen()
{
    QFETCH(QString, name);
    QFETCH(bool, fullScreen);
    QFETCH(int, visits);
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    bool covered = fullScreen;
    f.tray().setFullScreenProbe([&covered] { return covered; });
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    std::unique_ptr<QWidget> active = name.isEmpty() ? nullptr : activeWindowNamed(name);

    for (int i = 0; i < 4; ++i)
        f.tray().timeSaruTimer();

    QCOMPARE(appeared.count(), visits);
    if (visits > 0)
        return;
    QCOMPARE(f.saru().SaruTick, qint16(4));
    covered = false;
    active = activeWindowNamed(QStringLiteral("formFusen"));
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
}

void TestTrayHost::putToSleepWhileDue()
{
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    {
        auto options = activeWindowNamed(QStringLiteral("formOption"));
        for (int i = 0; i < 3; ++i)
            f.tray().timeSaruTimer();
        f.saru().SaruOn = 0;
    }
    auto note = activeWindowNamed(QStringLiteral("formFusen"));
    for (int i = 0; i < 10; ++i)
        f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(f.saru().SaruTick, qint16(0));
}

void TestTrayHost::helloRestartsCount_data()
{
    QTest::addColumn<int>("voice");
    QTest::addColumn<int>("beeps");
    QTest::newRow("talkative") << -1 << 1;
    QTest::newRow("quiet") << 0 << 0;
}

void TestTrayHost::helloRestartsCount()
{
    QFETCH(int, voice);
    QFETCH(int, beeps);
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    f.saru().SaruVoice = qint16(voice);
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    f.tray().timeSaruTimer();
    QCOMPARE(f.saru().SaruTick, qint16(1));

    f.tray().menuMain()->findChild<QAction *>("menuOsaru")->trigger();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(f.beeps, beeps);
    QCOMPARE(f.saru().SaruTick, qint16(0));

    // The next timed visit is two ticks after "ハロー", not one.
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 2);
}

void TestTrayHost::tickSaturates()
{
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = std::numeric_limits<qint32>::max();
    f.saru().SaruTick = 32765;
    for (int i = 0; i < 5; ++i)
        f.tray().timeSaruTimer();
    QCOMPARE(f.saru().SaruTick, qint16(32767));

    // At the ceiling a pet that may come still comes.
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    f.saru().SaruMinutes = 32766;
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
}

void TestTrayHost::timerSetUp()
{
    TrayFixture f;
    QCOMPARE(f.tray().objectName(), QStringLiteral("formInitForm"));
    QCOMPARE(f.tray().timeSaru().objectName(), QStringLiteral("timeSaru"));
    QCOMPARE(f.tray().timeSaru().interval(), 60000);
    QVERIFY(f.tray().timeSaru().isActive());
    QVERIFY(!f.tray().timeSaru().isSingleShot());
}

void TestTrayHost::exitSavesPet()
{
    TrayFixture f;
    const QString path = QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini"));
    const auto fileBytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    QCOMPARE(before.size(), 588);
    f.saru().Genki = 3;
    f.saru().SaruMinutes = 0x01020304;

    f.tray().menuMain()->findChild<QAction *>("menuEnd")->trigger();

    // Genki at bytes 92-93 and SaruMinutes at 98-101, little-endian; every
    // other byte as it was.
    QByteArray expected = before;
    expected.replace(92, 2, QByteArray("\x03\x00", 2));
    expected.replace(98, 4, QByteArray("\x04\x03\x02\x01", 4));
    QCOMPARE(fileBytes(), expected);
}

QTEST_MAIN(TestTrayHost)
#include "tst_trayhost.moc"
