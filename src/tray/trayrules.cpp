/*
 * Maps the icon's mouse messages to tray actions and runs one minute of the pet's visit rule. The
 * visit check first counts the minute, then lets the modal flag, the active window name and the
 * tick count each veto the visit.
 */
#include "tray/trayrules.h"

#include "core/sarustore.h"
#include "platform/desktop/trayicon.h"
#include "platform/text/convert.h"

namespace petaro {

TrayAction trayAction(int message)
{
    switch (message) {
    case traymsg::LeftUp: return TrayAction::RaiseNotes;
    case traymsg::LeftDoubleClick: return TrayAction::NewNote;
    case traymsg::RightDown: return TrayAction::PopupMenu;
    default: return TrayAction::None;
    }
}

bool holdsPetBack(const QString &activeWindowName)
{
    return activeWindowName == u"formEdit" || activeWindowName == u"formOption"
        || activeWindowName == u"formJanken" || activeWindowName == u"formSaruproperty";
}

bool SaruVisitDue(SaruState &state, const QString &activeWindowName, bool modalOpen,
    const std::function<bool()> &fullScreenActive)
{
    // The tick grows only while SaruOn is -1; otherwise it stays as it was.
    if (state.SaruOn == -1)
        state.SaruTick = saturatingAdd16(state.SaruTick, 1);
    // With SaruMinutes 5, a tick of 5 still waits and a tick of 6 is due.
    if (modalOpen || holdsPetBack(activeWindowName) || state.SaruMinutes >= state.SaruTick)
        return false;
    return !(fullScreenActive && fullScreenActive());
}

} // namespace petaro
