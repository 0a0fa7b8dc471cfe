#include "platform/ui/pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>

#include <chrono>
#include <filesystem>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <time.h>
#endif

namespace petaro {

QImage readImage(const QString &path, const char *format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

// The file's size and modification time, and whether it has been left alone
// for the last two seconds. File times are coarse: two writes close together
// can leave the same size and time, so a file that changed just now counts
// as changed. Straight from the file system, with one call a tick on POSIX
// and no local time zone work.
struct FileStamp
{
    qint64 size = -1; // -1: missing or unreadable
    qint64 modified = 0;
    bool settled = false;
};

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
#if defined(Q_OS_UNIX)
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.size = qint64(st.st_size);
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    stamp.settled = now.tv_sec - st.st_mtim.tv_sec > 2;
#else
    namespace fs = std::filesystem;
    const fs::path native = QFile::encodeName(path).toStdString();
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(native, error);
    if (error)
        return stamp;
    const fs::file_time_type modified = fs::last_write_time(native, error);
    if (error)
        return stamp;
    stamp.size = qint64(bytes);
    stamp.modified = qint64(modified.time_since_epoch().count());
    stamp.settled = fs::file_time_type::clock::now() - modified > std::chrono::seconds(2);
#endif
    return stamp;
}

} // namespace

PicturesBeside::PicturesBeside(QString programDir)
    : m_programDir(std::move(programDir))
{ }

PicturesBeside::~PicturesBeside() = default;

void PicturesBeside::release()
{
    m_read.clear();
    m_unchanged.clear();
    m_watcher.reset();
}

bool PicturesBeside::watch(const QString &fileName)
{
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(),
            [this](const QString &path) {
                // A file replaced by another keeps no watch: it is added
                // again at the next read.
                m_unchanged.remove(QFileInfo(path).fileName());
                m_watcher->removePath(path);
            });
    }
    return m_watcher->addPath(QDir(m_programDir).filePath(fileName));
}

Picture PicturesBeside::read(const QString &fileName, QPixmap (*builtIn)())
{
    auto it = m_read.find(fileName);
    if (it != m_read.end() && m_unchanged.contains(fileName))
        return { it->pixmap, true };
    // Watched before it is read, so a change made while it is read is
    // reported.
    if (!m_unchanged.contains(fileName) && watch(fileName))
        m_unchanged.insert(fileName);

    const QString path = QDir(m_programDir).filePath(fileName);
    const FileStamp stamp = stampOf(path);
    if (it != m_read.end() && stamp.settled && stamp.size >= 0 && it->size == stamp.size
        && it->modified == stamp.modified)
        return { it->pixmap, true };

    const QImage image = stamp.size >= 0 ? readImage(path, "bmp") : QImage();
    if (!image.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(image);
        m_read.insert(fileName, { stamp.size, stamp.modified, pixmap });
        return { pixmap, true };
    }
    m_read.remove(fileName);
    return { builtIn(), false };
}

} // namespace petaro
