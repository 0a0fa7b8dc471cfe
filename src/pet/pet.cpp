#include "pet/pet.h"

#include "tray/app.h"

namespace petaro {

Pet::Pet(App &app) : m_app(app) {}

Pet::~Pet() = default;

} // namespace petaro
