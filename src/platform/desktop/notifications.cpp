#include "platform/desktop/notifications.h"

#include "platform/ui/appicons.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

namespace petaro {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The action a server runs when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
// The same as a button: GNOME Shell and Plasma draw none for the default.
const QString kButtonAction = QStringLiteral("click");

// The icon as the notification protocol carries a picture: width, height,
// bytes a row, alpha, bits a sample, samples a pixel, then the bytes.
QDBusArgument iconImage()
{
    const QImage image = petaroTrayImage().convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : QObject(parent)
{ }

bool DesktopNotifications::show(
    const QString &title, const QString &text, int msecs, const QString &clickLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    // Many desktops start their server on demand, at the first notification.
    if (!names
        || (!names->isServiceRegistered(kService)
            && !names->activatableServiceNames().value().contains(kService)))
        return false;
    if (!m_listening) {
        // Signals from the server only: another program cannot send them
        // under its name.
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
            SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
            SLOT(notificationClosed(uint, uint)));
        m_listening = true;
    }
    QStringList actions;
    if (!clickLabel.isEmpty())
        actions << kDefaultAction << clickLabel << kButtonAction << clickLabel;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("petaro"));
    // The program's icon goes with the message itself: an icon named
    // "petaro" exists only where the program was installed with its theme
    // icons, and a name the server cannot find may show as a broken one.
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(iconImage()));
    const QString iconName = QStringLiteral("petaro");
    QDBusMessage notify
        = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << QStringLiteral("ペタロ") << m_shown
           << (QIcon::hasThemeIcon(iconName) ? iconName : QString()) << title << text << actions
           << hints << qint32(msecs);
    // Until the server answers, nothing of ours is on screen to be clicked.
    m_shown = 0;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_shown = reply.value();
        w->deleteLater();
    });
    return true;
}

void DesktopNotifications::actionInvoked(uint id, const QString &action)
{
    // The body or the button: both are the click offered. Anything else
    // (a server's own, such as a reply) is not.
    if (id == 0 || id != m_shown || (action != kDefaultAction && action != kButtonAction))
        return;
    // Done with: a server may keep it on screen after the action.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(kService, kPath,
                                                kService, QStringLiteral("CloseNotification"))
        << id);
    m_shown = 0;
    emit clicked();
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    if (id == m_shown)
        m_shown = 0;
}

} // namespace petaro
