#include "notes/notewindow.h"

#include "core/fusenstore.h"
#include "notes/noteapp.h"
#include "notes/noteeditor.h"
#include "notes/notemenu.h"
#include "platform/desktop/displayserver.h"
#include "platform/desktop/sharedpicture.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

// The note window's mouse and activation handling.

namespace petaro {
namespace {

// Smallest outer size a sizing drag makes, in pixels, so the rectangle never
// turns inside out; the minimum client test refuses it long before.
constexpr int SmallestDragPx = 3;
// How far the pointer goes with the button held before the window manager
// is given the move: less than a double-click's jitter does not count.
constexpr int HandOverDistance = 4;

} // namespace

void NoteWindow::activateForPress()
{
    // A press on a note that is not active makes it current first, even
    // where the window system activates it only later or not at all.
    if (!isActiveWindow()) {
        activateWindow();
        GotFocus();
    }
    m_app.fusen().FusenIndex = m_slot;
}

bool NoteWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // An activation that arrives while the mouse moves or sizes the note
        // must not put it back at its stored place; the press made the note
        // current already.
        if (m_drag == Drag::None)
            GotFocus();
        else
            m_app.fusen().FusenIndex = m_slot;
        break;
    case QEvent::WindowDeactivate: LostFocus(); break;
    default: break;
    }
    return QWidget::event(event);
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    // A note leaves the desktop only by being peeled off.
    if (event->spontaneous())
        event->ignore();
}

// The text: moves the note, opens its menu or its editor.
bool NoteWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_label)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (dragOutlivedItsButton(e))
            endDrag();
        if (m_drag == Drag::Move && !handedOverMove(e->globalPosition()))
            dragTo(e->globalPosition());
        else if (m_drag == Drag::None)
            setCursorShape(CursorDefault);
        return true;
    }
    case QEvent::MouseButtonPress: textPressed(static_cast<QMouseEvent *>(event)); return true;
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && (m_drag == Drag::Move || m_drag == Drag::SystemMove))
            endDrag();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            edit();
        else if (e->button() == Qt::RightButton)
            popupMenu();
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void NoteWindow::textPressed(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        activateForPress();
        startDrag(Drag::Move, event->globalPosition());
        m_handOverMove = onWaylandSession();
    } else if (event->button() == Qt::RightButton) {
        popupMenu();
    }
}

// The strips around the text: size the note, open its menu or its editor.
void NoteWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        popupMenu();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    activateForPress();
    const QPoint p = clientTwipsAt(event->position().toPoint());
    const QSize client = clientTwips();
    const HitCode code = sizingHitCode(p.x(), p.y(), client.width(), client.height());
    startDrag(Drag::Size, event->globalPosition(), edgesOf(code));
}

void NoteWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (dragOutlivedItsButton(event))
        endDrag();
    if (m_drag == Drag::Size) {
        dragTo(event->globalPosition());
        return;
    }
    if (m_drag != Drag::None)
        return;
    const QPoint p = clientTwipsAt(event->position().toPoint());
    const QSize client = clientTwips();
    setCursorShape(sizingCursor(p.x(), p.y(), client.width(), client.height()));
}

void NoteWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_drag == Drag::Size)
        endDrag();
}

void NoteWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        edit();
    else if (event->button() == Qt::RightButton)
        popupMenu();
}

void NoteWindow::popupMenu(std::optional<QPoint> at)
{
    // A menu over a note being sized: Qt draws the note again, also where
    // the menu covered it.
    m_sizingPicture.reset();
    activateForPress();
    FusenPopupMenu(m_app, at);
}

