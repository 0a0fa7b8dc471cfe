/*
 * Tests the tray host: how icon messages and QSystemTrayIcon activations turn into numeric
 * messages and actions, what the menu holds and enables, and what single clicks, double-clicks and
 * right-clicks do while the editor is open or minimised. Most tests drive the tray by calling
 * trayMessage with numbers from 512 to 519, and call timeSaruTimer directly instead of waiting for
 * the one-minute timer. The pet's timed visits are counted in SaruTick. Active windows with design
 * names, a modal window or a full-screen probe can hold a visit back, and the tests check that the
 * count keeps rising meanwhile. Other tests cover the welcome balloon on first start and the pet's
 * record saved at exit.
 */
#include "glyphs.h"
#include "trayfixture.h"

#include "core/sarustore.h"
#include "notes/notewindow.h"
#include "platform/desktop/trayicon.h"
#include "tray/trayrules.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWidget>

#include <limits>

using namespace petaro;

// Registering TrayAction lets it be used as a typed test-data column.
Q_DECLARE_METATYPE(petaro::TrayAction)

namespace {

// A shown top-level window with the given design name, made active.
std::unique_ptr<QWidget> activeWindowNamed(const QString &name, bool modal = false)
{
    // Visit and focus checks depend on which window is active, so a window that never becomes
    // active ends the test at once with qFatal.
    auto w = std::make_unique<QWidget>();
    w->setObjectName(name);
    // An application-modal window holds visits back whatever its name, per the
    // heldBackByActiveWindow rows.
    if (modal)
        w->setWindowModality(Qt::ApplicationModal);
    w->resize(100, 60);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qFatal("window %s did not become active", qPrintable(name));
    return w;
}

// Sets a flag when the watched window is made active.
class WindowActivations : public QObject
{
public:
    // activated must outlive this filter; the filter stays on window until either object is
    // destroyed.
    WindowActivations(QWidget *window, bool *activated)
        : m_activated(activated)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only activation sets the flag; nothing clears it, so it records whether the window was
        // ever activated.
        if (event->type() == QEvent::WindowActivate)
            *m_activated = true;
        // Returning false lets the window still handle every event.
        return false;
    }

private:
    bool *m_activated;
};

// Separators count as actions too, so the list holds their object names as well.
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
    void minimisedEditorComesBack_data();
    void minimisedEditorComesBack();
    void messageWaitingDuringMenuSetUp_data();
    void messageWaitingDuringMenuSetUp();
    void menuRows();
    void menuEnabledState_data();
    void menuEnabledState();
    void doubleClick_data();
    void doubleClick();
    void singleClickRaisesNotes_data();
    void singleClickRaisesNotes();
    void firstStartWelcomes();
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
    // Only 514 (left up), 515 (left double-click) and 516 (right down) map to an action; every
    // other message, including 0, gives None.
    QTest::addColumn<int>("message");
    QTest::addColumn<TrayAction>("action");
    QTest::newRow("512 mouse move") << 512 << TrayAction::None;
    QTest::newRow("513 left down") << 513 << TrayAction::None;
    QTest::newRow("514 left up") << 514 << TrayAction::RaiseNotes;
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

// One activation as the icon reports it, with the millisecond time at which the decoder is told of
// it.
struct Activation
{
    QSystemTrayIcon::ActivationReason reason;
    qint64 ms;
};
Q_DECLARE_METATYPE(QList<Activation>)

