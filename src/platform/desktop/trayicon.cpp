#include "platform/desktop/trayicon.h"

#include "platform/desktop/inputfocus.h"
#include "platform/desktop/modalclicks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <functional>

#ifdef PETARO_HAVE_DBUS
#include "platform/desktop/notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

namespace petaro {
namespace {

// How often to look for a tray: often while there is none, seldom once
// the icon sits in one (only to notice that it went away).
constexpr int kPollMs = 1000;
constexpr int kTrayPollMs = 5000;
constexpr int kLauncherSize = 40;
constexpr int kLauncherIcon = 32;
constexpr int kLauncherMargin = 8;

// Whether a StatusNotifierItem host is there: the watcher runs and a host
// has registered with it. A watcher alone (a desktop without a tray that
// shows such items) shows nothing.
bool statusNotifierHost()
{
#ifdef PETARO_HAVE_DBUS
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusMessage get
        = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
#else
    return false;
#endif
}

} // namespace

bool statusNotifierHostSendsDoubleClicks()
{
#ifdef PETARO_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    const QDBusReply<QString> watcher
        = names->serviceOwner(QStringLiteral("org.kde.StatusNotifierWatcher"));
    const QDBusReply<QString> shell = names->serviceOwner(QStringLiteral("org.gnome.Shell"));
    return watcher.isValid() && shell.isValid() && !watcher.value().isEmpty()
        && watcher.value() == shell.value();
#else
    return false;
#endif
}

namespace {

// Qt picks the kind of tray once a run, when it first looks for one: a
// StatusNotifierItem host if one is registered then, else an X tray. The
// icon decides at the same moment, so both agree.
bool statusNotifierChosen()
{
    static const bool chosen = statusNotifierHost();
    return chosen;
}

// The stand-in for the tray: the icon on a small panel near the top right
// of the screen. It can be dragged anywhere with the left button.
class Launcher final : public QWidget
{
public:
    Launcher(const QIcon &icon, const QString &tip, std::function<void(int)> onMessage)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_icon(icon)
        , m_onMessage(std::move(onMessage))
    {
        setObjectName(QStringLiteral("petaroLauncher"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setToolTip(tip);
        // Nothing but a picture: a screen reader reads this.
        setAccessibleName(tip);
        setWindowTitle(tip);
        setWindowIcon(icon);
        setFixedSize(kLauncherSize, kLauncherSize);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() + 1 - kLauncherSize - kLauncherMargin, area.top() + kLauncherMargin);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int inset = (kLauncherSize - kLauncherIcon) / 2;
        m_icon.paint(&p, QRect(inset, inset, kLauncherIcon, kLauncherIcon));
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_pressGlobal = e->globalPosition().toPoint();
            m_pressPos = pos();
            m_dragging = false;
            m_systemMove = false;
        } else if (e->button() == Qt::RightButton) {
            m_onMessage(traymsg::RightDown);
        }
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || m_systemMove)
            return;
        const QPoint delta = e->globalPosition().toPoint() - m_pressGlobal;
        if (!m_dragging && delta.manhattanLength() < QApplication::startDragDistance())
            return;
        if (!m_dragging) {
            m_dragging = true;
            // The window manager's own move where there is one; else follow
            // the mouse ourselves until the button is released.
            m_systemMove = windowHandle() && windowHandle()->startSystemMove();
            if (m_systemMove)
                return;
        }
        move(m_pressPos + delta);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_dragging = false;
            m_systemMove = false;
        }
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_onMessage(traymsg::LeftDoubleClick);
        else if (e->button() == Qt::RightButton)
            m_onMessage(traymsg::RightDoubleClick);
    }

private:
    QIcon m_icon;
    std::function<void(int)> m_onMessage;
    QPoint m_pressGlobal;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_systemMove = false;
};

} // namespace

TrayIcon::TrayIcon(const QIcon &icon, const QString &tip, QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_tip(tip)
{
    m_clock.start();
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayIcon::poll);
    m_modalClicks = std::make_unique<ModalIconClicks>(
        [this] {
            if (inTray())
                return m_tray->geometry();
            if (m_launcher && m_launcher->isVisible())
                return m_launcher->frameGeometry();
            return QRect();
        },
        [this](int number) { post(number); });
}

TrayIcon::~TrayIcon()
{
    remove();
}

void TrayIcon::show(int waitMs)
{
    m_waitMs = waitMs;
    m_missingMs = 0;
    poll();
    m_poll.start();
}

void TrayIcon::remove()
{
    m_poll.stop();
    // Later deletes: the exit command runs inside the icon's own event.
    if (m_tray) {
        m_tray->hide();
        m_tray->deleteLater();
        m_tray = nullptr;
    }
    dropLauncher();
}

