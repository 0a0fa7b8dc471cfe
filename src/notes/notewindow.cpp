#include "notes/notewindow.h"

#include "tray/app.h"

namespace petaro {

NoteWindow::NoteWindow(App &app, int slot) : m_app(app), m_slot(slot)
{
    setObjectName(QStringLiteral("formFusen"));
}

void NoteWindow::Load()
{
    FusenStore &store = m_app.fusen();
    setVisible(store.slot(m_slot).FusenInUse == -1);
    m_app.writeCurrentNote();
}

} // namespace petaro

namespace petaro {

void NoteWindow::redrawFromSlot() {}

} // namespace petaro
