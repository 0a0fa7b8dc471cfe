#include "desktop/trayicon.h"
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
    TrayIcon icon{ QIcon(pm), QStringLiteral("ペタロ") };
    icon.show(0);
    QVERIFY(!icon.inTray());
    QVERIFY(icon.launcher());
    QVERIFY(icon.launcher()->isVisible());
}

QTEST_MAIN(TestTrayWatcher)
#include "tst_traywatcher.moc"
