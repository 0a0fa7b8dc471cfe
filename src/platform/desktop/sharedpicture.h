#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRegion>
#include <QSize>

#include <memory>

class QWidget;

namespace petaro {

// A window's pictures through X shared memory, for the moments one window
// changes size at every pointer step. The program otherwise sends its
// pictures over the connection (see preferImagesOverTheConnection): a
// picture of a new size goes whole, which takes longer the larger the
// window. Here the picture is drawn into memory the X server reads itself,
// so a step costs a round trip, whatever the size.
//
// While one exists the window is drawn only through it: Qt's updates of the
// window are off, and come back on (one whole picture) when it goes. Made
// where shared memory cannot be had (no X, a remote server, no MIT-SHM file
// descriptors, an unusual pixel format), it does nothing and leaves Qt's
// drawing on. The memory (rows as wide as the desktop, a quarter more of
// them than the window is high, for a window that grows) is held only while
// the object lives.
//
// The window's picture is taken to hang from its top-left corner, as Qt's
// windows keep it when they change size (north-west bit gravity): after the
// first picture only what a new size changes is drawn and sent, the bands
// along the right and bottom edges, what the caller names, and what the X
// server asked for again (another window uncovering it). A size is drawn
// as soon as the server reports the window at it. Drawn at the request, the
// bands fell outside the window while the window manager still held it,
// and under a Wayland compositor stayed black on the screen; what the
// server asks for as it makes the size is in that picture, and is not
// drawn twice.
class SharedPicture : public QAbstractNativeEventFilter
{
public:
    explicit SharedPicture(QWidget *window);
    ~SharedPicture() override;
    SharedPicture(const SharedPicture &) = delete;
    SharedPicture &operator=(const SharedPicture &) = delete;

    // The window's new size was asked for: the request goes to the server
    // now, so the window manager makes the size while the program takes it
    // in, not after.
    void sizeAsked();

    // Draws the window at its present size, now or once the server has the
    // window at it: what changed since the last picture, and `reflowed` (in
    // the window's coordinates), where its contents moved within the
    // window, such as text wrapped anew.
    void draw(const QRegion &reflowed = {});

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    struct Segment;
    QSize windowPixels() const;
    // Draws what is owed, if the server has the window at its present size.
    void drawOwed();
    void queueDrawOwed();
    // Device pixels of the window to draw and send.
    void send(QRegion dirty);

    QWidget *m_window;
    std::unique_ptr<Segment> m_segment;
    // The size of the picture in the window, in device pixels; empty before
    // the first.
    QSize m_shown;
    // The window's size as the server last reported it, in device pixels.
    QSize m_configured;
    // Where contents moved since the last picture, in device pixels.
    QRegion m_reflowed;
    // Asked for again by the X server, not drawn yet.
    QRegion m_exposed;
    // The last picture sent, in device pixels, and the number of its last
    // request on the connection.
    QRegion m_sent;
    quint16 m_sentSequence = 0;
    bool m_queued = false;
    // Queued drawing goes with the object.
    QObject m_queue;
};

} // namespace petaro
