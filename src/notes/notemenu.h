#pragma once

namespace petaro {

class NoteApp;

// The note context menu for the current note (FusenIndex); afterwards the
// note is redrawn from its slot and its record written.
void FusenPopupMenu(NoteApp &app);

} // namespace petaro
