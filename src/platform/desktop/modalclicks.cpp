#include "platform/desktop/modalclicks.h"

#include "platform/desktop/trayicon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>

#include "platform/desktop/x11connection.h"

#ifdef PETARO_READ_XCB
#include <cstdlib>
#include <cstring>
#endif

namespace petaro {

#ifdef PETARO_READ_XCB
namespace {

template <typename T> T fieldAt(const void *event, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(event) + offset, sizeof value);
    return value;
}

// The major opcode of the X Input extension, whose generic events carry
// the pointer's presses; 0 when there is none.
quint8 xinputOpcode()
{
    static int opcode = -1;
    if (opcode >= 0)
        return quint8(opcode);
    opcode = 0;
    if (xcb_connection_t *conn = x11Connection()) {
        static const char name[] = "XInputExtension";
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
            conn, xcb_query_extension(conn, sizeof name - 1, name), nullptr);
        if (reply && reply->present)
            opcode = reply->major_opcode;
        std::free(reply);
    }
    return quint8(opcode);
}

// A button press as (button number, time), from a core event or from an
// X Input 2 ButtonPress. The fields read lie in the first 32 bytes, where
// the event's layout in memory is the same as on the wire.
bool buttonPress(const void *message, int *button, quint32 *time)
{
    const quint8 type = fieldAt<quint8>(message, 0) & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        *button = fieldAt<quint8>(message, 1);
        *time = fieldAt<quint32>(message, 4);
        return true;
    }
    constexpr quint16 XI_ButtonPress = 4;
    if (type == XCB_GE_GENERIC && fieldAt<quint8>(message, 1) == xinputOpcode()
        && xinputOpcode() != 0 && fieldAt<quint16>(message, 8) == XI_ButtonPress) {
        *time = fieldAt<quint32>(message, 12);
        *button = int(fieldAt<quint32>(message, 16));
        return true;
    }
    return false;
}

} // namespace
#endif

ModalIconClicks::ModalIconClicks(std::function<QRect()> where, std::function<void(int)> onMessage)
    : m_where(std::move(where))
    , m_onMessage(std::move(onMessage))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

ModalIconClicks::~ModalIconClicks()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool ModalIconClicks::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef PETARO_READ_XCB
    if (eventType != "xcb_generic_event_t" || !QGuiApplication::modalWindow())
        return false;
    int button = 0;
    quint32 time = 0;
    if (!buttonPress(message, &button, &time))
        return false;
    // One press can come for more than one device; answer it once.
    if (button == m_lastButton && time == m_lastTime)
        return false;
    m_lastButton = button;
    m_lastTime = time;
    const Qt::MouseButton which = button == 1 ? Qt::LeftButton
        : button == 3                         ? Qt::RightButton
                                              : Qt::NoButton;
    press(which, QCursor::pos(), time);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // Qt goes on to hold the press back as usual.
    return false;
}

void ModalIconClicks::press(Qt::MouseButton button, const QPoint &screenPos, quint32 timeMs)
{
    if (!QGuiApplication::modalWindow() || !m_where().contains(screenPos))
        return;
    if (button == Qt::RightButton) {
        m_leftPending = false;
        m_onMessage(traymsg::RightDown);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (m_leftPending && timeMs - m_leftTime <= quint32(interval)
        && (screenPos - m_leftPos).manhattanLength() <= distance) {
        m_leftPending = false;
        m_onMessage(traymsg::LeftDoubleClick);
        return;
    }
    m_leftPending = true;
    m_leftTime = timeMs;
    m_leftPos = screenPos;
}

} // namespace petaro
