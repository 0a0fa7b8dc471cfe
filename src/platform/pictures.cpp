#include "platform/pictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <chrono>

namespace petaro {

QImage readImage(const QString &path, const char *format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

Picture PicturesBeside::read(const QString &fileName, const QString &builtIn)
{
    namespace fs = std::filesystem;
    const QString path = QDir(m_programDir).filePath(fileName);
    // Size and time straight from the file system: no local time zone work
    // at every tick of the pet.
    const fs::path native = QFile::encodeName(path).toStdString();
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(native, error);
    const qint64 size = error ? -1 : qint64(bytes);
    const fs::file_time_type modified = fs::last_write_time(native, error);
    // File times are coarse: two writes close together can leave the same
    // size and time, so a file changed in the last two seconds is decoded.
    const bool settled
        = !error && fs::file_time_type::clock::now() - modified > std::chrono::seconds(2);
    auto it = m_read.find(fileName);
    if (it != m_read.end() && settled && size >= 0 && it->size == size && it->modified == modified)
        return { it->pixmap, true };

    const QImage image = size >= 0 ? readImage(path, "bmp") : QImage();
    if (!image.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(image);
        m_read.insert(fileName, { size, modified, pixmap });
        return { pixmap, true };
    }
    m_read.remove(fileName);
    // A null pixmap when even the resource is absent: the box stays empty.
    return { QPixmap::fromImage(readImage(builtIn, "png")), false };
}

} // namespace petaro
