/*
 * Builds the tray, editor and monkey images from pixel arrays compiled into the program. Each
 * array becomes a square ARGB32 pixmap whose side follows from its length, and each icon holds
 * several sizes.
 */
#include "ui/appicons.h"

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

template<std::size_t N>
QPixmap compiledPixmap(const QRgb (&pixels)[N])
{
    // The side follows from the element count: 1024 entries give 32, and any count other than 256
    // or 1024 is taken as 64, which the assert then checks against 4096.
    constexpr int side = N == 16 * 16 ? 16 : N == 32 * 32 ? 32 : 64;
    static_assert(std::size_t(side) * side == N, "an icon is 16, 32 or 64 pixels square");
    // QImage only reads the list here; fromImage copies it.
    const QImage image(reinterpret_cast<const uchar *>(pixels), side, side,
        side * int(sizeof(QRgb)), QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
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
