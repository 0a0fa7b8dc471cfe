#pragma once

#include <QObject>

namespace petaro {

class App;

// The pet's windows and their shared behaviour.
class Pet : public QObject
{
    Q_OBJECT

public:
    explicit Pet(App &app);
    ~Pet() override;

    // The random loss of an appearance.
    void SaruRandomChange();
    // Shows formSaru modeless, without taking the keyboard focus from
    // another program; creates it on first use.
    void showSaruWindow();
    // Shows formOption modeless, or brings the open one forward.
    void showOptions();

private:
    App &m_app;
};

} // namespace petaro
