#pragma once

#include <QPoint>

#include <optional>

namespace petaro {

class NoteApp;

// The note context menu for the current note (FusenIndex), at `at` (global)
// or else at the pointer; afterwards the note is redrawn from its slot and
// its record written.
void FusenPopupMenu(NoteApp &app, std::optional<QPoint> at = std::nullopt);

} // namespace petaro
