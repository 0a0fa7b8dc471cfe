#include "platform/ui/printsurface.h"

#include "platform/ui/fonts.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace petaro {

void PrintSurface::setFontName(const QString &name)
{
    m_fontName = name;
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
    , m_device(&printer)
    , m_dpi(printer.resolution())
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        m_pdf = std::make_unique<QPdfWriter>(&m_pdfBytes);
        m_pdf->setResolution(printer.resolution());
        m_pdf->setPageLayout(printer.pageLayout());
        m_pdf->setTitle(printer.docName());
        m_pdf->setCreator(printer.creator());
        // A new file is written beside the old one and then put in its
        // place; a device would be replaced by a plain file, so it is written
        // directly.
        const QString name = printer.outputFileName();
        const QFileInfo target(name);
        if (target.exists() && !target.isFile())
            m_file = std::make_unique<QFile>(name);
        else
            m_file = std::make_unique<QSaveFile>(name);
        m_device = m_pdf.get();
        m_dpi = m_pdf->resolution();
    }
    setFontName(defaultFace());
}

PrinterSurface::~PrinterSurface()
{
    // A job left unfinished is not sent.
    if (m_painter.isActive()) {
        if (!m_pdf)
            m_printer.abort();
        m_painter.end();
    }
}

bool PrinterSurface::begin()
{
    if (m_pdf) {
        if (!m_file->open(QIODevice::WriteOnly))
            return false;
        m_pdfBytes.open(QIODevice::WriteOnly);
    }
    if (!m_painter.begin(m_device))
        return false;
    m_painter.setPen(Qt::black);
    m_painter.setFont(m_font);
    return true;
}

bool PrinterSurface::writeFile()
{
    const QByteArray &bytes = m_pdfBytes.data();
    // Flushed here: a commit alone let a failed write of buffered bytes
    // through, and replaced the old file with a cut-off one.
    const bool written = m_file->write(bytes) == bytes.size() && m_file->flush();
    if (auto *save = qobject_cast<QSaveFile *>(m_file.get()))
        return written && save->commit(); // a failed write leaves the old file
    m_file->close();
    return written && m_file->error() == QFileDevice::NoError;
}

double PrinterSurface::toDevice(double tw) const
{
    return tw * m_dpi / 1440.0;
}

double PrinterSurface::toTwips(double px) const
{
    return px * 1440.0 / m_dpi;
}

double PrinterSurface::ScaleWidth() const
{
    return toTwips(m_device->width());
}

double PrinterSurface::ScaleHeight() const
{
    return toTwips(m_device->height());
}

double PrinterSurface::TextWidth(const QString &text) const
{
    return toTwips(QFontMetricsF(m_font, m_device).horizontalAdvance(text));
}

double PrinterSurface::lineHeight() const
{
    return toTwips(QFontMetricsF(m_font, m_device).lineSpacing());
}

bool PrinterSurface::EndDoc()
{
    if (!m_painter.isActive())
        return false;
    const bool ended = m_painter.end() && !m_failed;
    if (m_pdf) {
        if (ended)
            return writeFile();
        m_file.reset(); // a new file not committed is dropped
        return false;
    }
    return ended && m_printer.printerState() != QPrinter::Error;
}

void PrinterSurface::drawText(double x, double y, const QString &text)
{
    if (!m_painter.isActive()) {
        m_failed = true;
        return;
    }
    const double ascent = QFontMetricsF(m_font, m_device).ascent();
    m_painter.drawText(QPointF(toDevice(x), toDevice(y) + ascent), text);
    if (!m_pdf && m_printer.printerState() == QPrinter::Error)
        m_failed = true;
}

void PrinterSurface::startPage()
{
    if (!m_painter.isActive() || !m_device->newPage())
        m_failed = true;
}

void PrinterSurface::fontChanged()
{
    m_font = faceFont(FontName(), FontSize());
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

} // namespace petaro
