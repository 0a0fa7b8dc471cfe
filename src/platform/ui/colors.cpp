/*
 * Turns stored 32-bit colour values into QColor and back. The low three bytes hold red, green and
 * blue. A value with the top bit set names a system colour, which is looked up in the application
 * palette when converted. fromQColor always writes plain RGB, never a system index, and drops
 * alpha.
 */
#include "platform/ui/colors.h"

#include <QApplication>
#include <QPalette>

namespace petaro {
namespace {

QColor systemColor(quint32 index)
{
    // The palette is read on each call, so system colours follow palette changes.
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 0x05: return pal.color(QPalette::Base); // window background
    case 0x08: return pal.color(QPalette::Text); // window text
    case 0x0F: return pal.color(QPalette::Button); // button face
    case 0x12: return pal.color(QPalette::ButtonText); // button text
    case 0x0D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    case 0x11: return pal.color(QPalette::Disabled, QPalette::Text);
    case 0x18: return pal.color(QPalette::ToolTipBase);
    case 0x17: return pal.color(QPalette::ToolTipText);
    // Any index not listed above falls back to the window text colour.
    default: return pal.color(QPalette::WindowText);
    }
}

} // namespace

QColor toQColor(quint32 stored)
{
    // For example, 0x80000012 keeps only the low byte, 0x12, and so gives ButtonText.
    if (stored & 0x80000000u)
        return systemColor(stored & 0xFFu);
    // For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF));
}

quint32 fromQColor(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace petaro
