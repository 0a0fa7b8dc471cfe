#pragma once

class QObject;
class QString;
class QWidget;

namespace petaro {

// Text an input method still holds as pre-edit (typed, not yet converted
// or confirmed) goes into the focused text box, so that reading the box
// next gets everything the user typed. Call it before a box is read for
// keeps.
void commitPendingInput();

// After `committed` went into `box` from the pre-edit, the input method's
// own repeat of that commit, arriving later, is dropped once. Whatever the
// user types first ends the guard.
void guardAgainstRecommit(QObject *box, const QString &committed);

// Brings a window of ours back where the user can see it: out of the
// minimised state, shown, raised above the others and made active.
void bringToFront(QWidget *window);

// bringToFront, for a window the user asked for from a menu the desktop
// drew: the window manager is asked as its own switcher would ask, since no
// input of ours vouches for the request.
void forceToFront(QWidget *window);

// Keeps a window that is about to show out of the task bar and the window
// switcher, also where the window manager lists tool windows there. Call
// it from the window's show event, before it maps. `untitled` leaves a
// window without a title bar without a title too: Qt would call it after
// the program, and window managers number windows of equal titles (the
// editor became "ペタロ <2>" beside a note).
void keepOffTaskbar(QWidget *window, bool untitled = false);

// keepOffTaskbar at each showing of the window, from now on.
void keepOffTaskbarWhenShown(QWidget *window);

// Keeps a window above all others, or lets it be stacked again.
void keepAbove(QWidget *window, bool above);

// From now on, the first window that shows after the tray host handed
// over an activation token (with a click on the icon) carries it.
void watchActivationTokens();
// Gives back a token that no window took, once a click's handling is done,
// so the desktop's busy pointer ends.
void giveBackActivationToken();

} // namespace petaro
