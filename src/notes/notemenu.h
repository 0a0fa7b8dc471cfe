#pragma once

#include <functional>

class QAction;
class QMenu;

namespace petaro {

class NoteApp;

// The note context menu for the current note (FusenIndex); afterwards the
// note is redrawn from its slot and its record written.
void FusenPopupMenu(NoteApp &app);

// Tests: when set, the menu is not popped up; the chooser looks at it and
// returns the item to run (null: closed without a choice).
using MenuChooser = std::function<QAction *(QMenu &menu)>;
void setMenuChooser(MenuChooser chooser);

} // namespace petaro
