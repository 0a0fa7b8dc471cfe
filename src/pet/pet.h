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

private:
    App &m_app;
};

} // namespace petaro
