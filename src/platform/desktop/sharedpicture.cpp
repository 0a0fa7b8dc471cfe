#include "platform/desktop/sharedpicture.h"

#include "platform/desktop/displayserver.h"
#include "platform/desktop/x11connection.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QtMath>

#if defined(PETARO_READ_XCB) && defined(PETARO_HAVE_XCB_SHM)
#define PETARO_SHARED_PICTURE 1
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#endif

namespace petaro {

#ifdef PETARO_SHARED_PICTURE
namespace {

// The calls of libxcb-shm, from the copy Qt's xcb platform loaded. Linked
// to the program instead, the library would be one more for every symbol
// looked up at start-up, and is used only once a note is sized.
struct ShmCalls
{
    xcb_extension_t *id = nullptr;
    decltype(&xcb_shm_query_version) queryVersion = nullptr;
    decltype(&xcb_shm_query_version_reply) queryVersionReply = nullptr;
    decltype(&xcb_shm_create_segment) createSegment = nullptr;
    decltype(&xcb_shm_create_segment_reply) createSegmentReply = nullptr;
    decltype(&xcb_shm_create_segment_reply_fds) createSegmentReplyFds = nullptr;
    decltype(&xcb_shm_detach) detach = nullptr;
    decltype(&xcb_shm_put_image) putImage = nullptr;
};

template <typename T> bool lookUp(void *library, const char *name, T &call)
{
    call = reinterpret_cast<T>(dlsym(library, name));
    return call != nullptr;
}

// Null where the library is not loaded or lacks a call.
const ShmCalls *shmCalls()
{
    static const ShmCalls *found = []() -> const ShmCalls * {
        void *library = dlopen("libxcb-shm.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return nullptr;
        static ShmCalls calls;
        const bool all = lookUp(library, "xcb_shm_id", calls.id)
            && lookUp(library, "xcb_shm_query_version", calls.queryVersion)
            && lookUp(library, "xcb_shm_query_version_reply", calls.queryVersionReply)
            && lookUp(library, "xcb_shm_create_segment", calls.createSegment)
            && lookUp(library, "xcb_shm_create_segment_reply", calls.createSegmentReply)
            && lookUp(library, "xcb_shm_create_segment_reply_fds", calls.createSegmentReplyFds)
            && lookUp(library, "xcb_shm_detach", calls.detach)
            && lookUp(library, "xcb_shm_put_image", calls.putImage);
        // Qt keeps the library loaded; this handle keeps it so as well.
        return all ? &calls : nullptr;
    }();
    return found;
}

// Whether the server makes segments for this connection. MIT-SHM 1.2 and
// later make the memory in the server and hand it over as a file
// descriptor, which works wherever the server runs on this machine. Asked
// once per connection; a segment refused (a server elsewhere) is the answer
// from then on.
bool &serverMakesSegments(xcb_connection_t *conn, const ShmCalls &shm)
{
    static xcb_connection_t *askedOn = nullptr;
    static bool makes = false;
    if (askedOn == conn)
        return makes;
    askedOn = conn;
    makes = false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(conn, shm.id);
    if (!extension || !extension->present)
        return makes;
    xcb_shm_query_version_reply_t *version
        = shm.queryVersionReply(conn, shm.queryVersion(conn), nullptr);
    makes = version
        && (version->major_version > 1
            || (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    return makes;
}

const xcb_visualtype_t *findVisual(const xcb_setup_t *setup, xcb_visualid_t id)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == id)
                    return visual.data;
            }
        }
    }
    return nullptr;
}

