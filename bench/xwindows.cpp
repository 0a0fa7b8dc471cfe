/*
 * Asks the X server, over xcb, which windows a process shows and whether its icon sits in a tray
 * host, a top-level window whose WM_CLASS contains trayer. connect must run first: it opens the
 * connection, finds the root and the _NET_WM_PID atom, finds the hosts, and asks for substructure
 * events on every window below them. waitForTrayChange then drains those events and adds newly
 * created windows to the watch. trayIconOf and visibleTopLevels walk the tree level by level,
 * sending every request of a level before reading any reply.
 */
#include "xwindows.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace petaro::bench {
namespace {

// xcb replies are allocated with malloc and must go to free; this owner frees them on every return
// path, and holds null when a request failed.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

} // namespace

XWindows::~XWindows()
{
    // Also runs after a failed connect, since m_conn is set before the error check.
    if (m_conn)
        xcb_disconnect(m_conn);
}

bool XWindows::connect(std::string *error)
{
    int screen = 0;
    m_conn = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(m_conn)) {
        *error = "cannot connect to the X display (DISPLAY)";
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    // Steps the root iterator to the screen chosen by the display name: screen 1 takes one step.
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_pidAtom = atom("_NET_WM_PID");
    m_hosts = trayHosts();
    if (m_hosts.empty()) {
        *error = "no tray host (trayer) on the display";
        return false;
    }
    std::vector<uint32_t> level = m_hosts;
    // Breadth first: the hosts, then their children, and so on, until a level has none.
    while (!level.empty()) {
        watch(level);
        level = children(level);
    }
    // The last level's requests wait on no reply, so they are sent here.
    xcb_flush(m_conn);
    return true;
}

void XWindows::watch(const std::vector<uint32_t> &ids)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (uint32_t id : ids)
        xcb_change_window_attributes(m_conn, id, XCB_CW_EVENT_MASK, &mask);
}

void XWindows::waitForTrayChange(int timeoutMs)
{
    auto take = [this] {
        bool any = false;
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
            any = true;
            // A new socket in the tray: watch it too, so the icon's arrival
            // in it is seen.
            if ((e->response_type & 0x7f) == XCB_CREATE_NOTIFY)
                watch({ reinterpret_cast<xcb_create_notify_event_t *>(e)->window });
            std::free(e);
        }
        xcb_flush(m_conn);
        return any;
    };
    // Events queued since the last call count as a change, so the call returns without waiting.
    if (take())
        return;
    pollfd fd { xcb_get_file_descriptor(m_conn), POLLIN, 0 };
    // On timeout or error nothing is read.
    if (poll(&fd, 1, timeoutMs) > 0)
        take();
}

uint32_t XWindows::atom(const char *name)
{
    auto r = reply(xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

std::vector<uint32_t> XWindows::children(const std::vector<uint32_t> &parents)
{
    // Requests first, replies after: one round trip for the whole level.
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (uint32_t p : parents)
        cookies.push_back(xcb_query_tree(m_conn, p));
    std::vector<uint32_t> out;
    for (auto c : cookies) {
        // A window gone since it was listed gives no reply and adds nothing.
        auto r = reply(xcb_query_tree_reply(m_conn, c, nullptr));
        if (!r)
            continue;
        const xcb_window_t *w = xcb_query_tree_children(r.get());
        out.insert(out.end(), w, w + xcb_query_tree_children_length(r.get()));
    }
    return out;
}

std::vector<XWindows::Window> XWindows::describe(const std::vector<uint32_t> &ids)
{
    std::vector<xcb_get_window_attributes_cookie_t> attrs;
    std::vector<xcb_get_property_cookie_t> pids;
    for (uint32_t id : ids) {
        attrs.push_back(xcb_get_window_attributes(m_conn, id));
        pids.push_back(xcb_get_property(m_conn, 0, id, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    }
    std::vector<Window> out;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto a = reply(xcb_get_window_attributes_reply(m_conn, attrs[i], nullptr));
        auto p = reply(xcb_get_property_reply(m_conn, pids[i], nullptr));
        uint32_t pid = 0;
        // The length is in bytes: only a single 32-bit value is taken, otherwise the pid stays 0.
        if (p && xcb_get_property_value_length(p.get()) == 4)
            std::memcpy(&pid, xcb_get_property_value(p.get()), 4);
        out.push_back({ ids[i], a && a->map_state == XCB_MAP_STATE_VIEWABLE, pid });
    }
    return out;
}

// The top-level windows of the tray host: WM_CLASS holds "trayer".
std::vector<uint32_t> XWindows::trayHosts()
{
    const std::vector<uint32_t> top = children({ m_root });
    std::vector<xcb_get_property_cookie_t> cookies;
    for (uint32_t id : top)
        cookies.push_back(
            xcb_get_property(m_conn, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    std::vector<uint32_t> out;
    for (size_t i = 0; i < top.size(); ++i) {
        auto r = reply(xcb_get_property_reply(m_conn, cookies[i], nullptr));
        if (!r)
            continue;
        const std::string cls(static_cast<const char *>(xcb_get_property_value(r.get())),
            size_t(xcb_get_property_value_length(r.get())));
        if (cls.find("trayer") != std::string::npos || cls.find("Trayer") != std::string::npos)
            out.push_back(top[i]);
    }
    return out;
}

uint32_t XWindows::trayIconOf(pid_t pid)
{
    // The icon sits a few levels down: host, socket, icon.
    std::vector<uint32_t> level = m_hosts;
    // At most four levels below the hosts; the first match in breadth-first order, the shallowest,
    // wins.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        level = children(level);
        for (const Window &w : describe(level)) {
            if (w.pid == uint32_t(pid) && w.viewable)
                return w.id;
        }
    }
    return 0;
}

int XWindows::visibleTopLevels(pid_t pid)
{
    int n = 0;
    // Only direct children of the root are counted; each bool adds 1 or 0.
    for (const Window &w : describe(children({ m_root })))
        n += w.pid == uint32_t(pid) && w.viewable;
    return n;
}

} // namespace petaro::bench
