/*
 * Makes the program's tray and editor icons from PNG resources built into the program. If the
 * first resource cannot be read, a monkey face is painted instead at 16, 32 and 64 pixels. The
 * tray's painted face is drawn on a transparent background, while the editor's is drawn on a pale
 * yellow square.
 */
#include "platform/appicons.h"

#include "platform/pictures.h"

#include <QPainter>
#include <QPixmap>

namespace petaro {
namespace {

// A round brown face with a light muzzle and two eyes.
QPixmap drawnFace(int size, const QColor &paper)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 32-unit grid. At size 16, u = 0.5, so the head ellipse is 11 by 13
    // pixels.
    const double u = size / 32.0;
    // An invalid colour, as the tray passes, leaves the background transparent.
    if (paper.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(paper);
        p.drawRect(QRectF(0, 0, 32 * u, 32 * u));
    }
    const QColor fur(0x8b, 0x5a, 0x2b);
    const QColor skin(0xf3, 0xd3, 0xa8);
    p.setPen(QPen(QColor(0x4a, 0x2c, 0x10), u));
    p.setBrush(fur);
    p.drawEllipse(QRectF(1 * u, 10 * u, 9 * u, 9 * u));
    p.drawEllipse(QRectF(22 * u, 10 * u, 9 * u, 9 * u));
    p.drawEllipse(QRectF(5 * u, 3 * u, 22 * u, 26 * u));
    p.setBrush(skin);
    p.drawEllipse(QRectF(8 * u, 11 * u, 16 * u, 16 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(11.5 * u, 14 * u, 3 * u, 3.5 * u));
    p.drawEllipse(QRectF(17.5 * u, 14 * u, 3 * u, 3.5 * u));
    p.setPen(QPen(QColor(0x80, 0x30, 0x20), 1.2 * u));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so this draws a 140° arc starting at 200°, along
    // the bottom of the muzzle.
    p.drawArc(QRectF(12 * u, 17 * u, 8 * u, 6 * u), 200 * 16, 140 * 16);
    return pm;
}

QIcon compiledIcon(const QString &path, const QString &small)
{
    // Read as PNG directly: a file name alone has QIcon probe every image
    // plugin.
    QIcon icon;
    // The loop stops at the first empty or unreadable file. If the large picture fails, the small
    // one is never read, and the icon stays null.
    for (const QString &file : { path, small }) {
        const QImage image = file.isEmpty() ? QImage() : readImage(file, "png");
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon drawnIcon(const QColor &paper)
{
    QIcon icon;
    for (const int size : { 16, 32, 64 })
        icon.addPixmap(drawnFace(size, paper));
    return icon;
}

} // namespace

QIcon petaroTrayIcon()
{
    const QIcon icon
        = compiledIcon(QStringLiteral(":/petaro/tray.png"), QStringLiteral(":/petaro/tray16.png"));
    // A null icon means the first resource failed, and the painted face takes its place.
    return icon.isNull() ? drawnIcon(QColor()) : icon;
}

QIcon petaroEditorIcon()
{
    const QIcon icon = compiledIcon(QStringLiteral(":/petaro/editor.png"), QString());
    return icon.isNull() ? drawnIcon(QColor(0xff, 0xf5, 0x9d)) : icon;
}

} // namespace petaro
