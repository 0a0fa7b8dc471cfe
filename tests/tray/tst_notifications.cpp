#include "app/app.h"
#include "appstart.h"
#include "core/fusenstore.h"
#include "notes/notemenu.h"
#include "notes/notewindow.h"
#include "platform/desktop/notifications.h"
#include "platform/desktop/trayicon.h"
#include "platform/text/fixedtext.h"
#include "privatebus.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"
#include "tray/trayhost.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace petaro;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server on the test's own bus: numbers what it is asked to
// show and remembers what it was asked to close.
class FakeServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    uint lastId = 0;
    uint lastReplaces = 0;
    QString lastApp;
    QString lastIcon;
    QString lastBody;
    QStringList lastActions;
    QVariantMap lastHints;
    QList<uint> closed;

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        lastApp = app;
        lastIcon = icon;
        lastBody = body;
        lastHints = hints;
        lastReplaces = replaces;
        lastActions = actions;
        return ++lastId;
    }
    void CloseNotification(uint id) { closed << id; }
    QStringList GetCapabilities() { return { QStringLiteral("actions") }; }

signals:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

} // namespace

// The balloons of StatusNotifierItem trays, against a server on a private
// session bus: only an action on the notification shown last counts.
class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyOurNotificationsClickCounts_data();
    void onlyOurNotificationsClickCounts();
    void aMessageWithoutClickOffersNoAction();
    void aMessageCarriesTheProgramsIcon();
    void withoutTrayTheLauncherStandsIn();
    void withoutTrayPeelIsUndoneFromItsNotification_data();
    void withoutTrayPeelIsUndoneFromItsNotification();

private:
    // Shows one notification and waits until the server's answer is in.
    void showAndSettle(const QString &clickLabel);
    // A round trip from the program's side, answered after every earlier
    // answer to it has been handled.
    void roundTrip();

    PrivateBus m_bus;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<DesktopNotifications> m_notes;
};

void TestNotifications::initTestCase()
{
    if (const QString why = m_bus.start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestNotifications::init()
{
    QDBusConnection server
        = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("server"));
    QVERIFY(server.isConnected());
    m_server = std::make_unique<FakeServer>();
    QVERIFY(server.registerObject(kPath, m_server.get(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(server.registerService(kService));
    m_notes = std::make_unique<DesktopNotifications>();
}

void TestNotifications::cleanup()
{
    m_notes.reset();
    QDBusConnection server(QStringLiteral("server"));
    server.unregisterService(kService);
    server.unregisterObject(kPath);
    m_server.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

void TestNotifications::roundTrip()
{
    bool answered = false;
    auto *w = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kService, kPath, kService, QStringLiteral("GetCapabilities"))));
    connect(w, &QDBusPendingCallWatcher::finished, this, [&answered, w] {
        answered = true;
        w->deleteLater();
    });
    QTRY_VERIFY(answered);
}

void TestNotifications::showAndSettle(const QString &clickLabel)
{
    const uint before = m_server->lastId;
    QVERIFY(
        m_notes->show(QStringLiteral("ペタロ"), QStringLiteral("はがしました"), 5000, clickLabel));
    QTRY_COMPARE(m_server->lastId, before + 1);
    roundTrip();
}

void TestNotifications::onlyOurNotificationsClickCounts_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("clicked");
    QTest::newRow("our notification clicked") << "click ours" << true;
    QTest::newRow("our button clicked") << "button ours" << true;
    QTest::newRow("an action we did not offer") << "unknown action" << false;
    QTest::newRow("another program's notification clicked") << "click other" << false;
    QTest::newRow("ours, sent by someone not the server") << "impostor" << false;
    QTest::newRow("ours, after it was closed") << "closed, click ours" << false;
    QTest::newRow("the one ours replaced") << "shown again, click first" << false;
    QTest::newRow("the one that replaced it") << "shown again, click second" << true;
}

void TestNotifications::onlyOurNotificationsClickCounts()
{
    QFETCH(QString, then);
    QFETCH(bool, clicked);
    QSignalSpy clicks(m_notes.get(), &DesktopNotifications::clicked);
    showAndSettle(QStringLiteral("元に戻す"));
    const uint ours = m_server->lastId;
    QCOMPARE(m_server->lastReplaces, 0u);

    uint acted = ours;
    if (then == QLatin1String("click ours")) {
        emit m_server->ActionInvoked(ours, QStringLiteral("default"));
    } else if (then == QLatin1String("button ours")) {
        emit m_server->ActionInvoked(ours, m_server->lastActions.value(2));
    } else if (then == QLatin1String("unknown action")) {
        emit m_server->ActionInvoked(ours, QStringLiteral("inline-reply"));
    } else if (then == QLatin1String("click other")) {
        acted = ours + 100;
        emit m_server->ActionInvoked(acted, QStringLiteral("default"));
    } else if (then == QLatin1String("impostor")) {
        // The same signal, from a connection that does not own the name.
        QDBusConnection other
            = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("impostor"));
        QVERIFY(
            other.send(QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"))
                << ours << QStringLiteral("default")));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    } else if (then == QLatin1String("closed, click ours")) {
        emit m_server->NotificationClosed(ours, 1);
        emit m_server->ActionInvoked(ours, QStringLiteral("default"));
    } else {
        showAndSettle(QStringLiteral("元に戻す"));
        QCOMPARE(m_server->lastReplaces, ours);
        if (then.endsWith(QLatin1String("second")))
            acted = m_server->lastId;
        emit m_server->ActionInvoked(acted, QStringLiteral("default"));
    }
    // Signals go out before the answer to a later call.
    roundTrip();

    QCOMPARE(clicks.size(), clicked ? 1 : 0);
    // A click counted closes the notification, and only that one.
    QCOMPARE(m_server->closed, clicked ? QList<uint> { acted } : QList<uint> {});
    if (clicked) {
        // Counted once: the same action again does nothing.
        emit m_server->ActionInvoked(acted, QStringLiteral("default"));
        roundTrip();
        QCOMPARE(clicks.size(), 1);
    }
}

