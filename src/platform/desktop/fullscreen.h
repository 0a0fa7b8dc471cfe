#pragma once

namespace petaro {

// Whether the window the desktop holds active, of any program, covers the
// screen as a full-screen window (a film, a slide show, a game). False where
// the window system cannot say.
bool activeWindowFullScreen();

} // namespace petaro
