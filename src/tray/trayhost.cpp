#include "tray/trayhost.h"

#include "tray/app.h"

namespace petaro {

TrayHost::TrayHost(App &app) : m_app(app)
{
    setObjectName(QStringLiteral("formInitForm"));
}

TrayHost::~TrayHost() = default;

void TrayHost::Load() {}

void TrayHost::removeIcon() {}

void TrayHost::setMenuSinkiEnabled(bool enabled)
{
    m_sinkiEnabled = enabled;
}

bool TrayHost::menuSinkiEnabled() const
{
    return m_sinkiEnabled;
}

void TrayHost::SaruAppear() {}

} // namespace petaro
