#include "pet/formparts.h"

#include "platform/colors.h"
#include "platform/twips.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace petaro {

void placeTw(QWidget *control, int left, int top, int width, int height)
{
    placeTw(control, QRect(left, top, width, height));
}

void placeTw(QWidget *control, const QRect &tw)
{
    control->setGeometry(twips::toPixels(tw));
}

void centreOnScreen(QWidget *window)
{
    window->move(twips::toPixels(twips::centred(twips::toTwips(window->size()))));
}

QFont saruFont(double points)
{
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSizeF(points);
    return font;
}

void setBackground(QWidget *control, quint32 colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

QString labelText(const QString &caption)
{
    return QString(caption).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace petaro
