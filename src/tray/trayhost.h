#pragma once

#include <QObject>

namespace petaro {

class App;

// formInitForm: the hidden tray host with the icon, the main menu and the
// minute timer.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(App &app);
    ~TrayHost() override;

    void Load();
    // Removes the tray icon (the exit command calls it).
    void removeIcon();

    // The enabled state of menuSinki "新規ペタロの作成".
    void setMenuSinkiEnabled(bool enabled);
    bool menuSinkiEnabled() const;

    // Makes the pet come: random loss, beep when chatty, show, count reset.
    void SaruAppear();

private:
    App &m_app;
    bool m_sinkiEnabled = true;
};

} // namespace petaro
