#include "platform/desktop/inputfocus.h"

#include "platform/desktop/x11connection.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace petaro {
namespace {

// Notes the text an input method commits into the box it watches.
class CommitWatch final : public QObject
{
public:
    QString committed;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod)
            committed += static_cast<QInputMethodEvent *>(event)->commitString();
        return false;
    }
};

// Drops the one late repeat of a commit; see guardAgainstRecommit.
class RecommitGuard final : public QObject
{
public:
    RecommitGuard(QObject *box, const QString &committed)
        : QObject(box)
        , m_committed(committed)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_committed.isEmpty())
            return false;
        if (event->type() == QEvent::KeyPress) {
            end();
            return false;
        }
        if (event->type() != QEvent::InputMethod)
            return false;
        const auto *ime = static_cast<const QInputMethodEvent *>(event);
        // An empty update (the pre-edit cleared) changes nothing.
        if (ime->commitString().isEmpty() && ime->preeditString().isEmpty())
            return false;
        const bool repeat = ime->commitString() == m_committed && ime->preeditString().isEmpty()
            && ime->replacementLength() == 0;
        // Either way the guard is done: a repeat comes once, and anything
        // else is the user typing on.
        end();
        return repeat;
    }

private:
    void end()
    {
        m_committed.clear();
        deleteLater();
    }

    QString m_committed;
};

} // namespace

void guardAgainstRecommit(QObject *box, const QString &committed)
{
    if (box && !committed.isEmpty())
        new RecommitGuard(box, committed);
}

void commitPendingInput()
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im)
        return;
    QPointer<QObject> box = QGuiApplication::focusObject();
    CommitWatch watch;
    if (box)
        box->installEventFilter(&watch);
    // Some input methods commit on commit() (IBus); fcitx ignores it and
    // commits its pre-edit when reset instead. After a commit a reset finds
    // nothing left to drop.
    im->commit();
    im->reset();
    if (!box)
        return;
    box->removeEventFilter(&watch);
    // IBus commits its own copy of the pre-edit as well once the reset (or
    // the focus leaving for a message box) reaches it, after the box has
    // had the text already.
    guardAgainstRecommit(box, watch.committed);
}

namespace {

#ifdef PETARO_READ_XCB
void sendToRoot(
    xcb_connection_t *conn, xcb_window_t window, xcb_atom_t type, quint8 format, const char *data)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen || type == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = format;
    event.window = window;
    event.type = type;
    memcpy(event.data.data8, data, sizeof event.data.data8);
    xcb_send_event(conn, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
            | XCB_EVENT_MASK_PROPERTY_CHANGE,
        reinterpret_cast<const char *>(&event));
}

// Ends the start-up the token stands for, in the X way: the desktop's busy
// pointer goes.
void endStartup(xcb_connection_t *conn, const QByteArray &token)
{
    const QByteArray message = QByteArrayLiteral("remove: ID=") + token;
    const xcb_atom_t begin = internAtom(conn, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(conn, "_NET_STARTUP_INFO");
    // The message goes in pieces of 20 bytes, its closing NUL included, on
    // a window of our own that exists only for it.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen)
        return;
    const xcb_window_t carrier = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, carrier, screen->root, -100, -100, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray whole = message + '\0';
    for (qsizetype at = 0; at < whole.size(); at += 20) {
        char piece[20] {};
        memcpy(piece, whole.constData() + at, size_t(qMin<qsizetype>(20, whole.size() - at)));
        sendToRoot(conn, carrier, at == 0 ? begin : more, 8, piece);
    }
    xcb_destroy_window(conn, carrier);
    xcb_flush(conn);
}
#endif

} // namespace

