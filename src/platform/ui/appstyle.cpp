/*
 * Puts a proxy style over the style Qt chose. The proxy changes only the two toolbar-extension
 * icons, into chevrons painted in code, and passes every other request on to the base style.
 * installAppStyle keeps the chosen style by passing its name to the proxy.
 */
#include "platform/ui/appstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>

namespace petaro {
namespace {

// Two chevrons pointing right (or down), in the text colour.
QIcon overflowArrows(bool horizontal, const QColor &colour)
{
    QIcon icon;
    // Pictures are painted at both 8 and 16 pixels, so either size is drawn sharp rather than
    // scaled.
    for (const int side : { 8, 16 }) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Everything is laid out on an 8-unit grid; at 16 pixels u is 2, so the pen and every
        // point double.
        const double u = side / 8.0;
        p.setPen(QPen(colour, u, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // Each chevron is 2 units wide, so the two span x 1.5 to 3.5 and 4.5 to 6.5, with their
        // tips at mid-height 4.
        for (const double at : { 1.5, 4.5 }) {
            QPainterPath chevron;
            chevron.moveTo(at * u, 1.5 * u);
            chevron.lineTo((at + 2) * u, 4 * u);
            chevron.lineTo(at * u, 6.5 * u);
            // The matrix swaps x and y, mirroring the right-pointing chevron across the diagonal
            // so that it points down.
            p.drawPath(horizontal ? chevron : QTransform(0, 1, 1, 0, 0, 0).map(chevron));
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

class AppStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(
        StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton
            || which == SP_ToolBarVerticalExtensionButton) {
            // The widget's own palette is used when a widget is given, so the arrows match its
            // text colour; otherwise the application's is used.
            const QPalette palette = widget ? widget->palette() : QApplication::palette();
            return overflowArrows(
                which == SP_ToolBarHorizontalExtensionButton, palette.color(QPalette::ButtonText));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

void installAppStyle(QApplication &)
{
    // Over the style Qt chose, the user's choice (-style, QT_STYLE_OVERRIDE)
    // included; the application takes the new style over and drops the old.
    const QString chosen = QApplication::style()->name();
    // An empty name gives the proxy the default base style.
    QApplication::setStyle(chosen.isEmpty() ? new AppStyle : new AppStyle(chosen));
}

} // namespace petaro