// The QImage format whose memory the server reads as the window's pixels,
// or Format_Invalid where there is none as plain as that: 32 bits a pixel
// in this machine's byte order, 8 bits each of red, green and blue.
QImage::Format windowImageFormat(
    xcb_connection_t *conn, xcb_window_t window, quint8 *depth, bool *keepsPicture)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const auto hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian
        ? XCB_IMAGE_ORDER_LSB_FIRST
        : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder)
        return QImage::Format_Invalid;
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(conn, window);
    const xcb_get_window_attributes_cookie_t attributesAsked
        = xcb_get_window_attributes(conn, window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(conn, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(conn, attributesAsked, nullptr);
    QImage::Format format = QImage::Format_Invalid;
    if (geometry && attributes) {
        *depth = geometry->depth;
        *keepsPicture = attributes->bit_gravity == XCB_GRAVITY_NORTH_WEST;
        bool thirtyTwoBits = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == *depth)
                thirtyTwoBits = f.data->bits_per_pixel == 32;
        }
        const xcb_visualtype_t *visual = findVisual(setup, attributes->visual);
        const bool rgb = visual && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00
            && visual->blue_mask == 0xff;
        if (thirtyTwoBits && rgb && *depth == 24)
            format = QImage::Format_RGB32;
        else if (thirtyTwoBits && rgb && *depth == 32)
            format = QImage::Format_ARGB32_Premultiplied;
    }
    std::free(geometry);
    std::free(attributes);
    return format;
}

} // namespace

struct SharedPicture::Segment
{
    const ShmCalls *shm = nullptr;
    xcb_connection_t *conn = nullptr;
    xcb_window_t window = 0;
    quint8 depth = 0;
    QImage::Format format = QImage::Format_Invalid;
    xcb_gcontext_t gc = 0;
    // What the window keeps of its picture when its size changes.
    bool keepsPicture = false;
    xcb_shm_seg_t id = 0;
    uchar *memory = nullptr;
    size_t size = 0;
    // Pixels a row holds: rows keep their place in memory while the window
    // is as wide or narrower, and with them the last picture.
    int rowPixels = 0;
    // The memory was made anew and holds no picture yet.
    bool fresh = false;
    // Asked right after the last picture: the server answers requests in
    // order, so once this is answered the picture has been read. Null when
    // nothing is outstanding.
    std::optional<xcb_get_input_focus_cookie_t> read;

    ~Segment()
    {
        if (read)
            xcb_discard_reply(conn, read->sequence);
        release();
        if (gc)
            xcb_free_gc(conn, gc);
        xcb_flush(conn);
    }

    void release()
    {
        if (!memory)
            return;
        // The server reads what it was sent before it lets the memory go.
        shm->detach(conn, id);
        munmap(memory, size);
        memory = nullptr;
        size = 0;
    }

    // Memory for a picture of `px`. A window that grows a little at each
    // step would need new memory at each; rows as wide as the desktop and a
    // quarter more of them are kept for that, and a window that shrank to
    // half gives the rest back.
    bool reserve(const QSize &px, int desktopPixels)
    {
        const size_t needed = size_t(rowPixels) * 4 * size_t(px.height());
        if (memory && px.width() <= rowPixels && needed <= size && needed > size / 2)
            return true;
        release();
        rowPixels = std::max(px.width(), desktopPixels);
        const size_t bytes = size_t(rowPixels) * 4 * size_t(px.height());
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t wanted = (bytes + bytes / 4 + page - 1) / page * page;
        const xcb_shm_seg_t made = xcb_generate_id(conn);
        xcb_shm_create_segment_reply_t *reply = shm->createSegmentReply(
            conn, shm->createSegment(conn, made, quint32(wanted), 0), nullptr);
        if (!reply) {
            serverMakesSegments(conn, *shm) = false;
            return false;
        }
        int *fds = shm->createSegmentReplyFds(conn, reply);
        void *at = MAP_FAILED;
        // The server's segment lives on a tmpfs that may be short of room:
        // its pages are had now, or drawing into one would end the program
        // (SIGBUS) in place of a failed allocation here.
        if (reply->nfd == 1 && posix_fallocate(fds[0], 0, off_t(wanted)) == 0)
            at = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_SHARED, fds[0], 0);
        for (int i = 0; i < reply->nfd; ++i)
            close(fds[i]);
        std::free(reply);
        if (at == MAP_FAILED) {
            shm->detach(conn, made);
            return false;
        }
        id = made;
        memory = static_cast<uchar *>(at);
        size = wanted;
        fresh = true;
        return true;
    }

    // Waits until the server has read the last picture, before the memory
    // is drawn over. By the next pointer step the answer is mostly there.
    void awaitRead()
    {
        if (!read)
            return;
        std::free(xcb_get_input_focus_reply(conn, *read, nullptr));
        read.reset();
    }
};
#else
struct SharedPicture::Segment
{
};
#endif

