/*
 * Builds the program's icons and pictures from pixel lists compiled into it, with no file read.
 * compiledImage wraps a list in place without copying it. compiledPixmap copies that image into a
 * pixmap, and the public functions put one or more sizes into each icon.
 */
#include "platform/ui/appicons.h"

#include <QImage>
#include <QPixmap>

#include <cstddef>

namespace petaro {
namespace {

// The icons' pixels, drawn from art/ at build time.
constexpr QRgb kTray16[] = {
#include "tray16.inc"
};
constexpr QRgb kTray32[] = {
#include "tray32.inc"
};
constexpr QRgb kTray64[] = {
#include "tray64.inc"
};
constexpr QRgb kEditor32[] = {
#include "editor32.inc"
};
constexpr QRgb kEditor64[] = {
#include "editor64.inc"
};
constexpr QRgb kSaru64[] = {
#include "saru64.inc"
};

// The list as an image that only reads it.
template <std::size_t N> QImage compiledImage(const QRgb (&pixels)[N])
{
    // The side follows from the element count: 256 gives 16 and 1024 gives 32; any other count
    // gives 64, and the static_assert then rejects counts that are not 4096.
    constexpr int side = N == 16 * 16 ? 16 : N == 32 * 32 ? 32 : 64;
    static_assert(std::size_t(side) * side == N, "an icon is 16, 32 or 64 pixels square");
    // The image reads the constant list directly, with side × 4 bytes per line, so it must not be
    // written to.
    return QImage(reinterpret_cast<const uchar *>(pixels), side, side, side * int(sizeof(QRgb)),
        QImage::Format_ARGB32);
}

template <std::size_t N> QPixmap compiledPixmap(const QRgb (&pixels)[N])
{
    // fromImage copies the list.
    return QPixmap::fromImage(compiledImage(pixels));
}

} // namespace

QIcon petaroTrayIcon()
{
    QIcon icon;
    icon.addPixmap(compiledPixmap(kTray16));
    icon.addPixmap(compiledPixmap(kTray32));
    icon.addPixmap(compiledPixmap(kTray64));
    return icon;
}

QIcon petaroSmallIcon()
{
    // Built on the first call; later calls return the same icon.
    static const QIcon icon(compiledPixmap(kTray16));
    return icon;
}

QImage petaroTrayImage()
{
    // copy() gives the caller pixel data of its own, apart from the compiled list.
    return compiledImage(kTray64).copy();
}

QIcon petaroEditorIcon()
{
    QIcon icon;
    icon.addPixmap(compiledPixmap(kEditor32));
    icon.addPixmap(compiledPixmap(kEditor64));
    return icon;
}

QPixmap petaroSaruPicture()
{
    return compiledPixmap(kSaru64);
}

} // namespace petaro
