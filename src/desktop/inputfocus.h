#pragma once

class QWidget;

namespace petaro {

// Text an input method still holds as pre-edit (typed, not yet converted
// or confirmed) goes into the focused text box, so that reading the box
// next gets everything the user typed. Call it before a box is read for
// keeps.
void commitPendingInput();

// Brings a window of ours back where the user can see it: out of the
// minimised state, shown, raised above the others and made active.
void bringToFront(QWidget *window);

} // namespace petaro