void TestTrayHost::activationDecoding_data()
{
    using R = QSystemTrayIcon::ActivationReason;
    // The style hints' double-click interval is the threshold at which two item clicks become a
    // double-click.
    const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::addColumn<bool>("statusNotifier");
    QTest::addColumn<QList<Activation>>("activations");
    QTest::addColumn<QList<int>>("messages");
    // An X tray reports the press before the double-click; the press does
    // nothing, and neither do two of them.
    QTest::newRow("x tray: double-click")
        << false << QList<Activation> { { R::Trigger, 0 }, { R::DoubleClick, 80 } }
        << QList<int> { 514, 515 };
    // A single X press gives only 514.
    QTest::newRow("x tray: press")
        << false << QList<Activation> { { R::Trigger, 0 } } << QList<int> { 514 };
    QTest::newRow("x tray: two presses")
        << false << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, 80 } }
        << QList<int> { 514, 514 };
    QTest::newRow("x tray: context")
        << false << QList<Activation> { { R::Context, 0 } } << QList<int> { 516 };
    QTest::newRow("x tray: middle")
        << false << QList<Activation> { { R::MiddleClick, 0 } } << QList<int> { 519 };
    // An unknown reason decodes to 512, the mouse-move message, which does nothing.
    QTest::newRow("x tray: unknown")
        << false << QList<Activation> { { R::Unknown, 0 } } << QList<int> { 512 };
    // A StatusNotifierItem host reports each click alone.
    QTest::newRow("item: one click")
        << true << QList<Activation> { { R::Trigger, 0 } } << QList<int> { 514 };
    // Two Trigger reports 80 ms apart give 514 and then 515, since the host never sends a
    // double-click itself.
    QTest::newRow("item: two clicks 80 ms apart")
        << true << QList<Activation> { { R::Trigger, 1000 }, { R::Trigger, 1080 } }
        << QList<int> { 514, 515 };
    // Clicks exactly one interval apart still count as a double-click; one millisecond more does
    // not.
    QTest::newRow("item: two clicks at the interval")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, interval } }
        << QList<int> { 514, 515 };
    QTest::newRow("item: two clicks slower than the interval")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, interval + 1 } }
        << QList<int> { 514, 514 };
    // Once a pair has made a double-click, the next click starts afresh: times 0, 80 and 160 give
    // 514, 515 and 514.
    QTest::newRow("item: three clicks, one double-click")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, 80 }, { R::Trigger, 160 } }
        << QList<int> { 514, 515, 514 };
    QTest::newRow("item: four clicks, two double-clicks")
        << true
        << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, 80 }, { R::Trigger, 160 },
               { R::Trigger, 240 } }
        << QList<int> { 514, 515, 514, 515 };
    // A context report in between breaks the pair, so the click at 80 ms stays a single 514.
    QTest::newRow("item: a menu call between two clicks")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Context, 40 }, { R::Trigger, 80 } }
        << QList<int> { 514, 516, 514 };
    QTest::newRow("item: menu call")
        << true << QList<Activation> { { R::Context, 0 } } << QList<int> { 516 };
    QTest::newRow("item: secondary activation")
        << true << QList<Activation> { { R::MiddleClick, 0 } } << QList<int> { 519 };
}

void TestTrayHost::activationDecoding()
{
    QFETCH(bool, statusNotifier);
    QFETCH(QList<Activation>, activations);
    QFETCH(QList<int>, messages);
    // The decoder keeps state from one call to the next, so each row gets a new one.
    TrayActivations decoder(statusNotifier);
    QList<int> got;
    for (const Activation &a : activations)
        got << decoder.message(a.reason, a.ms);
    QCOMPARE(got, messages);
}

void TestTrayHost::minimisedEditorComesBack_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("double-click, x tray") << "x double-click";
    QTest::newRow("right-click, x tray") << "x right-click";
    QTest::newRow("double-click, item") << "item double-click";
    QTest::newRow("menu drawn by the item's host") << "item menu";
}

