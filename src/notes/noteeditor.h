#pragma once

#include <QString>

namespace petaro {

class NoteApp;

// A new note in the first free slot, then the editor on it. Returns when
// the editor has closed.
void NewFusen(NoteApp &app);

// The editor on the note of slot `slot`. Returns when the editor has closed.
void FusenEdit(NoteApp &app, int slot);

// The editor on slot `slot` with `draft` in its box, not committed.
void FusenEditDraft(NoteApp &app, int slot, const QString &draft);

} // namespace petaro
