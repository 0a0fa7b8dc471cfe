/*
 * Helpers that let the pet's windows give layouts in twips: each placement converts a twips
 * rectangle to pixels through the shared twips module, windows centre by their twips size, and
 * labels get the shared face, background colour and line breaks.
 */
#include "pet/formparts.h"

#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

#include <QFont>
#include <QLabel>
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
    // The pixel size goes back to twips, the centred position is found there, and that point is
    // converted to pixels for the move.
    window->move(twips::toPixels(twips::centred(twips::toTwips(window->size()))));
}

QFont saruFont(double points)
{
    return faceFont(QStringLiteral("ＭＳ Ｐゴシック"), points);
}

void setBackground(QWidget *control, quint32 colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    control->setPalette(palette);
    // Without auto-fill the palette's Window colour would not be painted behind the control.
    control->setAutoFillBackground(true);
}

QLabel *addMessageLabel(QWidget *parent, const QString &name, quint32 colour, const QRect &tw)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    setBackground(label, colour);
    placeTw(label, tw);
    return label;
}

QString labelText(const QString &caption)
{
    // The copy keeps the caller's string intact; "a\rb" becomes "a\nb", and a "\r\n" pair becomes
    // two line breaks.
    return QString(caption).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace petaro