// A window manager that offers minimise can hide the editor, which has no
// taskbar entry; the icon is then the only way back to it.
void TestTrayHost::minimisedEditorComesBack()
{
    // Each row brings the minimised editor back a different way; the menu ways also check what the
    // menu enables.
    QFETCH(QString, way);
    TrayFixture f;
    QDialog editor;
    editor.setObjectName(QStringLiteral("formEdit"));
    editor.setWindowModality(Qt::ApplicationModal);
    // Registering the dialog as the editor is what lets the tray find it and restore it.
    f.app->setEditor(&editor);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.showMinimized();
    QVERIFY(editor.windowState() & Qt::WindowMinimized);
    // Another window has the focus, as it would while the editor is away.
    auto other = activeWindowNamed(QStringLiteral("formFusen"));
    bool activated = false;
    // Watches the editor for activation after it is restored.
    WindowActivations watch(&editor, &activated);
    QMenu *menu = f.tray().menuMain();
    QStringList enabledWhileShown;
    int shows = 0;
    // Inside the menu's own loop, a zero timer records every enabled non-separator action and then
    // closes the menu, so the popup returns.
    connect(menu, &QMenu::aboutToShow, [&] {
        ++shows;
        QTimer::singleShot(0, menu, [&] {
            for (const QAction *a : menu->actions())
                if (a->isEnabled() && !a->isSeparator())
                    enabledWhileShown << a->objectName();
            menu->close();
        });
    });

    bool menuWay = true;
    if (way == u"x double-click") {
        menuWay = false;
        // 515 is an X double-click, which would make a new note if the editor were not open.
        f.tray().trayMessage(515);
    } else if (way == u"x right-click") {
        f.tray().trayMessage(516);
        // The menu was shown once before trayMessage returned, so the right-click runs its popup
        // in place.
        QCOMPARE(shows, 1);
    } else if (way == u"item double-click") {
        menuWay = false;
        // A status-notifier decoder turns two Trigger reports 80 ms apart into 514 and then 515.
        TrayActivations item(true);
        f.tray().trayMessage(item.message(QSystemTrayIcon::Trigger, 0));
        f.tray().trayMessage(item.message(QSystemTrayIcon::Trigger, 80));
    } else {
        // A menu drawn by the item's host only emits aboutToShow; processEvents then runs the
        // timer that records the actions and closes the menu.
        emit menu->aboutToShow();
        QCoreApplication::processEvents();
    }

    // On every way, the editor ends up no longer minimised, visible and activated.
    QVERIFY(!(editor.windowState() & Qt::WindowMinimized));
    QVERIFY(editor.isVisible());
    QTRY_VERIFY(activated);
    // None of the ways may create a note while the editor exists.
    QCOMPARE(f.newFusenCalls, 0);
    // The double-click ways show no menu, so there is nothing more to check.
    if (!menuWay)
        return;
    // The five commands stay disabled while the editor shows.
    QVERIFY2(enabledWhileShown.isEmpty(), qPrintable(enabledWhileShown.join(u' ')));
    for (const QAction *a : menu->actions())
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->objectName()));
}

void TestTrayHost::messageWaitingDuringMenuSetUp_data()
{
    QTest::addColumn<int>("waiting");
    QTest::newRow("double-click waiting") << 515;
    QTest::newRow("right-click waiting") << 516;
}

// The right-click runs pending events before its menu; an icon message
// among them must not run inside it (an editor inside the menu's set-up,
// or the menu over itself). Other pending events still run.
void TestTrayHost::messageWaitingDuringMenuSetUp()
{
    // waiting is the message left queued for the right-click's event processing to meet.
    QFETCH(int, waiting);
    TrayFixture f;
    QMenu *menu = f.tray().menuMain();
    int shows = 0;
    connect(menu, &QMenu::aboutToShow, [&] {
        ++shows;
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    bool otherRan = false;
    // Both queued calls are posted before the right-click, so they are pending when
    // trayMessage(516) runs events.
    QMetaObject::invokeMethod(
        &f.tray(), [&] { f.tray().trayMessage(waiting); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &f.tray(), [&] { otherRan = true; }, Qt::QueuedConnection);

    // The menu closes itself on a zero timer, so this call returns once the menu has been shown.
    f.tray().trayMessage(516);

    // The unrelated queued call still ran during the set-up.
    QVERIFY(otherRan);
    // A single show means a queued 516 did not open a second menu over the first.
    QCOMPARE(shows, 1);
    // A queued 515 did not make a note during the menu's set-up.
    QCOMPARE(f.newFusenCalls, 0);
    // Once the menu is closed the icon answers as before.
    f.tray().trayMessage(515);
    QCOMPARE(f.newFusenCalls, 1);
}

// Checks the menu's nine rows: five commands separated by four lines named menuLine1 to menuLine4.
void TestTrayHost::menuRows()
{
    TrayFixture f;
    QMenu *menu = f.tray().menuMain();
    QCOMPARE(menu->objectName(), QStringLiteral("menuMain"));
    QCOMPARE(menu->title(), QStringLiteral("メニュー"));
    QCOMPARE(actionNames(menu),
        QStringList({ "menuSinki", "menuLine1", "menuOsaru", "menuLine2", "menuOption", "menuLine3",
            "menuVirson", "menuLine4", "menuEnd" }));
    // An empty caption marks a separator row; the loop below pairs each caption with the action at
    // the same index.
    const QStringList captions = { "新規ペタロの作成", "", "ハロー", "", "オプション", "",
        "バージョン情報", "", "ペタロの終了" };
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), captions[i].isEmpty());
        if (!captions[i].isEmpty())
            QCOMPARE(actions[i]->text(), captions[i]);
    }
    // A second call returns the same menu object, not a new one.
    QCOMPARE(f.tray().menuMain(), menu); // made once

    // The captions skip the shaper: that must not move or change a glyph.
    QVERIFY(menu->font().styleStrategy() & QFont::PreferNoShaping);
    // Each caption's placed glyphs are compared with those from the same font using the default
    // strategy; any difference fails with that caption.
    QFont shaped = menu->font();
    shaped.setStyleStrategy(QFont::PreferDefault);
    for (const QString &caption : captions) {
        if (!caption.isEmpty())
            QVERIFY2(placedGlyphs(caption, menu->font()) == placedGlyphs(caption, shaped),
                qPrintable(caption));
    }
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

// Sets the new-note item's state, then checks what prepareMenuMain leaves enabled.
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
    // The state set here must be what the action shows before preparation.
    f.tray().setMenuSinkiEnabled(sinkiBefore);
    QCOMPARE(f.tray().menuMain()->findChild<QAction *>("menuSinki")->isEnabled(), sinkiBefore);

    // Preparing enables every command again when the editor is hidden and disables them all while
    // it shows; separators stay enabled either way.
    f.tray().prepareMenuMain();

    for (const QAction *a : f.tray().menuMain()->actions()) {
        const bool expected = a->isSeparator() || !editorShown;
        QVERIFY2(a->isEnabled() == expected, qPrintable(a->objectName()));
    }
    // menuSinkiEnabled agrees with the state the actions show.
    QCOMPARE(f.tray().menuSinkiEnabled(), !editorShown);
}