SharedPicture::SharedPicture(QWidget *window)
    : m_window(window)
{
#ifdef PETARO_SHARED_PICTURE
    xcb_connection_t *conn = x11Connection();
    const WId id = window->internalWinId();
    if (!conn || !id || !window->isVisible() || !window->updatesEnabled())
        return;
    const ShmCalls *shm = sharedMemoryRefused() ? nullptr : shmCalls();
    if (!shm || !serverMakesSegments(conn, *shm))
        return;
    auto segment = std::make_unique<Segment>();
    segment->shm = shm;
    segment->conn = conn;
    segment->window = xcb_window_t(id);
    segment->format
        = windowImageFormat(conn, segment->window, &segment->depth, &segment->keepsPicture);
    if (segment->format == QImage::Format_Invalid)
        return;
    segment->gc = xcb_generate_id(conn);
    const quint32 noExposures = 0;
    xcb_create_gc(conn, segment->gc, segment->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_segment = std::move(segment);
    m_configured = windowPixels();
    m_window->setUpdatesEnabled(false);
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

SharedPicture::~SharedPicture()
{
    if (!m_segment)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    m_segment.reset();
    m_window->setUpdatesEnabled(true);
}

bool SharedPicture::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef PETARO_SHARED_PICTURE
    if (!m_segment || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = static_cast<const xcb_configure_notify_event_t *>(message);
        if (configure->window != m_segment->window)
            return false;
        // Drawn at once: Qt's own handling of the event asks the server
        // several things and waits for each answer.
        m_configured = QSize(configure->width, configure->height);
        drawOwed();
        return false;
    }
    case XCB_EXPOSE: {
        const auto *expose = static_cast<const xcb_expose_event_t *>(message);
        if (expose->window != m_segment->window)
            return false;
        const QRect asked(expose->x, expose->y, expose->width, expose->height);
        // What a new size uncovers is asked for as the server makes that
        // size, mostly before it read the picture drawn for it.
        const bool askedBeforeSent = qint16(quint16(expose->sequence - m_sentSequence)) < 0;
        if (askedBeforeSent && m_sent.contains(asked))
            return false;
        m_exposed += asked;
        // Drawn once the events at hand are through, all that was asked.
        queueDrawOwed();
        return false;
    }
    default: return false;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

QSize SharedPicture::windowPixels() const
{
    return (QSizeF(m_window->size()) * m_window->devicePixelRatioF()).toSize();
}

void SharedPicture::queueDrawOwed()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        &m_queue,
        [this] {
            m_queued = false;
            drawOwed();
        },
        Qt::QueuedConnection);
}

void SharedPicture::draw(const QRegion &reflowed)
{
#ifdef PETARO_SHARED_PICTURE
    if (!m_segment)
        return;
    const qreal ratio = m_window->devicePixelRatioF();
    for (const QRect &r : reflowed)
        m_reflowed
            += QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    drawOwed();
#else
    Q_UNUSED(reflowed);
#endif
}

void SharedPicture::sizeAsked()
{
#ifdef PETARO_SHARED_PICTURE
    if (m_segment)
        xcb_flush(m_segment->conn);
#endif
}

