#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace petaro {

// Why a file operation failed.
enum class FileFault {
    None,
    Link, // a symbolic link stands at the name
    NotRegular, // a device, pipe or the like
    IsFolder, // a folder of that name
    NotOwner, // another user's file
    Permission,
    NoSpace,
    TooLarge,
    ReadOnly, // read-only file system
    NoFolder,
    Exists,
    Io,
    Other,
};

// The reason, in Japanese, for a message to the user.
QString faultText(FileFault fault);

// What tells one version of a file from another: which file it is, and its
// size and last change. Another program that replaces the file gives a new
// identity; one that writes into it, a new size or time.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changedNs = 0; // last modification, in ns

    bool sameFile(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp &) const = default;
};

// The stamp of whatever stands at `path`, a link itself, never followed.
// False when nothing does. The second form takes the path as the system
// spells it (QFile::encodeName), for a file looked at again and again.
bool stampOf(const QString &path, FileStamp *stamp);
bool stampOf(const QByteArray &systemPath, FileStamp *stamp);

// A file of the user's own, used by offset. Its name is never followed
// through a symbolic link, and a file it creates can be read by its owner
// alone.
class PrivateFile
{
public:
    virtual ~PrivateFile() = default;

    virtual qint64 size() = 0;
    // Bytes read (fewer at the end of the file), or -1.
    virtual qint64 readAt(qint64 pos, char *data, qint64 length) = 0;
    // Bytes written, fewer when the write stopped part way, or -1.
    virtual qint64 writeAt(qint64 pos, const char *data, qint64 length) = 0;
    virtual bool resize(qint64 length) = 0;
    // Waits until the data written so far is on the disk.
    virtual bool syncData() = 0;
    // False once the file has lost its name (deleted while open).
    virtual bool hasName() = 0;
    // The stamp of the file as it is now.
    virtual FileStamp stamp() = 0;

    // Why the last operation failed.
    FileFault fault() const { return m_fault; }

protected:
    FileFault m_fault = FileFault::None;
};

enum class OpenHow {
    OpenOrCreate, // the records: opened, or made empty
    CreateNew, // a copy that must not replace anything
};

// Opens `path` for reading and writing. A link at the name is refused. A
// new file is made with mode 0600; an existing one that others may read or
// write loses those rights. Null, with the reason in `fault`, on failure.
std::unique_ptr<PrivateFile> openPrivateFile(const QString &path, OpenHow how, FileFault *fault);

// Puts `bytes` at `path` as a new private file that replaces whatever was
// there in one step: a link at the name is replaced, never followed. The
// folder is synced after the rename, so the new file survives a power cut.
bool replacePrivateFile(const QString &path, const QByteArray &bytes, FileFault *fault);

// Puts `bytes` at `path` as replacePrivateFile does, while the file that
// stood there keeps the name `aside`: it is set aside whole by its name,
// never copied, so a file of any size goes aside at once, even on a full
// disk. `path` never stands empty or torn meanwhile. Fails with Exists when
// something stands at `aside`, and then leaves everything as it was. The
// new file comes back open.
std::unique_ptr<PrivateFile> replaceSettingAside(
    const QString &path, const QString &aside, const QByteArray &bytes, FileFault *fault);

// Waits until the folder's names (a file made, renamed or replaced) are on
// the disk.
bool syncFolder(const QString &path, FileFault *fault = nullptr);

// Makes the folder (and its parents) when missing; the folder itself is
// made, or left, readable by its owner alone.
bool makePrivateFolder(const QString &path, FileFault *fault);

// Whether other users cannot change what the folder holds: it belongs to
// this user (or to the administrator) and nobody else may write to it.
bool isTrustedFolder(const QString &path);

// The names of what a folder holds that contain `part`, as the system
// spells them. Cheap: nothing but the names is looked at.
QStringList folderNames(const QString &folder, QByteArrayView part);

// The path with every link and "." or ".." resolved; empty when nothing
// stands there.
QString canonicalPath(const QString &path);

// Whether `path` is a folder of this user's that nobody else may enter.
bool isPrivateFolder(const QString &path);

// Whether `path` is a regular file of this user's, not a link.
bool isOwnRegularFile(const QString &path);

// Holds the single-copy lock while it lives. The lock goes with the
// process, so one left by a copy that ended (or a power cut) never blocks.
class InstanceLock
{
public:
    virtual ~InstanceLock() = default;
};

enum class LockResult { Taken, HeldByAnother, Failed };

// Takes the lock file at `path`. `fault` says why when it Failed.
std::unique_ptr<InstanceLock> takeInstanceLock(
    const QString &path, LockResult *result, FileFault *fault);

} // namespace petaro
