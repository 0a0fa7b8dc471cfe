// The private files on POSIX systems: no-follow opens, owner-only modes,
// positioned reads and writes, fdatasync, and an flock-held lock.

#include "platform/files/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace petaro {
namespace {

FileFault faultOf(int error)
{
    switch (error) {
    case 0: return FileFault::None;
    case ELOOP:
    case EMLINK: return FileFault::Link;
    case EISDIR: return FileFault::IsFolder;
    case EACCES:
    case EPERM: return FileFault::Permission;
    case ENOSPC:
    case EDQUOT: return FileFault::NoSpace;
    case EFBIG: return FileFault::TooLarge;
    case EROFS: return FileFault::ReadOnly;
    case ENOENT:
    case ENOTDIR: return FileFault::NoFolder;
    case EEXIST: return FileFault::Exists;
    case EIO: return FileFault::Io;
    default: return FileFault::Other;
    }
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

FileStamp stampFrom(const struct stat &st)
{
    return { quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

class PosixFile : public PrivateFile
{
public:
    explicit PosixFile(int fd)
        : m_fd(fd)
    { }
    ~PosixFile() override { ::close(m_fd); }

    qint64 size() override
    {
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0)
            return failed();
        return st.st_size;
    }

    qint64 readAt(qint64 pos, char *data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, data + done, size_t(length - done), off_t(pos + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed();
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

    qint64 writeAt(qint64 pos, const char *data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(length - done), off_t(pos + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_fault = n < 0 ? faultOf(errno) : FileFault::Io;
                return done > 0 ? done : -1;
            }
            done += n;
        }
        return done;
    }

    bool resize(qint64 length) override
    {
        while (::ftruncate(m_fd, off_t(length)) != 0) {
            if (errno != EINTR)
                return failed() == 0;
        }
        return true;
    }

    bool syncData() override
    {
#if defined(__APPLE__)
        const int rc = ::fsync(m_fd);
#else
        const int rc = ::fdatasync(m_fd);
#endif
        return rc == 0 || failed() == 0;
    }

    bool hasName() override
    {
        struct stat st
        {
        };
        return ::fstat(m_fd, &st) == 0 && st.st_nlink > 0;
    }

    FileStamp stamp() override
    {
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0)
            return {};
        return stampFrom(st);
    }

private:
    qint64 failed()
    {
        m_fault = faultOf(errno);
        return -1;
    }

    int m_fd;
};

// Opens without following a link at the name, and checks what was opened.
int openNoFollow(const QString &path, int flags, FileFault *fault)
{
    int fd;
    do {
        fd = ::open(native(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *fault = faultOf(errno);
        return -1;
    }
    struct stat st
    {
    };
    FileFault bad = FileFault::None;
    if (::fstat(fd, &st) != 0)
        bad = faultOf(errno);
    else if (S_ISDIR(st.st_mode))
        bad = FileFault::IsFolder;
    else if (!S_ISREG(st.st_mode))
        bad = FileFault::NotRegular;
    else if (st.st_uid != ::geteuid() && ::geteuid() != 0)
        bad = FileFault::NotOwner;
    if (bad != FileFault::None) {
        ::close(fd);
        *fault = bad;
        return -1;
    }
    // Notes are nobody else's business.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        ::fchmod(fd, st.st_mode & S_IRWXU);
    return fd;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Whether a failed link() means the disk knows no hard links (FAT, some
// network and FUSE file systems), rather than that the link is refused.
bool hardLinksMissing(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK;
}

// A new private file at `temp` that holds `bytes` on the disk. A leftover
// at the name (or a planted link) goes first.
std::unique_ptr<PosixFile> writeTemporary(
    const QString &temp, const QByteArray &bytes, FileFault &why)
{
    ::unlink(native(temp).constData());
    const int fd = openNoFollow(temp, O_RDWR | O_CREAT | O_EXCL, &why);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<PosixFile>(fd);
    if (file->writeAt(0, bytes.constData(), bytes.size()) == bytes.size() && file->syncData())
        return file;
    why = file->fault();
    file.reset();
    ::unlink(native(temp).constData());
    return nullptr;
}

class FlockLock : public InstanceLock
{
public:
    explicit FlockLock(int fd)
        : m_fd(fd)
    { }
    // Closing lets go of the lock. The file stays: removing it could let a
    // third copy lock a new file while a second one holds the old.
    ~FlockLock() override { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

bool stampOf(const QByteArray &systemPath, FileStamp *stamp)
{
    struct stat st
    {
    };
    if (::lstat(systemPath.constData(), &st) != 0)
        return false;
    *stamp = stampFrom(st);
    return true;
}

bool stampOf(const QString &path, FileStamp *stamp)
{
    return stampOf(native(path), stamp);
}

std::unique_ptr<PrivateFile> openPrivateFile(const QString &path, OpenHow how, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    const int flags = O_RDWR | O_CREAT | (how == OpenHow::CreateNew ? O_EXCL : 0);
    const int fd = openNoFollow(path, flags, &why);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixFile>(fd);
}

bool replacePrivateFile(const QString &path, const QByteArray &bytes, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    const QString temp = path + QStringLiteral(".new");
    if (!writeTemporary(temp, bytes, why))
        return false;
    if (::rename(native(temp).constData(), native(path).constData()) != 0) {
        why = faultOf(errno);
        ::unlink(native(temp).constData());
        return false;
    }
    return syncFolder(folderOf(path), &why);
}

std::unique_ptr<PrivateFile> replaceSettingAside(
    const QString &path, const QString &aside, const QByteArray &bytes, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    const QByteArray from = native(path);
    const QByteArray to = native(aside);
    const QString temp = path + QStringLiteral(".new");
    auto file = writeTemporary(temp, bytes, why);
    if (!file)
        return nullptr;
    // The old file takes its second name first, so its own name never
    // stands empty. Where the disk knows no hard links it is renamed, and
    // the name stands empty for a moment.
    bool renamed = false;
    if (::link(from.constData(), to.constData()) != 0) {
        const int error = errno;
        struct stat st
        {
        };
        if (error == EEXIST || ::lstat(to.constData(), &st) == 0)
            why = FileFault::Exists;
        else if (!hardLinksMissing(error))
            why = faultOf(error);
        else if (::rename(from.constData(), to.constData()) != 0)
            why = faultOf(errno);
        else
            renamed = true;
        if (!renamed) {
            ::unlink(native(temp).constData());
            return nullptr;
        }
    }
    if (::rename(native(temp).constData(), from.constData()) != 0) {
        why = faultOf(errno);
        if (renamed)
            ::rename(to.constData(), from.constData());
        else
            ::unlink(to.constData());
        ::unlink(native(temp).constData());
        return nullptr;
    }
    // Done either way: a folder that cannot be synced leaves, after a power
    // cut at worst, the old file at its name, to be set aside again.
    syncFolder(folderOf(path));
    return file;
}

bool syncFolder(const QString &path, FileFault *fault)
{
    int fd;
    do {
        fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    // A file system that cannot sync a folder (EINVAL) keeps its names its
    // own way.
    if (error == 0 || error == EINVAL)
        return true;
    if (fault)
        *fault = faultOf(error);
    return false;
}

bool makePrivateFolder(const QString &path, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    const QString parent = QFileInfo(path).absolutePath();
    bool made = ::mkdir(native(path).constData(), 0700) == 0;
    // Its parents are made only when missing.
    if (!made && errno == ENOENT) {
        if (!QDir().mkpath(parent)) {
            why = FileFault::NoFolder;
            return false;
        }
        made = ::mkdir(native(path).constData(), 0700) == 0;
    }
    if (!made && errno != EEXIST) {
        why = faultOf(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::stat(native(path).constData(), &st) != 0) {
        why = faultOf(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = FileFault::NotRegular;
        return false;
    }
    if (st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(native(path).constData(), st.st_mode & S_IRWXU);
    // A folder made now is named in its parent: that name must survive too.
    if (made)
        syncFolder(parent);
    return true;
}

bool isTrustedFolder(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(native(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString canonicalPath(const QString &path)
{
    char *real = ::realpath(native(path).constData(), nullptr);
    if (!real)
        return {};
    const QString resolved = QFile::decodeName(real);
    ::free(real);
    return resolved;
}

bool isPrivateFolder(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QStringList folderNames(const QString &folder, QByteArrayView part)
{
    QStringList names;
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).contains(part))
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool isOwnRegularFile(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid();
}

std::unique_ptr<InstanceLock> takeInstanceLock(
    const QString &path, LockResult *result, FileFault *fault)
{
    *result = LockResult::Failed;
    *fault = FileFault::None;
    int fd = openNoFollow(path, O_RDWR | O_CREAT, fault);
    if (fd < 0 && *fault == FileFault::Permission && isOwnRegularFile(path)) {
        // Our own lock that we may no longer open: nothing in it is needed.
        ::unlink(native(path).constData());
        fd = openNoFollow(path, O_RDWR | O_CREAT, fault);
    }
    if (fd < 0)
        return nullptr;
    // Whatever the file holds (nothing, garbage, an old number), only a
    // running copy holds the lock on it.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            *result = LockResult::HeldByAnother;
        } else {
            *fault = faultOf(error);
        }
        return nullptr;
    }
    // For the curious: which process holds it. A full disk here costs
    // nothing, since the lock itself is the kernel's.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }
    *result = LockResult::Taken;
    return std::make_unique<FlockLock>(fd);
}

} // namespace petaro
