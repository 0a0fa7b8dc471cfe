#pragma once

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
// drawing on. The memory (the present size and a quarter more, for a window
// that grows) is held only while the object lives.
class SharedPicture
{
public:
    explicit SharedPicture(QWidget *window);
    ~SharedPicture();
    SharedPicture(const SharedPicture &) = delete;
    SharedPicture &operator=(const SharedPicture &) = delete;

    // Whether the window's pictures go through shared memory.
    bool active() const;
    // Draws the window whole at its present size.
    void draw();

private:
    struct Segment;
    QWidget *m_window;
    std::unique_ptr<Segment> m_segment;
};

} // namespace petaro