void TestNotifications::aMessageWithoutClickOffersNoAction()
{
    showAndSettle(QString());
    QVERIFY(m_server->lastActions.isEmpty());
    showAndSettle(QStringLiteral("元に戻す"));
    // The click on the body, and a button for servers that draw none for it.
    QCOMPARE(m_server->lastActions.size(), 4);
    QCOMPARE(m_server->lastActions.value(0), QStringLiteral("default"));
    QCOMPARE(m_server->lastActions.value(1), QStringLiteral("元に戻す"));
    QVERIFY(m_server->lastActions.value(2) != QStringLiteral("default"));
    QCOMPARE(m_server->lastActions.value(3), QStringLiteral("元に戻す"));
}

// A server finds no icon named "petaro" where the program was not
// installed: the picture goes with the message.
void TestNotifications::aMessageCarriesTheProgramsIcon()
{
    showAndSettle(QString());
    QCOMPARE(m_server->lastApp, QStringLiteral("ペタロ"));
    // No theme icon of that name here: no name the server cannot find.
    QCOMPARE(m_server->lastIcon, QString());
    QCOMPARE(m_server->lastHints.value(QStringLiteral("desktop-entry")).toString(),
        QStringLiteral("petaro"));
    const QDBusArgument image
        = m_server->lastHints.value(QStringLiteral("image-data")).value<QDBusArgument>();
    QCOMPARE(image.currentSignature(), QStringLiteral("(iiibiiay)"));
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    image.beginStructure();
    image >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    image.endStructure();
    QCOMPARE(
        QList<int>({ width, height, stride, bits, channels }), QList<int>({ 64, 64, 256, 8, 4 }));
    QVERIFY(alpha);
    QCOMPARE(bytes.size(), 64 * 256);
    // Not an empty picture: some pixel is opaque.
    bool opaque = false;
    for (qsizetype i = 3; i < bytes.size() && !opaque; i += 4)
        opaque = quint8(bytes.at(i)) == 255;
    QVERIFY(opaque);
}

