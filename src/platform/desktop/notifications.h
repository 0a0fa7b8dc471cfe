#pragma once

#include <QObject>
#include <QString>

namespace petaro {

// Balloon messages as desktop notifications (org.freedesktop.Notifications),
// for an icon in a StatusNotifierItem host, or with no tray at all. Qt's own way there registers no
// action for a plain message, so a click on it does nothing, and it takes an
// action chosen on any notification, another program's too, for a click on
// its own. Here only the notification on screen, shown last, counts.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject *parent = nullptr);

    // Shows `text` for `msecs`, in place of the notification shown before.
    // With a `clickLabel`, a click on it or on its button of that label is
    // reported by clicked(). False, with nothing shown, where no
    // notification server runs on the session bus.
    bool show(const QString &title, const QString &text, int msecs, const QString &clickLabel);

signals:
    void clicked();

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    uint m_shown = 0; // the server's number for ours on screen; 0: none
    bool m_listening = false;
};

} // namespace petaro
