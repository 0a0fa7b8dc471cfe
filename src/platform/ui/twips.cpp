/*
 * Converts between twips and pixels using the primary screen's logical resolution, or a resolution
 * pinned for tests. The resolution is read on every call. Each axis is rounded to the nearest
 * whole value on its own, and the centring helpers work in twips before converting back.
 */
#include "platform/ui/twips.h"

#include "platform/text/convert.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace petaro::twips {
namespace {
double g_dpiOverride = 0;

double dpiX()
{
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    const QScreen *s = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi (15 twips a pixel) is assumed.
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY()
{
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

double perPixelX()
{
    return 1440.0 / dpiX();
}

double perPixelY()
{
    return 1440.0 / dpiY();
}

QSize screenSize()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // With no screen, 1024 by 768 pixels is assumed: 15360 by 11520 twips at 96 dpi.
    const QSize px = s ? s->size() : QSize(1024, 768);
    return toTwips(px);
}

// px = round(tw / tpp) and tw = round(px * tpp) with tpp >= 1 make
// pixels -> twips -> pixels exact, so stored places never drift.
int toPixelsX(int tw)
{
    // At 96 dpi, 1000 twips is 66.67 pixels and rounds to 67; lround takes halves away from zero.
    return int(std::lround(tw / perPixelX()));
}

int toPixelsY(int tw)
{
    return int(std::lround(tw / perPixelY()));
}

int toTwipsX(int px)
{
    return int(std::lround(px * perPixelX()));
}

int toTwipsY(int px)
{
    return int(std::lround(px * perPixelY()));
}

QPoint toPixels(const QPoint &tw)
{
    return { toPixelsX(tw.x()), toPixelsY(tw.y()) };
}

QSize toPixels(const QSize &tw)
{
    return { toPixelsX(tw.width()), toPixelsY(tw.height()) };
}

QPoint toTwips(const QPoint &px)
{
    return { toTwipsX(px.x()), toTwipsY(px.y()) };
}

QSize toTwips(const QSize &px)
{
    return { toTwipsX(px.width()), toTwipsY(px.height()) };
}

QRect toPixels(const QRect &tw)
{
    return { toPixels(tw.topLeft()), toPixels(tw.size()) };
}

QPoint centred(const QSize &windowTwips)
{
    const QSize screen = screenSize();
    return { centredStart(screen.width(), windowTwips.width()),
        centredStart(screen.height(), windowTwips.height()) };
}

QPoint centredOn(const QRect &screenPixels, const QSize &windowTwips)
{
    // The screen is measured in twips so the rule matches centred; only the offset goes back to
    // pixels, added to the screen's top-left.
    const QSize screen = toTwips(screenPixels.size());
    return screenPixels.topLeft()
        + toPixels(QPoint(centredStart(screen.width(), windowTwips.width()),
            centredStart(screen.height(), windowTwips.height())));
}

void setDpiOverride(double dpi)
{
    g_dpiOverride = dpi;
}

} // namespace petaro::twips
