#include "platform/desktop/notifications.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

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
    QStringList lastActions;
    QVariantMap lastHints;
    QList<uint> closed;

public slots:
    uint Notify(const QString &, uint replaces, const QString &, const QString &, const QString &,
        const QStringList &actions, const QVariantMap &hints, int)
    {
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
        emit m_server->ActionInvoked(ours, QStringLiteral("元に戻す"));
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
    QCOMPARE(m_server->lastActions,
        QStringList({ QStringLiteral("default"), QStringLiteral("元に戻す") }));
}

// A server finds no icon named "petaro" where the program was not
// installed: the picture goes with the message.
void TestNotifications::aMessageCarriesTheProgramsIcon()
{
    showAndSettle(QString());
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

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