void SharedPicture::drawOwed()
{
#ifdef PETARO_SHARED_PICTURE
    if (!m_segment)
        return;
    const QSize px = windowPixels();
    // A size still on its way, or one the window manager changed: the
    // report of what the window really is comes later.
    if (px != m_configured)
        return;
    QRegion dirty;
    if (m_shown.isEmpty() || !m_segment->keepsPicture) {
        dirty = QRect(QPoint(), px);
    } else if (m_shown != px) {
        // The right and bottom edges moved: the bands from a little inside
        // the nearer of the old and new edge (the border there) to the
        // farther.
        const int border = qCeil(2 * m_window->devicePixelRatioF());
        const int x = std::min(m_shown.width(), px.width()) - border;
        const int y = std::min(m_shown.height(), px.height()) - border;
        dirty += QRect(x, 0, px.width() - x, px.height());
        dirty += QRect(0, y, px.width(), px.height() - y);
    }
    dirty += m_reflowed;
    m_reflowed = QRegion();
    if (!dirty.isEmpty() || !m_exposed.isEmpty())
        send(dirty);
#endif
}

void SharedPicture::send(QRegion dirty)
{
#ifdef PETARO_SHARED_PICTURE
    if (!m_segment)
        return;
    const qreal ratio = m_window->devicePixelRatioF();
    const QSize px = windowPixels();
    if (px.isEmpty())
        return;
    Segment &s = *m_segment;
    s.awaitRead();
    const QScreen *screen = m_window->screen();
    const int desktop = screen ? qCeil(screen->virtualSize().width() * ratio) : 0;
    if (!s.reserve(px, desktop)) {
        // No memory to be had: Qt draws the window again.
        QCoreApplication::instance()->removeNativeEventFilter(this);
        m_segment.reset();
        m_window->setUpdatesEnabled(true);
        return;
    }
    if (s.fresh)
        dirty = QRect(QPoint(), px);
    s.fresh = false;
    dirty += m_exposed;
    m_exposed = QRegion();
    // Drawn in the window's own coordinates, whole pixels of them, and
    // sent as device pixels.
    QRegion logical;
    for (const QRect &r : dirty &QRect(QPoint(), px))
        logical += QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio).toAlignedRect();
    logical &= m_window->rect();
    if (logical.isEmpty())
        return;
    const qsizetype stride = qsizetype(s.rowPixels) * 4;
    QImage image(s.memory, px.width(), px.height(), stride, s.format);
    image.setDevicePixelRatio(ratio);
    {
        // With its updates off, the window draws none of its children
        // itself; each draws itself over it, as Qt would (the background
        // behind a child is the window's).
        QPainter painter(&image);
        // render() puts the top left of the region it draws at the point
        // given, so each region goes at its own top left. A window that
        // draws all of itself needs no background first.
        m_window->render(&painter, logical.boundingRect().topLeft(), logical,
            m_window->testAttribute(Qt::WA_OpaquePaintEvent) ? QWidget::RenderFlags()
                                                             : QWidget::DrawWindowBackground);
        const auto children = m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            const QRegion part = (logical & child->geometry()).translated(-child->pos());
            if (child->isVisible() && !child->isWindow() && !part.isEmpty()) {
                child->render(&painter, child->pos() + part.boundingRect().topLeft(), part,
                    QWidget::DrawChildren);
            }
        }
    }
    const auto rows = quint16(s.size / size_t(stride));
    m_sent = QRegion();
    for (const QRect &l : logical) {
        const QRect r
            = QRectF(QPointF(l.topLeft()) * ratio, QSizeF(l.size()) * ratio).toAlignedRect()
            & QRect(QPoint(), px);
        m_sentSequence
            = s.shm
                  ->putImage(s.conn, s.window, s.gc, quint16(s.rowPixels), rows, quint16(r.x()),
                      quint16(r.y()), quint16(r.width()), quint16(r.height()), qint16(r.x()),
                      qint16(r.y()), s.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.id, 0)
                  .sequence;
        m_sent += r;
    }
    s.read = xcb_get_input_focus(s.conn);
    xcb_flush(s.conn);
    m_shown = px;
#else
    Q_UNUSED(dirty);
#endif
}

} // namespace petaro
