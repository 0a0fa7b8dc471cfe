#pragma once

#include <QRect>
#include <Qt>

namespace petaro {

// The frame of a note around its text: the text is inset 30 twips from the
// left and top of the client area and ends 50 twips short of the right and
// bottom; a band of 50 twips along each edge sizes the note.
constexpr int NoteLabelInset = 30;
constexpr int NoteLabelMargin = 80;
constexpr int NoteEdgeBand = 50;
constexpr int NoteMinimumClient = 80;

// Cursor shapes the note window shows: the default arrow and the four
// two-headed arrows.
enum CursorShape {
    CursorDefault = 0,
    CursorSizeNESW = 6,
    CursorSizeNS = 7,
    CursorSizeNWSE = 8,
    CursorSizeWE = 9,
};

// Hit-test codes naming the edge or corner a press sizes.
enum HitCode {
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// x, y, w and h in twips of the client area. Corners win over edges and the
// right side over the left, so a narrow note sizes from its right.
CursorShape sizingCursor(int x, int y, int w, int h);
// In the middle column only the top band is told apart: every other point
// there sizes the bottom edge.
HitCode sizingHitCode(int x, int y, int w, int h);

Qt::Edges edgesOf(HitCode code);
Qt::CursorShape qtCursor(CursorShape shape);

// The rectangle `start` sized by dragging `edges` by (dx, dy); it never
// turns inside out.
QRect sizedRect(const QRect &start, Qt::Edges edges, int dx, int dy, int minimum);

} // namespace petaro
