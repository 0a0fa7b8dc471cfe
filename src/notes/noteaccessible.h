#pragma once

class QString;

namespace petaro {

class NoteWindow;

// What a screen reader is given for a note window: a read-only text named
// "ペタロ" that holds the note's text as it shows, through the text
// interface, without the record's padding. Installed once, before the first
// note is made.
void installNoteAccessibility();

// Tells a screen reader (while one listens) that the note's text was
// `before` and is now what it shows.
void noteTextChanged(NoteWindow *note, const QString &before);

} // namespace petaro
