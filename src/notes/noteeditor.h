#pragma once

#include <QString>

namespace petaro {

class App;

// A new note in the first free slot, then the editor on it. Returns when
// the editor has closed.
void NewFusen(App &app);

// The editor on the note of slot `slot`. Returns when the editor has closed.
void FusenEdit(App &app, int slot);

// The editor on slot `slot` with `draft` in its box, not committed.
void FusenEditDraft(App &app, int slot, const QString &draft);

} // namespace petaro
