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

// The program's windows are small, and the pet's picture changes every two
// seconds. With X shared memory, repainting a region the server may still
// be reading waits for a round trip first; sent over the connection, a
// repaint is a single write. Leaves a value the user set alone. Call before
// QApplication exists.
void preferImagesOverTheConnection();

} // namespace petaro
