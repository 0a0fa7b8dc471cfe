#pragma once

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QString>

#include <memory>

class QFileDevice;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace petaro {

// A page to print on, measured in twips (1/1440 inch) from the top-left
// corner of the printable area. The print position and the font are kept
// here; a device only measures, draws and turns pages.
class PrintSurface
{
public:
    virtual ~PrintSurface() = default;

    QString FontName() const { return m_fontName; }
    void setFontName(const QString &name);
    double FontSize() const { return m_fontSize; }
    void setFontSize(double points);

    double CurrentX() const { return m_x; }
    void setCurrentX(double x) { m_x = x; }
    double CurrentY() const { return m_y; }

    // The printable area.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;

    // Width of `text` in the current font.
    virtual double TextWidth(const QString &text) const = 0;
    // Height of one line in the current font.
    virtual double lineHeight() const = 0;

    // Draws `text` at the print position, then moves to the start of the
    // next line. With no text it only moves to the next line.
    void printLine(const QString &text = {});
    // Draws `text` at the print position and moves CurrentX past it.
    void printText(const QString &text);

    // Starts a new page; the print position goes to its top-left corner.
    void NewPage();

    // Ends the job. False when the device reported an error at any point.
    virtual bool EndDoc() = 0;

protected:
    virtual void drawText(double x, double y, const QString &text) = 0;
    virtual void startPage() = 0;
    virtual void fontChanged() { }

private:
    QString m_fontName;
    double m_fontSize = 12;
    double m_x = 0;
    double m_y = 0;
};

// A surface on a printer, or on a PDF file, through QPainter. A PDF file is
// drawn in memory and written at the end beside the old one, with every
// write checked; it replaces the old file only when all of it was written.
// A full disk or an unfinished job is reported and leaves the old file as
// it was. A device or pipe given as the file is written directly.
class PrinterSurface final : public PrintSurface
{
public:
    // The face a job starts in, before it sets the note's face.
    static QString defaultFace();

    explicit PrinterSurface(QPrinter &printer);
    ~PrinterSurface() override;

    // Opens the printer or the file. False when it cannot be opened.
    bool begin();

    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double TextWidth(const QString &text) const override;
    double lineHeight() const override;
    bool EndDoc() override;

protected:
    void drawText(double x, double y, const QString &text) override;
    void startPage() override;
    void fontChanged() override;

private:
    double toDevice(double tw) const;
    double toTwips(double px) const;
    bool writeFile();

    QPrinter &m_printer;
    QBuffer m_pdfBytes;
    std::unique_ptr<QPdfWriter> m_pdf;
    std::unique_ptr<QFileDevice> m_file;
    QPagedPaintDevice *m_device;
    int m_dpi;
    QPainter m_painter;
    QFont m_font;
    bool m_failed = false;
};

} // namespace petaro
