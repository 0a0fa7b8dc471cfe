#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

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
    // A balloon message from the icon in the tray (a desktop notification on
    // StatusNotifierItem trays). False, with nothing shown, where the icon is
    // not in a tray or the tray shows no messages.
    bool showMessage(const QString &title, const QString &text, int msecs);
    // The launcher window, while it exists.
    QWidget *launcher() const;

    // What a tray activation is in message numbers.
    static int messageFor(QSystemTrayIcon::ActivationReason reason);

signals:
    void message(int number);
    // The user clicked the last balloon message.
    void messageClicked();

private:
    void poll();
    void showInTray();
    void showLauncher();
    void dropLauncher();
    void post(int number);

    QIcon m_icon;
    QString m_tip;
    QTimer m_poll;
    int m_missingMs = 0;
    int m_waitMs = 0;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_launcher;
    std::unique_ptr<ModalIconClicks> m_modalClicks;
};

} // namespace petaro
