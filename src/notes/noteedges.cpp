/*
 * Turns a point in a note's client area, measured in twips, into the edge or corner a press there
 * would size, the cursor to show for it and the Qt edges to drag. sizedRect then applies the drag
 * to the starting rectangle. sizingHitCode is the one test the other functions build on: bandsAt
 * marks which bands hold the point, and the order of the checks settles where bands overlap.
 */
#include "notes/noteedges.h"

#include <algorithm>

namespace petaro {
namespace {

struct Bands
{
    // Each flag is set when the point lies within NoteEdgeBand twips of that edge; on a note
    // narrower than two bands, both right and left can be set.
    bool right, left, bottom, top;
};

Bands bandsAt(int x, int y, int w, int h)
{
    // With w 1000, h 600, x 960 and y 20, 1010 >= 1000 sets right and 20 <= 50 sets top, so the
    // press sizes the top-right corner.
    return { x + NoteEdgeBand >= w, x <= NoteEdgeBand, y + NoteEdgeBand >= h, y <= NoteEdgeBand };
}

} // namespace

HitCode sizingHitCode(int x, int y, int w, int h)
{
    const Bands b = bandsAt(x, y, w, h);
    if (b.right && b.bottom)
        return HitBottomRight;
    if (b.right && b.top)
        return HitTopRight;
    if (b.right)
        return HitRight;
    if (b.left && b.bottom)
        return HitBottomLeft;
    if (b.left && b.top)
        return HitTopLeft;
    if (b.left)
        return HitLeft;
    if (b.top)
        return HitTop;
    return HitBottom;
}

// The cursor names the edge or corner a press there would size; the top
// and bottom bands share one.
CursorShape sizingCursor(int x, int y, int w, int h)
{
    switch (sizingHitCode(x, y, w, h)) {
    case HitBottomRight:
    case HitTopLeft: return CursorSizeNWSE;
    case HitTopRight:
    case HitBottomLeft: return CursorSizeNESW;
    case HitRight:
    case HitLeft: return CursorSizeWE;
    case HitTop:
    case HitBottom: return CursorSizeNS;
    }
    // Reached only for a value outside the enumeration.
    return CursorSizeNS;
}

Qt::Edges edgesOf(HitCode code)
{
    switch (code) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    }
    return Qt::BottomEdge;
}

Qt::CursorShape qtCursor(CursorShape shape)
{
    switch (shape) {
    case CursorDefault: return Qt::ArrowCursor;
    case CursorSizeNESW: return Qt::SizeBDiagCursor;
    case CursorSizeNS: return Qt::SizeVerCursor;
    case CursorSizeNWSE: return Qt::SizeFDiagCursor;
    case CursorSizeWE: return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

QRect sizedRect(const QRect &start, Qt::Edges edges, int dx, int dy, int minimum)
{
    int left = start.left();
    int top = start.top();
    // The far edges come from the size, so only the dragged edges move and the opposite ones stay
    // put.
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left = std::min(left + dx, right - minimum);
    if (edges & Qt::RightEdge)
        right = std::max(right + dx, left + minimum);
    if (edges & Qt::TopEdge)
        top = std::min(top + dy, bottom - minimum);
    if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + dy, top + minimum);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace petaro