void TestTrayHost::doubleClick_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("editorShown");
    QTest::addColumn<int>("newNotes");
    QTest::newRow("double-click") << 515 << false << 1;
    QTest::newRow("double-click while editing") << 515 << true << 0;
}

// A double-click makes a note only when the editor is hidden.
void TestTrayHost::doubleClick()
{
    QFETCH(int, message);
    QFETCH(bool, editorShown);
    QFETCH(int, newNotes);
    TrayFixture f;
    QWidget editor;
    f.app->setEditor(&editor);
    // setVisible shows or hides the editor as the row asks.
    editor.setVisible(editorShown);
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);

    f.tray().trayMessage(message);

    QCOMPARE(f.newFusenCalls, newNotes);
    // A double-click never brings the pet.
    QCOMPARE(appeared.count(), 0);
    // It also leaves no popup open behind it.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTrayHost::singleClickRaisesNotes_data()
{
    using R = QSystemTrayIcon::ActivationReason;
    QTest::addColumn<bool>("statusNotifier");
    QTest::addColumn<QList<Activation>>("activations");
    QTest::addColumn<int>("raises");
    QTest::addColumn<int>("newNotes");
    QTest::newRow("x tray: click") << false << QList<Activation> { { R::Trigger, 0 } } << 1 << 0;
    // The double-click itself raises nothing: only its first click does,
    // before the new note's editor opens.
    QTest::newRow("x tray: double-click")
        << false << QList<Activation> { { R::Trigger, 0 }, { R::DoubleClick, 80 } } << 1 << 1;
    QTest::newRow("x tray: middle click")
        << false << QList<Activation> { { R::MiddleClick, 0 } } << 0 << 0;
    QTest::newRow("item: activation") << true << QList<Activation> { { R::Trigger, 0 } } << 1 << 0;
    QTest::newRow("item: two activations, a double-click")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, 80 } } << 1 << 1;
    // Activations 100000 ms apart are far past the interval, so they count as two single clicks
    // and raise the note twice.
    QTest::newRow("item: two slow activations")
        << true << QList<Activation> { { R::Trigger, 0 }, { R::Trigger, 100000 } } << 2 << 0;
}

