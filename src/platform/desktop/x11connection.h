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

#include <cstdlib>

namespace petaro {

// The connection Qt talks to the X server on; null on another window system
// or before QGuiApplication exists.
inline xcb_connection_t *x11Connection()
{
    const auto *x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom an intern request named, or none where the server had no answer.
inline xcb_atom_t internedAtom(xcb_connection_t *conn, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline xcb_atom_t internAtom(xcb_connection_t *conn, const char *name)
{
    return internedAtom(conn, xcb_intern_atom(conn, 0, quint16(qstrlen(name)), name));
}

} // namespace petaro
#endif
