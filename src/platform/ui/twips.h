#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace petaro::twips {

// Every conversion between twips (1/1440 inch) and pixels goes through
// here, on the primary screen's logical resolution (15 twips a pixel at
// 96 dpi). Tests may pin the resolution.

double perPixelX();
double perPixelY();

// The primary screen's size in twips.
QSize screenSize();

int toPixelsX(int tw);
int toPixelsY(int tw);
int toTwipsX(int px);
int toTwipsY(int px);

QPoint toPixels(const QPoint &tw);
QSize toPixels(const QSize &tw);
QPoint toTwips(const QPoint &px);
QSize toTwips(const QSize &px);
QRect toPixels(const QRect &tw);

// The place that centres a window of the given size in twips on the screen:
// each difference made whole with halves to even, then halved with the
// remainder dropped.
QPoint centred(const QSize &windowTwips);
// The same rule on the screen whose geometry (in pixels) is given: the
// place, in pixels, that centres the window there.
QPoint centredOn(const QRect &screenPixels, const QSize &windowTwips);

// Pins the resolution (dots per inch) for tests; 0 goes back to the screen.
void setDpiOverride(double dpi);

} // namespace petaro::twips