// A single click finds the notes hidden behind other programs: each shown
// note comes to the front, and the focus stays where it was.
void TestTrayHost::singleClickRaisesNotes()
{
    // Counts z-order changes on one shown and one hidden note while clicks are fed through the
    // decoder.
    QFETCH(bool, statusNotifier);
    QFETCH(QList<Activation>, activations);
    QFETCH(int, raises);
    QFETCH(int, newNotes);
    TrayFixture f;
    NoteWindow *shown = f.app->FusenForms(3);
    // Marking slot 3 in use with −1 makes Load show its window.
    f.app->fusen().slot(3).FusenInUse = -1;
    shown->Load();
    QVERIFY(shown->isVisible());
    QVERIFY(!f.app->FusenForms(4)->isVisible());
    // Activates a foreign window; after the clicks it must still be the active one.
    auto other = activeWindowNamed(QStringLiteral("otherProgram"));
    QMap<QObject *, int> raised;
    // Counts ZOrderChange events for each object; the filter never stops an event.
    struct Raises : QObject
    {
        QMap<QObject *, int> *count;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::ZOrderChange)
                ++(*count)[o];
            return false;
        }
    } watch;
    watch.count = &raised;
    shown->installEventFilter(&watch);
    f.app->FusenForms(4)->installEventFilter(&watch);

    TrayActivations decoder(statusNotifier);
    for (const Activation &a : activations)
        f.tray().trayMessage(decoder.message(a.reason, a.ms));

    // The shown note is raised once per single click; the hidden one never is.
    QCOMPARE(raised.value(shown), raises);
    QCOMPARE(raised.value(f.app->FusenForms(4)), 0);
    QCOMPARE(f.newFusenCalls, newNotes);
    QCOMPARE(QApplication::activeWindow(), other.get());
}

// The welcome balloon shows on the start that makes the note file, and on
// no later one. It offers no undo: a peel waiting before it is dropped.
void TestTrayHost::firstStartWelcomes()
{
    // The exact welcome text the first start must show.
    const QString welcome = QStringLiteral(
        "ダブルクリックで新しいペタロを貼れます。右クリックでメニューを開きます。");
    TrayFixture f;
    QStringList shown;
    // Records each message instead of showing it; returning true reports it as shown.
    const auto shower = [&](const QString &text, int) {
        shown << text;
        return true;
    };
    f.tray().setMessageShower(shower);
    // A note is peeled before the welcome, which produces the first message.
    f.app->notePeeled(1, f.app->fusen().slot(1), f.app->fusen().file().read(1));
    QCOMPARE(shown.size(), 1);

    // The welcome comes later, through the event loop, so QTRY waits for it.
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), welcome);
    // The welcome drops the waiting peel, so there is nothing left to undo.
    QVERIFY(!f.app->undoPeel());

    // Resetting destroys the first App before a second one starts over the same folder, where the
    // note file now exists.
    f.app.reset();
    QString error;
    QVERIFY2(test::startApp(f.app, f.dir.path(), f.clock, f.random, f.dialogs, &error),
        qPrintable(error));
    shown.clear();
    f.app->tray()->setMessageShower(shower);
    // Two event-loop passes give any queued welcome the chance to run; none may appear.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
}