// Offscreen there is no tray: the launcher shows the icon, named as the
// icon's tip for a screen reader, and messages go to the server.
void TestNotifications::withoutTrayTheLauncherStandsIn()
{
    TrayIcon icon(QIcon(), QStringLiteral("ペタロ"));
    icon.show(0);
    QWidget *launcher = icon.launcher();
    QVERIFY(launcher);
    QCOMPARE(launcher->toolTip(), QStringLiteral("ペタロ"));
    QCOMPARE(launcher->accessibleName(), QStringLiteral("ペタロ"));
    QSignalSpy clicks(&icon, &TrayIcon::messageClicked);
    QVERIFY(icon.showMessage(QStringLiteral("ペタロ"), QStringLiteral("はがしました"), 5000,
        QStringLiteral("元に戻す")));
    QTRY_COMPARE(m_server->lastId, 1u);
    QCOMPARE(m_server->lastBody, QStringLiteral("はがしました"));
    roundTrip();
    emit m_server->ActionInvoked(1, m_server->lastActions.value(2));
    QTRY_COMPARE(clicks.size(), 1);
}

void TestNotifications::withoutTrayPeelIsUndoneFromItsNotification_data()
{
    QTest::addColumn<int>("action"); // its place in the actions offered
    QTest::newRow("the button") << 2;
    QTest::newRow("the notification itself") << 0;
}

// The whole run with its icon, where there is no tray (offscreen, as GNOME
// without the extension): what the balloons would say goes to the server.
void TestNotifications::withoutTrayPeelIsUndoneFromItsNotification()
{
    QFETCH(int, action);
    QTemporaryDir dir;
    QTemporaryDir runtime; // the note request channel: not the user's own
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    test::privateStateHome();
    FixedClock clock { QDateTime(QDate(2024, 10, 1), QTime(9, 5, 7)) };
    ScriptedRandom random;
    ScriptedDialogs dialogs;
    auto app = std::make_unique<App>(
        AppOptions { dir.path(), dir.path(), &clock, &random, &dialogs, true, [] {}, 0 });
    QString error;
    QVERIFY2(app->start(&error), qPrintable(error));
    QVERIFY(!app->tray()->trayIcon()->inTray());

    // The first start's hint, with nothing to click.
    QTRY_COMPARE(m_server->lastId, 1u);
    QCOMPARE(m_server->lastBody,
        QStringLiteral("ダブルクリックで新しいペタロを貼れます。右クリックでメニューを開きます。"));
    QVERIFY(m_server->lastActions.isEmpty());
    roundTrip();

    FusenSlot &slot = app->fusen().slot(1);
    slot.FusenText = fixedText(QStringLiteral("買い物\r\nmilk"), FusenTextWidth);
    slot.FusenInUse = -1;
    slot.FusenBackColor = 0x00C0FFC0;
    app->FusenForms(1)->showNew();
    app->fusen().FusenIndex = 1;
    app->writeNote(1);
    const auto record = [&] {
        QFile f(QDir(app->dataDir()).filePath(QStringLiteral("Petaro.ini")));
        return f.open(QIODevice::ReadOnly) ? f.read(FusenRecordLength) : QByteArray();
    };
    const QByteArray before = record();
    QCOMPARE(before.size(), FusenRecordLength);

    app->setMenuChooser([](QMenu &menu) { return menu.findChild<QAction *>("Hagasu"); });
    FusenPopupMenu(*app);
    QVERIFY(!app->FusenForms(1)->isVisible());
    QVERIFY(record() != before);
    QTRY_COMPARE(m_server->lastId, 2u);
    QCOMPARE(m_server->lastBody,
        QStringLiteral("ペタロをはがしました。ここをクリックすると元に戻せます。"));
    QCOMPARE(m_server->lastActions.value(3), QStringLiteral("元に戻す"));
    // In place of the hint, as a balloon takes the place of the last.
    QCOMPARE(m_server->lastReplaces, 1u);
    roundTrip();

    emit m_server->ActionInvoked(2, m_server->lastActions.value(action));
    QTRY_COMPARE(record(), before);
    QVERIFY(app->FusenForms(1)->isVisible());
    QCOMPARE(m_server->closed, QList<uint> { 2 });
    app.reset();
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
