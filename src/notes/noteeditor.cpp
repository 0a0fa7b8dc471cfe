#include "notes/noteeditor.h"

#include "tray/app.h"

namespace petaro {

void NewFusen(App &) {}

void FusenEdit(App &, int) {}

} // namespace petaro