// Picks the Hello command from inside the open menu and checks that it has run when the
// right-click returns.
void TestTrayHost::rightClickRunsChosenCommand()
{
    TrayFixture f;
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    bool menuWasUp = false;
    QMenu *menuMain = f.tray().menuMain();
    // Chosen once the menu is up, from inside its own loop.
    connect(menuMain, &QMenu::aboutToShow, [&] {
        // The zero timer fires inside the menu's own loop, where the menu is the active popup.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            menuWasUp = menu == menuMain;
            // Selecting menuOsaru and pressing Return chooses it as a user would.
            menuMain->setActiveAction(menuMain->findChild<QAction *>("menuOsaru"));
            QTest::keyClick(menuMain, Qt::Key_Return);
        });
    });

    // The popup blocks until the command is chosen and the menu closes.
    f.tray().trayMessage(516);

    // The chosen command has run by the time the right-click returns.
    QVERIFY(menuWasUp);
    // The chosen command brought the pet exactly once.
    QCOMPARE(appeared.count(), 1);
    // No popup is left open.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTrayHost::menuSinkiCreatesNote()
{
    // The program's own command, not the fixture's stand-in: a note in the
    // first free slot, its window shown, its record written once the editor
    // commits the empty text.
    QTemporaryDir dir;
    // A fixed clock makes the written date and time known in advance.
    FixedClock clock { QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)) };
    ScriptedRandom random;
    ScriptedDialogs dialogs;
    std::unique_ptr<App> app;
    QString error;
    QVERIFY2(test::startApp(app, dir.path(), clock, random, dialogs, &error), qPrintable(error));
    // Posted before the trigger, this runs only once an event loop turns during the command; it
    // triggers the editor's menuFusen action if an editor exists by then.
    QMetaObject::invokeMethod(
        qApp,
        [&app] {
            if (QWidget *editor = app->editor())
                editor->findChild<QAction *>(QStringLiteral("menuFusen"))->trigger();
        },
        Qt::QueuedConnection);
    // Runs the program's own new-note command.
    app->tray()->menuMain()->findChild<QAction *>(QStringLiteral("menuSinki"))->trigger();

    // By the time the trigger returns, the editor is gone.
    QVERIFY(!app->editor());
    QVERIFY(app->FusenForms(1)->isVisible());
    QCOMPARE(app->fusen().slot(1).FusenInUse, qint16(-1));
    QFile file(dir.filePath(QStringLiteral("Petaro.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Slot 1 is the first free slot, and its record is the first 588 bytes of the file.
    const std::optional<FusenRecord> written = decodeFusenRecord(file.read(FusenRecordLength));
    QVERIFY(written);
    QCOMPARE(written->FusenInUse, qint16(-1));
    // The date is stored in OLE form for the fixed clock's day.
    QCOMPARE(written->FusenDate, oleDate(QDate(2024, 5, 1)));
    QCOMPARE(written->FusenTime, QStringLiteral("09:30:00"));
    // The committed text is blank once padding is trimmed.
    QCOMPARE(written->FusenText.trimmed(), QString());
    // Only the first free slot is used.
    QVERIFY(!app->FusenForms(2)->isVisible());
}

// Awake (SaruOn −1) with m minutes, a visit comes every m + 1 ticks: m = 1 gives ticks 2, 4, 6, 8
// and m = 60 gives 61 and 122. Asleep with 0 minutes never visits, and any negative count visits
// on every tick whether awake or asleep.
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
    // The lambda reads tick by reference, so each visit is recorded with the number of the tick
    // that caused it.
    connect(&f.tray(), &TrayHost::saruAppeared, [&] { seen << tick; });

    // Calls the timer's handler directly, one tick per call.
    for (tick = 1; tick <= ticks; ++tick)
        f.tray().timeSaruTimer();

    QCOMPARE(seen, visits);
}

// The editor, options, game and stats windows hold visits back when active; a note window and a
// modeless other window do not; any modal window does.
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
    // The named window must actually be active before the ticks.
    auto blocker = activeWindowNamed(name, modal);
    QCOMPARE(QApplication::activeWindow(), blocker.get());

    // Four ticks with one minute give visits on ticks 2 and 4 when nothing holds them back.
    for (int i = 0; i < 4; ++i)
        f.tray().timeSaruTimer();

    if (!holdsBack) {
        QCOMPARE(appeared.count(), 2);
        return;
    }
    // The count went on rising while the visit was held back.
    QCOMPARE(appeared.count(), 0);
    // The count kept rising to 4 while no visit came.
    QCOMPARE(f.saru().SaruTick, qint16(4));
    // Destroying the holding window and activating a note window frees the next tick.
    blocker.reset();
    auto other = activeWindowNamed(QStringLiteral("formFusen"));
    // One more tick brings the held-back visit at once and resets the count to 0.
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(f.saru().SaruTick, qint16(0));
}

// Another program's full-screen window holds the visit back as our own
// dialogs do; the count goes on, and the visit comes once it is gone.
void TestTrayHost::heldBackByFullScreen_data()
{
    // The full-screen probe holds visits back even with no window of ours; the options window
    // holds them back on its own.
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
    // The probe reads covered by reference, so clearing it later uncovers the screen.
    f.tray().setFullScreenProbe([&covered] { return covered; });
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    // With no name, no window of ours is active.
    std::unique_ptr<QWidget> active = name.isEmpty() ? nullptr : activeWindowNamed(name);

    // Four ticks give two visits when nothing holds them back.
    for (int i = 0; i < 4; ++i)
        f.tray().timeSaruTimer();

    QCOMPARE(appeared.count(), visits);
    if (visits > 0)
        return;
    // Held back, the count still reached 4.
    QCOMPARE(f.saru().SaruTick, qint16(4));
    covered = false;
    // Assigning destroys the previous window and activates a note window in its place.
    active = activeWindowNamed(QStringLiteral("formFusen"));
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
}

