#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <memory>

class QFileSystemWatcher;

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

// BMP pictures beside the program. Every call looks at the file; one whose
// size and modification time are those of the last read, and that has not
// changed in the last seconds, is not decoded again. Where the system can
// report changes to a file, a picture decoded once is taken as it is until a
// change is reported, and the file is not looked at again. A missing or
// damaged file gives what `builtIn` makes. Never fails.
class PicturesBeside
{
public:
    explicit PicturesBeside(QString programDir);
    ~PicturesBeside();
    PicturesBeside(const PicturesBeside &) = delete;
    PicturesBeside &operator=(const PicturesBeside &) = delete;

    Picture read(const QString &fileName, QPixmap (*builtIn)());
    // Forgets every decoded picture and stops watching the files.
    void release();

private:
    struct Read
    {
        qint64 size = -1;
        qint64 modified = 0;
        QPixmap pixmap;
    };

    // Starts watching the file; false where it cannot be watched.
    bool watch(const QString &fileName);

    QString m_programDir;
    QHash<QString, Read> m_read;
    // Files watched since before their last read, with no change reported.
    QSet<QString> m_unchanged;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};

} // namespace petaro
