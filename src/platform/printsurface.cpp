/*
 * PrintSurface keeps a text cursor (m_x, m_y) in twips, along with a font name and size. printText
 * draws at the cursor and moves right, printLine returns to the left edge one line lower, and
 * NewPage resets the cursor to the top left. PrinterSurface does the drawing and measuring on a
 * QPrinter through a QPainter, converting twips (1/1440 inch) to device pixels with the printer's
 * resolution. begin must succeed before anything is drawn. Drawing or page failures are collected
 * in m_failed, and EndDoc reports them.
 */
#include "platform/printsurface.h"

#include <QFontMetricsF>
#include <QPrinter>

namespace petaro {

void PrintSurface::setFontName(const QString &name)
{
    m_fontName = name;
    // fontChanged rebuilds the font from the new name and the current size.
    fontChanged();
}

void PrintSurface::setFontSize(double points)
{
    // A size of 0 or less (a damaged record) cannot be drawn; keep the last.
    if (!(points > 0))
        return;
    m_fontSize = points;
    fontChanged();
}

void PrintSurface::printLine(const QString &text)
{
    // An empty line still advances the cursor, so blank lines take up space.
    if (!text.isEmpty())
        drawText(m_x, m_y, text);
    m_x = 0;
    m_y += lineHeight();
}

void PrintSurface::printText(const QString &text)
{
    if (text.isEmpty())
        return;
    drawText(m_x, m_y, text);
    // TextWidth is in twips, the same unit as the cursor, so consecutive calls continue on the
    // same line.
    m_x += TextWidth(text);
}

void PrintSurface::NewPage()
{
    startPage();
    m_x = 0;
    m_y = 0;
}

QString PrinterSurface::defaultFace()
{
    return QStringLiteral("ＭＳ Ｐゴシック");
}

PrinterSurface::PrinterSurface(QPrinter &printer)
    : m_printer(printer)
{
    setFontName(defaultFace());
}

PrinterSurface::~PrinterSurface()
{
    // A job left unfinished is not sent.
    if (m_painter.isActive()) {
        m_printer.abort();
        m_painter.end();
    }
}

bool PrinterSurface::begin()
{
    if (!m_painter.begin(&m_printer))
        return false;
    // The font is set here because a font changed before begin has no painter to go to yet.
    m_painter.setPen(Qt::black);
    m_painter.setFont(m_font);
    return true;
}

double PrinterSurface::toDevice(double tw) const
{
    // For example, 1440 twips on a 600 dpi printer gives 600 device pixels.
    return tw * m_printer.resolution() / 1440.0;
}

double PrinterSurface::toTwips(double px) const
{
    return px * 1440.0 / m_printer.resolution();
}

double PrinterSurface::ScaleWidth() const
{
    return toTwips(m_printer.width());
}

double PrinterSurface::ScaleHeight() const
{
    return toTwips(m_printer.height());
}

double PrinterSurface::TextWidth(const QString &text) const
{
    return toTwips(QFontMetricsF(m_font, &m_printer).horizontalAdvance(text));
}

double PrinterSurface::lineHeight() const
{
    return toTwips(QFontMetricsF(m_font, &m_printer).lineSpacing());
}

bool PrinterSurface::EndDoc()
{
    if (!m_painter.isActive())
        return false;
    const bool ended = m_painter.end();
    // The result is false if the painter was never started, if ending fails, if any earlier draw
    // or new page failed, or if the printer is in its error state.
    return ended && !m_failed && m_printer.printerState() != QPrinter::Error;
}

void PrinterSurface::drawText(double x, double y, const QString &text)
{
    if (!m_painter.isActive()) {
        m_failed = true;
        return;
    }
    // The cursor y is the top of the line. Adding the ascent in device units moves it to the
    // baseline that drawText expects.
    const double ascent = QFontMetricsF(m_font, &m_printer).ascent();
    m_painter.drawText(QPointF(toDevice(x), toDevice(y) + ascent), text);
    if (m_printer.printerState() == QPrinter::Error)
        m_failed = true;
}

void PrinterSurface::startPage()
{
    // An inactive painter means begin was not called or failed; either case is recorded like a
    // failed page break.
    if (!m_painter.isActive() || !m_printer.newPage())
        m_failed = true;
}

void PrinterSurface::fontChanged()
{
    m_font = QFont(FontName());
    m_font.setPointSizeF(FontSize());
    // While not painting, the new font waits for begin to apply it.
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

} // namespace petaro
