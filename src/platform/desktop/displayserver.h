#pragma once

#include <QByteArray>

namespace petaro {

// Note positions need X11: on a Wayland session the program asks Qt for the
// xcb platform (XWayland), with Wayland itself as the fallback where no X
// server runs. A platform the user chose (QT_QPA_PLATFORM or -platform) is
// left alone. Returns the value for QT_QPA_PLATFORM, or nothing to leave
// Qt's own choice.
QByteArray platformRequest(const QByteArray &sessionType, const QByteArray &waylandDisplay,
    const QByteArray &chosenPlatform, bool platformArgument);

// Applies platformRequest to this process; call before QApplication exists.
void requestX11OnWayland(int argc, char **argv);

// Whether the session is a Wayland compositor's (the program's X windows are
// XWayland's): by the session type, or a Wayland display named.
bool isWaylandSession(const QByteArray &sessionType, const QByteArray &waylandDisplay);
// isWaylandSession for this process's environment.
bool onWaylandSession();

// Where the session names its input method only for X and GTK programs
// (XMODIFIERS=@im=ibus, GTK_IM_MODULE=ibus, as GNOME may for XWayland),
// Qt loads none and typing stays romaji. Returns the Qt module for the
// method the session names ("ibus" or "fcitx"), or nothing where the user
// chose one (QT_IM_MODULE) or the session names none Qt knows.
QByteArray inputMethodRequest(
    const QByteArray &chosenModule, const QByteArray &xModifiers, const QByteArray &gtkModule);

// Applies inputMethodRequest to this process; call before QApplication
// exists.
void followSessionInputMethod();

// The program's windows are small, and the pet's picture changes every two
// seconds. With X shared memory, repainting a region the server may still
// be reading waits for a round trip first; sent over the connection, a
// repaint is a single write. Leaves a value the user set alone. Call before
// QApplication exists. (Qt reads the variable once, as it connects, and then
// gives every window's pictures shared memory or none; see SharedPicture for
// the one place the program uses it itself.)
void preferImagesOverTheConnection();

// Whether the user set QT_XCB_NO_MITSHM (any value, as Qt takes it) before
// preferImagesOverTheConnection: then the program keeps off X shared memory
// too.
bool sharedMemoryRefused();

} // namespace petaro
