#include "notes/notemenu.h"

#include "tray/app.h"

namespace petaro {

void FusenPopupMenu(App &app)
{
    app.writeCurrentNote();
}

} // namespace petaro
