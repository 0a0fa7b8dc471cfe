#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace petaro {

class ModalIconClicks;

// The numbers of the mouse messages the icon reports, as the shell numbers
// them.
namespace traymsg {
constexpr int MouseMove = 512;
constexpr int LeftDown = 513;
constexpr int LeftUp = 514;
constexpr int LeftDoubleClick = 515;
constexpr int RightDown = 516;
constexpr int RightUp = 517;
constexpr int RightDoubleClick = 518;
constexpr int MiddleDown = 519;
} // namespace traymsg

// What a tray's activations are in message numbers. An X tray (XEmbed)
// reports presses, and a double-click as such. Most StatusNotifierItem
// hosts report one activation per click and never a double-click: there two
// activations within the platform's double-click interval are one. GNOME
// Shell's host tells the double-click apart itself (a single click opens
// the menu) and activates the item once per double-click.
class TrayActivations
{
public:
    explicit TrayActivations(bool statusNotifier = false, bool hostDoubleClicks = false)
        : m_statusNotifier(statusNotifier)
        , m_hostDoubleClicks(hostDoubleClicks)
    { }

    // The message for an activation at `ms` on a steady clock.
    int message(QSystemTrayIcon::ActivationReason reason, qint64 ms);

private:
    bool m_statusNotifier;
    bool m_hostDoubleClicks;
    bool m_triggerPending = false;
    qint64 m_triggerMs = 0;
};

// Whether the StatusNotifierItem host is GNOME Shell's: the watcher then
// lives in the shell's own process, so its bus connection is the one that
// owns the shell's name. That host activates the item only for a
// double-click.
bool statusNotifierHostSendsDoubleClicks();

// The program's icon in the notification area. Where the desktop has no
// tray (or none yet, early at login), it waits for one, and after a while
// shows a small always-on-top launcher window with the same icon and tip.
// Should a tray appear later, the icon moves there and the launcher goes.
// Mouse events on either reach the owner as message numbers, from the
// event loop rather than from inside the icon's own handlers.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, const QString &tip, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon: in the tray now, or once one appears; the launcher
    // after `waitMs` without a tray.
    void show(int waitMs = 5000);
    // Removes the icon and the launcher at once.
    void remove();

    bool inTray() const;
    // A balloon message from the icon in an X tray; a desktop notification
    // on StatusNotifierItem trays, and where there is no tray or it shows no
    // balloons. False, with nothing shown, where neither can be shown. A
    // click on it is reported by messageClicked(); a desktop notification
    // offers it as `clickLabel`, and only with one.
    bool showMessage(
        const QString &title, const QString &text, int msecs, const QString &clickLabel = {});
    // The launcher window, while it exists.
    QWidget *launcher() const;

    // Whether the icon sits in a StatusNotifierItem host (over D-Bus) rather
    // than an X tray. Such a host draws the icon's menu itself.
    bool statusNotifier() const { return m_statusNotifier; }
    // The menu a StatusNotifierItem host draws, asked for when the icon
    // goes into one. An X tray never uses it: the owner pops its menu up.
    void setMenu(std::function<QMenu *()> menu) { m_menu = std::move(menu); }

    // An activation as the tray reports it, at `ms` on a steady clock.
    void activate(QSystemTrayIcon::ActivationReason reason, qint64 ms);

signals:
    void message(int number);
    // The user clicked the last balloon message.
    void messageClicked();
    // The icon has gone into a tray (now able to show balloon messages).
    void enteredTray();

private:
    void poll();
    void showInTray();
    void showLauncher();
    void dropLauncher();
    void post(int number);
    bool trayAvailable();

    QIcon m_icon;
    QString m_tip;
    QTimer m_poll;
    int m_missingMs = 0;
    int m_waitMs = 0;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_launcher;
    std::unique_ptr<ModalIconClicks> m_modalClicks;
    TrayActivations m_activations;
    QElapsedTimer m_clock;
    bool m_kindKnown = false;
    bool m_statusNotifier = false;
    std::function<QMenu *()> m_menu;
    // Made at the first message that is not Qt's own balloon.
    QObject *m_notifications = nullptr;
};

} // namespace petaro
