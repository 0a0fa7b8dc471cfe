#include "platform/notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    QList<uint> closed;

public slots:
    uint Notify(const QString &, uint replaces, const QString &, const QString &, const QString &,
        const QStringList &actions, const QVariantMap &, int)
    {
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
    void cleanupTestCase();
    void onlyOurNotificationsClickCounts_data();
    void onlyOurNotificationsClickCounts();
    void aMessageWithoutClickOffersNoAction();

private:
    // Shows one notification and waits until the server's answer is in.
    void showAndSettle(const QString &clickLabel);
    // A round trip from the program's side, answered after every earlier
    // answer to it has been handled.
    void roundTrip();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<DesktopNotifications> m_notes;
};

void TestNotifications::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_dir.isValid());
    // A bus of the test's own, with no service files: nothing else answers.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    conf.close();
    m_daemon.start(daemon, { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1") });
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    const QByteArray address = m_daemon.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the first use of the session bus, which reads it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestNotifications::init()
{
    if (!m_daemon.processId())
        QSKIP("no bus");
    QDBusConnection server = QDBusConnection::connectToBus(
        QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("server"));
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

void TestNotifications::cleanupTestCase()
{
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void TestNotifications::roundTrip()
{
    bool answered = false;
    auto *w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"))));
    connect(w, &QDBusPendingCallWatcher::finished, this, [&answered, w] {
        answered = true;
        w->deleteLater();
    });
    QTRY_VERIFY(answered);
}

void TestNotifications::showAndSettle(const QString &clickLabel)
{
    const uint before = m_server->lastId;
    QVERIFY(m_notes->show(QStringLiteral("ペタロ"), QStringLiteral("はがしました"), 5000, clickLabel));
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
        QDBusConnection other = QDBusConnection::connectToBus(
            QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("impostor"));
        QVERIFY(other.send(QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"))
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

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
