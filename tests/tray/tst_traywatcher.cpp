#include "platform/desktop/trayicon.h"
#include "privatebus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPixmap>
#include <QTest>

using namespace petaro;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// A StatusNotifierItem watcher with no host registered: what a desktop
// without a tray that shows such items (or before its panel came up) runs.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool hostRegistered() const { return false; }
    int protocolVersion() const { return 0; }
};

} // namespace

class TestTrayWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void watcherWithoutHostGetsTheLauncher();
    void gnomeShellHostToldApart();

private:
    PrivateBus m_bus;
    FakeWatcher m_watcher;
};

void TestTrayWatcher::initTestCase()
{
    if (const QString why = m_bus.start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("watcher"));
    QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
        QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(kWatcher));
}

// Taking the watcher for a tray would leave the icon in none at all.
void TestTrayWatcher::watcherWithoutHostGetsTheLauncher()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::red);
    TrayIcon icon { QIcon(pm), QStringLiteral("ペタロ") };
    icon.show(0);
    QVERIFY(!icon.inTray());
    QVERIFY(icon.launcher());
    QVERIFY(icon.launcher()->isVisible());
}

// GNOME Shell's host runs its watcher in the shell itself; another
// program that merely owns the shell's name does not make a host GNOME's.
void TestTrayWatcher::gnomeShellHostToldApart()
{
    const QString shell = QStringLiteral("org.gnome.Shell");
    QVERIFY(!statusNotifierHostSendsDoubleClicks());
    QDBusConnection other = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("other"));
    QVERIFY(other.registerService(shell));
    QVERIFY(!statusNotifierHostSendsDoubleClicks());
    QVERIFY(other.unregisterService(shell));
    QDBusConnection watcher
        = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("watcher"));
    QVERIFY(watcher.registerService(shell));
    QVERIFY(statusNotifierHostSendsDoubleClicks());
    QVERIFY(watcher.unregisterService(shell));

    // Such a host's each activation is a double-click; a menu call stays one.
    using R = QSystemTrayIcon::ActivationReason;
    TrayActivations gnome(true, true);
    QCOMPARE(gnome.message(R::Trigger, 0), 515);
    QCOMPARE(gnome.message(R::Trigger, 80), 515);
    QCOMPARE(gnome.message(R::Context, 100), 516);
}

QTEST_MAIN(TestTrayWatcher)
#include "tst_traywatcher.moc"
