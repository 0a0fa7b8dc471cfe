#pragma once

// The program's own reads of X11 (what Qt does not offer). Where Qt was
// built without xcb, or the program without its headers, PETARO_READ_XCB
// stays undefined and the callers fall back.

#include <QtGui/qtguiglobal.h>

#if defined(PETARO_HAVE_XCB) && QT_CONFIG(xcb)
#define PETARO_READ_XCB 1
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace petaro {

// The connection Qt talks to the X server on; null on another window system
// or before QGuiApplication exists.
inline xcb_connection_t *x11Connection()
{
    const auto *x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace petaro
#endif
