#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QRect>

#include <functional>

namespace petaro {

// While a modal window is open Qt holds back the mouse from every other
// window of the program, the tray icon and the launcher among them. The
// icon must still answer, so its presses are read from the window system
// before Qt drops them, and reported as message numbers.
class ModalIconClicks final : public QAbstractNativeEventFilter
{
public:
    // `where` gives the icon's place on the screen, empty when it has none.
    ModalIconClicks(std::function<QRect()> where, std::function<void(int)> onMessage);
    ~ModalIconClicks() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // A button press at a place on the screen, `timeMs` on the window
    // system's clock. Acts only while a modal window holds input back.
    void press(Qt::MouseButton button, const QPoint &screenPos, quint32 timeMs);

private:
    std::function<QRect()> m_where;
    std::function<void(int)> m_onMessage;
    bool m_leftPending = false;
    quint32 m_leftTime = 0;
    QPoint m_leftPos;
    int m_lastButton = 0;
    quint32 m_lastTime = 0;
};

} // namespace petaro