void TrayIcon::dropLauncher()
{
    if (m_launcher) {
        m_launcher->hide();
        m_launcher->deleteLater();
        m_launcher = nullptr;
    }
}

bool TrayIcon::inTray() const
{
    return m_tray && m_tray->isVisible();
}

QWidget *TrayIcon::launcher() const
{
    return m_launcher;
}

int TrayActivations::message(QSystemTrayIcon::ActivationReason reason, qint64 ms)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick: m_triggerPending = false; return traymsg::LeftDoubleClick;
    case QSystemTrayIcon::Context: m_triggerPending = false; return traymsg::RightDown;
    case QSystemTrayIcon::Trigger:
        if (m_statusNotifier && m_hostDoubleClicks)
            return traymsg::LeftDoubleClick;
        if (m_statusNotifier) {
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            if (m_triggerPending && ms - m_triggerMs <= interval) {
                m_triggerPending = false;
                return traymsg::LeftDoubleClick;
            }
            m_triggerPending = true;
            m_triggerMs = ms;
        }
        return traymsg::LeftUp;
    case QSystemTrayIcon::MiddleClick: return traymsg::MiddleDown;
    case QSystemTrayIcon::Unknown: break;
    }
    return traymsg::MouseMove;
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason, qint64 ms)
{
    post(m_activations.message(reason, ms));
}

bool TrayIcon::trayAvailable()
{
    if (!m_kindKnown) {
        m_kindKnown = true;
        m_statusNotifier = statusNotifierChosen();
        m_activations = TrayActivations(
            m_statusNotifier, m_statusNotifier && statusNotifierHostSendsDoubleClicks());
    }
    // Qt's own look at a StatusNotifierItem tray opens a new bus connection
    // each time; the watcher answers the same question on the one there is.
    return m_statusNotifier ? statusNotifierHost() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::poll()
{
    if (trayAvailable()) {
        m_missingMs = 0;
        if (!inTray())
            showInTray();
        m_poll.setInterval(kTrayPollMs);
        return;
    }
    m_poll.setInterval(kPollMs);
    // The tray is gone (or never came): after the wait, the launcher.
    if (m_tray && m_tray->isVisible())
        m_tray->hide();
    if (m_missingMs >= m_waitMs && !m_launcher)
        showLauncher();
    m_missingMs += kPollMs;
}

void TrayIcon::post(int number)
{
    // From the event loop, not inside the icon's own mouse handler: the
    // menu's loop and the exit command may then hide or drop the icon.
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            emit message(number);
            giveBackActivationToken();
        },
        Qt::QueuedConnection);
}

void TrayIcon::showInTray()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_icon, this);
        m_tray->setToolTip(m_tip);
        // Such a host draws the menu itself, from the one the icon carries.
        // An X tray would pop that menu up at once on a right press, before
        // its owner had set its items, so there the owner shows it.
        if (m_statusNotifier && m_menu) {
            QMenu *menu = m_menu();
            m_tray->setContextMenu(menu);
            // After the chosen item has run.
            connect(menu, &QMenu::aboutToHide, this, giveBackActivationToken, Qt::QueuedConnection);
        }
        // Such a host hands over an activation token with a click.
        if (m_statusNotifier)
            watchActivationTokens();
        connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](
                QSystemTrayIcon::ActivationReason reason) { activate(reason, m_clock.elapsed()); });
        // On a StatusNotifierItem tray Qt reports an action chosen on any
        // program's notification as a click on its message; balloons there
        // go through DesktopNotifications instead.
        if (!m_statusNotifier)
            connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }
    m_tray->show();
    dropLauncher();
    emit enteredTray();
}

bool TrayIcon::showMessage(
    const QString &title, const QString &text, int msecs, const QString &clickLabel)
{
    // An X tray draws Qt's balloon by the icon. A StatusNotifierItem host,
    // or no tray at all (GNOME without the extension, the launcher), leaves
    // the desktop's notifications.
    if (inTray() && !m_statusNotifier && QSystemTrayIcon::supportsMessages()) {
        m_tray->showMessage(title, text, QSystemTrayIcon::Information, msecs);
        return true;
    }
#ifdef PETARO_HAVE_DBUS
    // Made at the first message only: the run connects to the session bus
    // for nothing else where there is an X tray.
    auto *notifications = qobject_cast<DesktopNotifications *>(m_notifications);
    if (!notifications) {
        notifications = new DesktopNotifications(this);
        connect(notifications, &DesktopNotifications::clicked, this, &TrayIcon::messageClicked);
        m_notifications = notifications;
    }
    return notifications->show(title, text, msecs, clickLabel);
#else
    Q_UNUSED(clickLabel)
    return false;
#endif
}

void TrayIcon::showLauncher()
{
    m_launcher = new Launcher(m_icon, m_tip, [this](int number) { post(number); });
    m_launcher->show();
}

} // namespace petaro
