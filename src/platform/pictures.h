#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <filesystem>

namespace petaro {

// Reads an image file or resource as `format` ("bmp", "png") alone: no
// other reader is tried and no image plugin is probed.
QImage readImage(const QString &path, const char *format);

// A picture read from a file beside the program. `fromFile` is false when
// the file was missing or could not be read and the built-in picture stands
// in for it.
struct Picture
{
    QPixmap pixmap;
    bool fromFile = false;
};

// BMP pictures beside the program. Every call looks at the file afresh; one
// whose size and modification time are those of the last read, and that has
// not changed in the last seconds, is not decoded again. A missing or damaged file gives `builtIn`, a PNG resource.
// Never fails.
class PicturesBeside
{
public:
    explicit PicturesBeside(QString programDir)
        : m_programDir(std::move(programDir))
    { }

    Picture read(const QString &fileName, const QString &builtIn);
    // Forgets every decoded picture.
    void release() { m_read.clear(); }

private:
    struct Read
    {
        qint64 size = -1;
        std::filesystem::file_time_type modified;
        QPixmap pixmap;
    };

    QString m_programDir;
    QHash<QString, Read> m_read;
};

} // namespace petaro
