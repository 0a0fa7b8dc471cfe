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
    void removeIcon();

private:
    App &m_app;
};

} // namespace petaro
