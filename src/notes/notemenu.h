#pragma once

namespace petaro {

class App;

// The note context menu for the current note (FusenIndex); afterwards the
// note is redrawn from its slot and its record written.
void FusenPopupMenu(App &app);

} // namespace petaro
