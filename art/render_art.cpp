// render_art: turns the SVG drawings beside it into the bitmaps the program
// uses. It runs on the build machine, as part of the build.
//
//   render_art <size> <drawing.svg> <picture.bmp|picture.png|pixels.inc>
//       Draws one picture of size × size pixels. A PNG keeps its transparency.
//       An .inc file holds the pixels as a C++ list of 0xAARRGGBB numbers,
//       row by row, for an icon compiled into the program: it shows without
//       any image reader.
//       A BMP has no alpha channel, so the drawing is laid onto its own
//       backdrop: the colour of the element with id "backdrop" (its fill, or
//       the first stop of the gradient it fills with).
//
//   render_art --sheet <sheet.png> <scale> <drawing.svg>...
//       Draws every drawing at its own size (or at N pixels, written
//       drawing.svg=N) in rows of tiles on grey, the picture box colour, and
//       scales the sheet up pixel for pixel, to look the pictures over.

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cstdio>
#include <optional>

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "render_art: %s\n", qPrintable(message));
}

// The colour named by a fill: a plain colour, or url(#id) of a gradient
// whose first stop colour is given in stops.
std::optional<QColor> fillColour(const QString &fill, const QHash<QString, QString> &stops)
{
    QString value = fill.trimmed();
    if (value.startsWith(QLatin1String("url(#")) && value.endsWith(QLatin1Char(')')))
        value = stops.value(value.mid(5, value.size() - 6));
    const QColor colour = QColor::fromString(value);
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

// A presentation attribute, or the same property inside a style attribute.
QString property(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (attributes.hasAttribute(name))
        return attributes.value(name).toString();
    const QStringList declarations
        = attributes.value(QLatin1String("style")).toString().split(QLatin1Char(';'));
    for (const QString &declaration : declarations) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon > 0 && declaration.left(colon).trimmed() == name)
            return declaration.mid(colon + 1).trimmed();
    }
    return {};
}

std::optional<QColor> backdropColour(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    QHash<QString, QString> firstStops; // gradient id -> its first stop colour
    QString gradient;
    QString backdropFill;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView element = xml.name();
        if (element == QLatin1String("linearGradient")
            || element == QLatin1String("radialGradient")) {
            gradient = attributes.value(QLatin1String("id")).toString();
        } else if (element == QLatin1String("stop") && !gradient.isEmpty()
            && !firstStops.contains(gradient)) {
            firstStops.insert(gradient, property(attributes, QLatin1String("stop-color")));
        }
        if (attributes.value(QLatin1String("id")) == QLatin1String("backdrop"))
            backdropFill = property(attributes, QLatin1String("fill"));
    }
    if (xml.hasError() || backdropFill.isEmpty())
        return std::nullopt;
    return fillColour(backdropFill, firstStops);
}

std::optional<QImage> draw(const QString &svgPath, int size)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        fail(QStringLiteral("%1: not a drawing QtSvg can read").arg(svgPath));
        return std::nullopt;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

// The drawing's own size: the width of its view box, or 64.
int naturalSize(const QString &svgPath)
{
    QSvgRenderer renderer(svgPath);
    const int width = qRound(renderer.viewBoxF().width());
    return width > 0 ? width : 64;
}

int writePixelList(const QImage &image, const QString &svgPath, const QString &outPath)
{
    QByteArray text = QStringLiteral("// %1 x %2 pixels of %3, drawn by render_art.\n")
                          .arg(image.width())
                          .arg(image.height())
                          .arg(QFileInfo(svgPath).fileName())
                          .toUtf8();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            text += QByteArray::number(row[x], 16).rightJustified(8, '0').prepend("0x") + ',';
        text += '\n';
    }
    QFile file(outPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        fail(QStringLiteral("%1: cannot be written").arg(outPath));
        return 1;
    }
    return 0;
}

