#include "platform/desktop/desktopentry.h"

#include "platform/desktop/x11connection.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

namespace petaro {

#ifdef PETARO_READ_XCB
namespace {

class DesktopEntryTie : public QObject
{
public:
    DesktopEntryTie(xcb_connection_t *conn, QObject *parent)
        : QObject(parent)
        , m_conn(conn)
        , m_entry(QGuiApplication::desktopFileName().toUtf8())
    {
        // Instance and class, each ending in NUL.
        m_class = m_entry + '\0' + m_entry.left(1).toUpper() + m_entry.mid(1) + '\0';
        // Asked together, answered once the first window needs them.
        m_cookies[0] = ask("_KDE_NET_WM_DESKTOP_FILE");
        m_cookies[1] = ask("_GTK_APPLICATION_ID");
        m_cookies[2] = ask("UTF8_STRING");
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated
            && watched->isWindowType()) {
            auto *window = static_cast<QWindow *>(watched);
            if (window->isTopLevel() && window->type() != Qt::Popup && window->type() != Qt::ToolTip
                && window->type() != Qt::Desktop)
                tie(xcb_window_t(window->winId()));
        }
        return false;
    }

private:
    xcb_intern_atom_cookie_t ask(const char *name)
    {
        return xcb_intern_atom(m_conn, 0, quint16(qstrlen(name)), name);
    }

    void tie(xcb_window_t window)
    {
        if (!m_asked) {
            for (int i = 0; i < 3; ++i)
                m_atoms[i] = internedAtom(m_conn, m_cookies[i]);
            m_asked = true;
        }
        const xcb_atom_t utf8 = m_atoms[2];
        if (m_entry.isEmpty() || utf8 == XCB_ATOM_NONE)
            return;
        for (int i = 0; i < 2; ++i) {
            if (m_atoms[i] != XCB_ATOM_NONE)
                xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_atoms[i], utf8, 8,
                    quint32(m_entry.size()), m_entry.constData());
        }
        // Qt writes the application's name as the class, in UTF-8 where the
        // property holds Latin-1: a desktop without the entry showed
        // "ã\x83\x9a..." for ペタロ. The entry's name, capitalised as classes
        // are, reads right everywhere and still leads to the entry.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
            XCB_ATOM_STRING, 8, quint32(m_class.size()), m_class.constData());
    }

    xcb_connection_t *m_conn;
    QByteArray m_entry;
    QByteArray m_class;
    xcb_intern_atom_cookie_t m_cookies[3] {};
    xcb_atom_t m_atoms[3] { XCB_ATOM_NONE, XCB_ATOM_NONE, XCB_ATOM_NONE };
    bool m_asked = false;
};

} // namespace
#endif

void tieWindowsToDesktopEntry(QGuiApplication &application)
{
#ifdef PETARO_READ_XCB
    if (xcb_connection_t *conn = x11Connection())
        application.installEventFilter(new DesktopEntryTie(conn, &application));
#else
    Q_UNUSED(application)
#endif
}

} // namespace petaro