namespace {

// Qt keeps what the tray host hands over (ProvideXdgActivationToken) in the
// environment, where a Wayland window would take it from.
QByteArray takeToken()
{
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    return token;
}

// Ties the first window that shows after a click on the icon to the
// host's token: the desktop then knows the click asked for it, gives it the
// focus and ends its busy pointer.
class ActivationTokens final : public QObject
{
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        const Qt::WindowType type = widget->windowType();
        if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip)
            return false;
        const QByteArray token = takeToken();
        if (token.isEmpty())
            return false;
#ifdef PETARO_READ_XCB
        // The show event comes before the window maps, which is when the
        // window manager reads it.
        if (xcb_connection_t *conn = x11Connection()) {
            const xcb_atom_t startupId = internAtom(conn, "_NET_STARTUP_ID");
            const xcb_atom_t utf8 = internAtom(conn, "UTF8_STRING");
            if (startupId != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, xcb_window_t(widget->winId()),
                    startupId, utf8, 8, quint32(token.size()), token.constData());
            QMetaObject::invokeMethod(
                this,
                [token] {
                    if (xcb_connection_t *c = x11Connection())
                        endStartup(c, token);
                },
                Qt::QueuedConnection);
        }
#endif
        return false;
    }
};

} // namespace

void watchActivationTokens()
{
    static ActivationTokens *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new ActivationTokens;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

void giveBackActivationToken()
{
    const QByteArray token = takeToken();
#ifdef PETARO_READ_XCB
    if (xcb_connection_t *conn = token.isEmpty() ? nullptr : x11Connection())
        endStartup(conn, token);
#endif
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void forceToFront(QWidget *window)
{
    bringToFront(window);
#ifdef PETARO_READ_XCB
    // Asked for by the user through a menu the desktop drew, where no click
    // of ours gives the window manager a time to trust: the request comes
    // as the desktop's own switcher would make it.
    xcb_connection_t *conn = x11Connection();
    if (!conn || !window || !window->windowHandle())
        return;
    quint32 data[5] = { 2, XCB_CURRENT_TIME, 0, 0, 0 };
    sendToRoot(conn, xcb_window_t(window->winId()), internAtom(conn, "_NET_ACTIVE_WINDOW"), 32,
        reinterpret_cast<const char *>(data));
    xcb_flush(conn);
#endif
}

void keepOffTaskbar(QWidget *window, bool untitled)
{
#ifdef PETARO_READ_XCB
    xcb_connection_t *conn = x11Connection();
    if (!conn || !window)
        return;
    // Asked once a connection: the names stay the same.
    static xcb_connection_t *askedOn = nullptr;
    static xcb_atom_t state = XCB_ATOM_NONE;
    static xcb_atom_t skip[2] = { XCB_ATOM_NONE, XCB_ATOM_NONE };
    static xcb_atom_t netName = XCB_ATOM_NONE;
    static xcb_atom_t utf8 = XCB_ATOM_NONE;
    if (askedOn != conn) {
        state = internAtom(conn, "_NET_WM_STATE");
        skip[0] = internAtom(conn, "_NET_WM_STATE_SKIP_TASKBAR");
        skip[1] = internAtom(conn, "_NET_WM_STATE_SKIP_PAGER");
        netName = internAtom(conn, "_NET_WM_NAME");
        utf8 = internAtom(conn, "UTF8_STRING");
        askedOn = conn;
    }
    const auto id = xcb_window_t(window->winId());
    if (untitled) {
        xcb_change_property(
            conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
    }
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    // A withdrawn window has no state of its own (the window manager drops
    // it); Qt adds the states it sets to these when it maps the window.
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2, skip);
#else
    Q_UNUSED(window)
    Q_UNUSED(untitled)
#endif
}

namespace {

class OffTaskbar : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            keepOffTaskbar(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void keepOffTaskbarWhenShown(QWidget *window)
{
    if (window)
        window->installEventFilter(new OffTaskbar(window));
}

void keepAbove(QWidget *window, bool above)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, above);
    if (!window->isVisible()) {
        window->setWindowFlags(flags);
        return;
    }
    // A shown window changes its state in place, without being hidden.
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

} // namespace petaro
