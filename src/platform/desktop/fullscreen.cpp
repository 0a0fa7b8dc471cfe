#include "platform/desktop/fullscreen.h"

#include <QGuiApplication>

#include "platform/desktop/x11connection.h"

#ifdef PETARO_READ_XCB
#include <cstdlib>
#endif

namespace petaro {

#ifdef PETARO_READ_XCB
namespace {

// The 32-bit values of a window's property, up to `max` of them.
QList<quint32> property32(
    xcb_connection_t *conn, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, quint32 max)
{
    QList<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, name, type, 0, max), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            values << data[i];
    }
    std::free(reply);
    return values;
}

} // namespace
#endif

bool activeWindowFullScreen()
{
#ifdef PETARO_READ_XCB
    xcb_connection_t *conn = x11Connection();
    if (!conn)
        return false;
    // An atom stays the same for the whole connection: asked once, not at
    // every check. Until a window manager has made them they do not exist,
    // and are asked again next time.
    static xcb_connection_t *askedOn = nullptr;
    static xcb_atom_t active = XCB_ATOM_NONE;
    static xcb_atom_t state = XCB_ATOM_NONE;
    static xcb_atom_t fullScreen = XCB_ATOM_NONE;
    if (askedOn != conn) {
        static const char activeName[] = "_NET_ACTIVE_WINDOW";
        static const char stateName[] = "_NET_WM_STATE";
        static const char fullName[] = "_NET_WM_STATE_FULLSCREEN";
        // The three requests go out together, then the answers are read.
        const auto ask = [conn](const char *name, int length) {
            return xcb_intern_atom(conn, 1, quint16(length), name);
        };
        const xcb_intern_atom_cookie_t cookies[] = {
            ask(activeName, sizeof activeName - 1),
            ask(stateName, sizeof stateName - 1),
            ask(fullName, sizeof fullName - 1),
        };
        active = internedAtom(conn, cookies[0]);
        state = internedAtom(conn, cookies[1]);
        fullScreen = internedAtom(conn, cookies[2]);
        if (active != XCB_ATOM_NONE && state != XCB_ATOM_NONE && fullScreen != XCB_ATOM_NONE)
            askedOn = conn;
    }
    if (active == XCB_ATOM_NONE || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen)
        return false;
    const QList<quint32> window = property32(conn, screen->root, active, XCB_ATOM_WINDOW, 1);
    if (window.isEmpty() || window.first() == XCB_WINDOW_NONE)
        return false;
    return property32(conn, window.first(), state, XCB_ATOM_ATOM, 64).contains(fullScreen);
#else
    return false;
#endif
}

} // namespace petaro
