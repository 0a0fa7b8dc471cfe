#pragma once

#include <QString>

#include <functional>

namespace petaro {

struct SaruState;

// What the tray host does with a mouse message from the icon.
enum class TrayAction {
    None, // every other message: mouse move, presses, releases
    RaiseNotes, // 514, single left click: the shown notes come to the front
    NewNote, // 515, left double-click: a new note unless the editor shows
    PopupMenu, // 516, right button pressed: the main menu
};
TrayAction trayAction(int message);

// The windows that hold the pet back while they are active: the note
// editor, the options dialog, the game and the stats window.
bool holdsPetBack(const QString &activeWindowName);

// One minute of the visit rule: counts the minute while the pet is awake
// (saturating, never wrapping), then tells whether the pet comes now. While
// a modal window of ours is open the visit waits too: the pet window could
// be neither answered nor closed behind it. So does it while another
// program shows full-screen (a film, a slide show); that is asked of the
// window system only when nothing else holds the visit back.
bool SaruVisitDue(SaruState &state, const QString &activeWindowName, bool modalOpen = false,
    const std::function<bool()> &fullScreenActive = {});

} // namespace petaro