// The options window holds back a visit that falls due; the pet is then put to sleep.
void TestTrayHost::putToSleepWhileDue()
{
    TrayFixture f;
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    {
        // The window lasts only for this scope and is destroyed at its end.
        auto options = activeWindowNamed(QStringLiteral("formOption"));
        for (int i = 0; i < 3; ++i)
            f.tray().timeSaruTimer();
        // The pet goes to sleep while a visit is pending.
        f.saru().SaruOn = 0;
    }
    auto note = activeWindowNamed(QStringLiteral("formFusen"));
    // Ten ticks asleep with a note window active bring only the pending visit, after which the
    // count stays at 0.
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

// Hello brings the pet at once, beeps only when the voice is on, and restarts the count.
void TestTrayHost::helloRestartsCount()
{
    QFETCH(int, voice);
    QFETCH(int, beeps);
    TrayFixture f;
    // A second fixture checks that the beep is counted only by the program whose pet came.
    TrayFixture other; // a second program beeps on its own
    f.saru().SaruOn = -1;
    f.saru().SaruMinutes = 1;
    f.saru().SaruVoice = qint16(voice);
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    // One tick leaves the count at 1, one short of a visit.
    f.tray().timeSaruTimer();
    QCOMPARE(f.saru().SaruTick, qint16(1));

    // Hello brings the pet, beeps in the talkative row, and sets the count back to 0.
    f.tray().menuMain()->findChild<QAction *>("menuOsaru")->trigger();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(f.beeps, beeps);
    QCOMPARE(other.beeps, 0);
    QCOMPARE(f.saru().SaruTick, qint16(0));

    // The next timed visit is two ticks after "ハロー", not one.
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 2);
}

// SaruTick is a qint16, so it must stop at 32767 rather than wrap.
void TestTrayHost::tickSaturates()
{
    TrayFixture f;
    f.saru().SaruOn = -1;
    // The largest minute count keeps any visit from falling due during the climb.
    f.saru().SaruMinutes = std::numeric_limits<qint32>::max();
    f.saru().SaruTick = 32765;
    // Five ticks from 32765 reach 32767 after two and stay there.
    for (int i = 0; i < 5; ++i)
        f.tray().timeSaruTimer();
    QCOMPARE(f.saru().SaruTick, qint16(32767));

    // At the ceiling a pet that may come still comes.
    QSignalSpy appeared(&f.tray(), &TrayHost::saruAppeared);
    // With 32766 minutes a visit is due at 32767 ticks, exactly the ceiling.
    f.saru().SaruMinutes = 32766;
    // A single tick at the ceiling brings it.
    f.tray().timeSaruTimer();
    QCOMPARE(appeared.count(), 1);
}

void TestTrayHost::timerSetUp()
{
    // Checks the object names and that the timer repeats every 60000 ms, which is the tick that
    // timeSaruTimer handles.
    TrayFixture f;
    QCOMPARE(f.tray().objectName(), QStringLiteral("formInitForm"));
    QCOMPARE(f.tray().timeSaru().objectName(), QStringLiteral("timeSaru"));
    QCOMPARE(f.tray().timeSaru().interval(), 60000);
    QVERIFY(f.tray().timeSaru().isActive());
    QVERIFY(!f.tray().timeSaru().isSingleShot());
}

// Ending through menuEnd writes the pet's changed fields into Saru.ini and leaves every other byte
// unchanged.
void TestTrayHost::exitSavesPet()
{
    TrayFixture f;
    const QString path = QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini"));
    // Reads the whole file, or gives an empty array if it cannot be opened.
    const auto fileBytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    // The pet's file is one 588-byte record.
    QCOMPARE(before.size(), 588);
    f.saru().Genki = 3;
    // Four different bytes show the byte order in which the field is written.
    f.saru().SaruMinutes = 0x01020304;

    // The exit command saves the pet while ending the run.
    f.tray().menuMain()->findChild<QAction *>("menuEnd")->trigger();

    // Genki at bytes 92-93 and SaruMinutes at 98-101, little-endian; every
    // other byte as it was.
    QByteArray expected = before;
    // Genki 3 is written as 03 00.
    expected.replace(92, 2, QByteArray("\x03\x00", 2));
    // 0x01020304 is written as 04 03 02 01.
    expected.replace(98, 4, QByteArray("\x04\x03\x02\x01", 4));
    QCOMPARE(fileBytes(), expected);
}

QTEST_MAIN(TestTrayHost)
#include "tst_trayhost.moc"