// The keyboard's way to what the mouse does: the menu keys open the menu
// at the note, Return its editor.
void NoteWindow::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey) {
        popupMenu(mapToGlobal(m_label->geometry().topLeft()));
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && mods == Qt::NoModifier) {
        edit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteWindow::edit()
{
    FusenEdit(m_app, m_slot);
}

// Moving and sizing follow the mouse here until the button is released.
// The window system's own loops would take the mouse away without telling
// us when the button goes up, and they are missing where no window manager
// runs; tracking the mouse ourselves stores the place and size at the
// moment of release. Only a move under a Wayland compositor is left to the
// window manager (handedOverMove).
void NoteWindow::startDrag(Drag kind, const QPointF &globalPos, Qt::Edges edges)
{
    m_drag = kind;
    m_handOverMove = false;
    m_dragEdges = edges;
    m_pressGlobal = globalPos.toPoint();
    m_dragStart = QRect(pos(), size());
}

// Under a Wayland compositor the pointer positions XWayland reports run
// ahead of where the compositor shows a window that moves, by the last
// move; a note following them ran ahead of the pointer (GNOME). There the
// window manager moves the note, once the pointer has gone a few pixels
// with the button held: taken at the press, the move swallowed the second
// click of a double-click (KWin). The window manager keeps the mouse until
// the button is released and tells nobody, so the place is kept each time
// the moves pause, and once more when the mouse comes back without the
// button. True while the note is not to follow the mouse here.
bool NoteWindow::handedOverMove(const QPointF &globalPos)
{
    if (!m_handOverMove)
        return false;
    if ((globalPos.toPoint() - m_pressGlobal).manhattanLength() < HandOverDistance)
        return true;
    m_handOverMove = false;
    if (!windowHandle() || !windowHandle()->startSystemMove())
        return false;
    m_drag = Drag::SystemMove;
    return true;
}

void NoteWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_drag != Drag::SystemMove)
        return;
    if (!m_moveSettle) {
        m_moveSettle = new QTimer(this);
        m_moveSettle->setSingleShot(true);
        m_moveSettle->setInterval(300);
        connect(m_moveSettle, &QTimer::timeout, this, &NoteWindow::keepSystemMovePlace);
    }
    m_moveSettle->start();
}

void NoteWindow::keepSystemMovePlace()
{
    if (m_drag != Drag::SystemMove || pos() == shownPlace())
        return;
    storePosition();
    writeRecord();
}

void NoteWindow::dragTo(const QPointF &globalPos)
{
    const QPoint d = globalPos.toPoint() - m_pressGlobal;
    if (m_drag == Drag::Move)
        move(m_dragStart.topLeft() + d);
    else if (m_drag == Drag::Size)
        sizeTo(sizedRect(m_dragStart, m_dragEdges, d.x(), d.y(), SmallestDragPx));
}

// Each step of a sizing drag is a picture of a new size. Through shared
// memory it costs about the same at any size; sent over the connection, as
// Qt sends the program's pictures, it costs the more the larger the note.
void NoteWindow::sizeTo(const QRect &px)
{
    const QSize before = size();
    if (px.size() != before && !m_sizingPicture)
        m_sizingPicture = std::make_unique<SharedPicture>(this);
    const QRect labelBefore = m_label->geometry();
    applyGeometry(px);
    // The size may have ended the drag (too small), and with it the picture.
    if (m_sizingPicture && size() != before)
        m_sizingPicture->draw(textMoved(labelBefore, m_label->geometry()));
}

// Where the label, at `label`, draws its text: its lines wrapped at that
// width from the top, with a line more for what glyphs draw below their
// boxes (underline, descents). The rest of the label is the note's colour.
QRect NoteWindow::textArea(const QRect &label) const
{
    const QFontMetrics metrics(m_label->font());
    const QRect text = metrics.boundingRect(QRect(0, 0, label.width(), label.height()),
        int(m_label->alignment()) | Qt::TextWordWrap, m_label->text());
    return { label.x(), label.y(), label.width(),
        std::min(label.height(), text.height() + metrics.height()) };
}

// Where the label's text may have moved, or come into or gone out of sight,
// as the label went from `before` to `after`. The text hangs from the
// label's top left, which stays put: text that fits both sizes unwrapped
// keeps its lines where they were, and nothing of it moves. Otherwise, the
// text areas at both sizes.
QRegion NoteWindow::textMoved(const QRect &before, const QRect &after) const
{
    const QFontMetrics metrics(m_label->font());
    const QRect unwrapped = metrics.boundingRect(
        QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), int(m_label->alignment()), m_label->text());
    // A pixel to spare for the rounding of glyph advances, and a line for
    // what glyphs draw below their boxes.
    if (unwrapped.width() + 1 < std::min(before.width(), after.width())
        && unwrapped.height() + metrics.height() <= std::min(before.height(), after.height()))
        return {};
    return QRegion(textArea(before)) + textArea(after);
}

// A menu or dialog opened during a drag (the right button, say) takes the
// left release for itself. The first motion without the left button ends
// the drag where the note is, instead of the note following a bare pointer.
bool NoteWindow::dragOutlivedItsButton(const QMouseEvent *event) const
{
    return m_drag != Drag::None && !event->buttons().testFlag(Qt::LeftButton);
}

void NoteWindow::endDrag()
{
    const Drag kind = m_drag;
    if (m_moveSettle)
        m_moveSettle->stop();
    m_drag = Drag::None;
    m_handOverMove = false;
    // Qt draws the note again, at the size it ended at.
    m_sizingPicture.reset();
    if (kind == Drag::Move || kind == Drag::SystemMove) {
        storePosition();
        writeRecord();
    } else if (kind == Drag::Size) {
        setCursorShape(CursorDefault);
    }
}

} // namespace petaro
