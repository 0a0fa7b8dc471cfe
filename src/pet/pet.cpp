#include "pet/pet.h"

#include "tray/app.h"

namespace petaro {

Pet::Pet(App &app) : m_app(app) {}

Pet::~Pet() = default;

void Pet::SaruRandomChange() {}

void Pet::showSaruWindow() {}

void Pet::showOptions() {}

} // namespace petaro