int renderOne(const QString &sizeText, const QString &svgPath, const QString &outPath)
{
    bool ok = false;
    const int size = sizeText.toInt(&ok);
    if (!ok || size < 1 || size > 1024) {
        fail(QStringLiteral("picture size %1 is not a number from 1 to 1024").arg(sizeText));
        return 1;
    }
    std::optional<QImage> image = draw(svgPath, size);
    if (!image)
        return 1;

    const QString suffix = QFileInfo(outPath).suffix().toLower();
    QImage out;
    if (suffix == QLatin1String("png")) {
        out = image->convertToFormat(QImage::Format_ARGB32);
    } else if (suffix == QLatin1String("bmp")) {
        const std::optional<QColor> backdrop = backdropColour(svgPath);
        if (!backdrop) {
            fail(QStringLiteral("%1: a BMP needs an element with id=\"backdrop\" filled with a "
                                "colour or a gradient")
                     .arg(svgPath));
            return 1;
        }
        QImage flat(size, size, QImage::Format_RGB32);
        flat.fill(*backdrop);
        QPainter painter(&flat);
        painter.drawImage(0, 0, *image);
        painter.end();
        // 24 bits a pixel: the classic BMP every reader takes.
        out = flat.convertToFormat(QImage::Format_RGB888);
    } else if (suffix == QLatin1String("inc")) {
        return writePixelList(image->convertToFormat(QImage::Format_ARGB32), svgPath, outPath);
    } else {
        fail(QStringLiteral("%1: only .bmp, .png and .inc pictures are made").arg(outPath));
        return 1;
    }
    if (!out.save(outPath)) {
        fail(QStringLiteral("%1: cannot be written").arg(outPath));
        return 1;
    }
    return 0;
}

// One tile of the sheet: "drawing.svg", or "drawing.svg=16" for a size of
// its own.
struct SheetEntry
{
    QString path;
    int size = 0;
};

SheetEntry sheetEntry(const QString &arg)
{
    const qsizetype equals = arg.lastIndexOf(QLatin1Char('='));
    bool ok = false;
    const int size = equals > 0 ? arg.mid(equals + 1).toInt(&ok) : 0;
    if (ok && size > 0)
        return { arg.left(equals), size };
    return { arg, 0 };
}

int renderSheet(const QString &outPath, const QString &scaleText, const QStringList &args)
{
    bool ok = false;
    const int scale = scaleText.toInt(&ok);
    if (!ok || scale < 1 || scale > 16) {
        fail(QStringLiteral("scale %1 is not a number from 1 to 16").arg(scaleText));
        return 1;
    }
    constexpr int tile = 64;
    constexpr int gap = 4;
    constexpr int perRow = 6;
    const int count = int(args.size());
    const int columns = qMin(count, perRow);
    const int rows = (count + perRow - 1) / perRow;
    QImage sheet((tile + gap) * columns + gap, (tile + gap) * rows + gap, QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i) {
        const SheetEntry entry = sheetEntry(args.at(i));
        const int size = qMin(entry.size > 0 ? entry.size : naturalSize(entry.path), tile);
        const std::optional<QImage> image = draw(entry.path, size);
        if (!image)
            return 1;
        painter.drawImage(
            gap + (i % perRow) * (tile + gap), gap + (i / perRow) * (tile + gap), *image);
    }
    painter.end();
    const QImage scaled
        = sheet.scaled(sheet.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!scaled.save(outPath)) {
        fail(QStringLiteral("%1: cannot be written").arg(outPath));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (args.size() >= 4 && args.at(0) == QLatin1String("--sheet"))
        return renderSheet(args.at(1), args.at(2), args.mid(3));
    if (args.size() == 3)
        return renderOne(args.at(0), args.at(1), args.at(2));

    std::fprintf(stderr,
        "usage: render_art <size> <drawing.svg> <picture.bmp|picture.png|pixels.inc>\n"
        "       render_art --sheet <sheet.png> <scale> <drawing.svg>...\n");
    return 2;
}
