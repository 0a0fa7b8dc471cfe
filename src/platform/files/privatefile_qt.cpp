// The private files where POSIX calls are missing: Qt's files, with a link
// check before opening. Permissions follow the folder, as the system keeps
// them.

#include "platform/files/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTimeZone>

namespace petaro {
namespace {

// Reads the device's last error, so it must run before another operation on the same device
// replaces that error. ResourceError is taken as a full disk, and every unlisted error becomes
// Other.
FileFault faultOf(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::NoError: return FileFault::None;
    case QFileDevice::PermissionsError: return FileFault::Permission;
    case QFileDevice::ResourceError: return FileFault::NoSpace;
    case QFileDevice::ReadError:
    case QFileDevice::WriteError: return FileFault::Io;
    default: return FileFault::Other;
    }
}

// Judges the name before Qt opens it. The link test comes first because isDir and isFile follow
// links, so a link to a folder is reported as Link. A missing file in an existing folder passes
// with None.
FileFault refusedName(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return FileFault::Link;
    if (info.isDir())
        return FileFault::IsFolder;
    if (info.exists() && !info.isFile())
        return FileFault::NotRegular;
    if (!info.dir().exists())
        return FileFault::NoFolder;
    return FileFault::None;
}

class QtFile : public PrivateFile
{
public:
    explicit QtFile(const QString &path)
        : m_file(path)
    { }

    bool open(bool createNew)
    {
        // Unbuffered makes each write go to the system when it is made rather than wait in QFile.
        // NewOnly makes the open fail when the name is already taken.
        QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
        if (createNew)
            mode |= QIODevice::NewOnly;
        if (m_file.open(mode))
            return true;
        m_fault = faultOf(m_file);
        return false;
    }

    qint64 size() override { return m_file.size(); }

    qint64 readAt(qint64 pos, char *data, qint64 length) override
    {
        if (!m_file.seek(pos))
            return failed();
        // A read that reaches the end of the file returns fewer bytes than asked for.
        const qint64 n = m_file.read(data, length);
        return n < 0 ? failed() : n;
    }

    qint64 writeAt(qint64 pos, const char *data, qint64 length) override
    {
        if (!m_file.seek(pos))
            return failed();
        const qint64 n = m_file.write(data, length);
        // A short write or -1 is handed back as it is, with its fault recorded.
        if (n != length)
            m_fault = faultOf(m_file);
        return n;
    }

    // failed() returns -1, so the expression is false and the fault is kept; this holds for
    // syncData too.
    bool resize(qint64 length) override { return m_file.resize(length) || failed() == 0; }
    bool syncData() override { return m_file.flush() || failed() == 0; }
    // Goes by the name, so another file placed at the same name counts as this file still having
    // one.
    bool hasName() override { return QFileInfo::exists(m_file.fileName()); }

    // Qt tells no file's identity: a file is known by its name here.
    FileStamp stamp() override
    {
        FileStamp stamp;
        // When stampOf fails, the stamp keeps its defaults: size -1 and all else zero.
        stampOf(m_file.fileName(), &stamp);
        return stamp;
    }

private:
    qint64 failed()
    {
        m_fault = faultOf(m_file);
        return -1;
    }

    QFile m_file;
};

class QtLock : public InstanceLock
{
public:
    explicit QtLock(std::unique_ptr<QLockFile> lock)
        : m_lock(std::move(lock))
    { }

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace

// Device and inode stay 0, so sameFile holds for any two stamps made here. The time is
// milliseconds scaled to nanoseconds, e.g. 1500 ms gives 1 500 000 000 ns. The link test keeps a
// link whose target is missing, since exists() follows links.
bool stampOf(const QString &path, FileStamp *stamp)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    *stamp = { 0, 0, info.size(), info.lastModified(QTimeZone::UTC).toMSecsSinceEpoch() * 1000000 };
    return true;
}

QString canonicalPath(const QString &path)
{
    // Empty when nothing stands at the path.
    return QFileInfo(path).canonicalFilePath();
}

bool isPrivateFolder(const QString &path)
{
    // The system keeps its own rights here: a folder of the user's is taken.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && info.isWritable();
}

QStringList folderNames(const QString &folder, QByteArrayView part)
{
    QStringList names;
    // The part is decoded once, so the match runs on decoded names.
    const QString wanted = QFile::decodeName(part.toByteArray());
    for (const QString &name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.contains(wanted))
            names << name;
    }
    return names;
}

std::unique_ptr<PrivateFile> openPrivateFile(const QString &path, OpenHow how, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    // Any refusal from the name check returns before a file is opened.
    why = refusedName(path);
    if (why != FileFault::None)
        return nullptr;
    auto file = std::make_unique<QtFile>(path);
    if (!file->open(how == OpenHow::CreateNew)) {
        why = file->fault();
        return nullptr;
    }
    return file;
}

bool replacePrivateFile(const QString &path, const QByteArray &bytes, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    // QSaveFile writes a temporary file and renames it over the name on commit. With the link
    // removed first, the new file takes the link's place.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path); // replaced, never followed
    QSaveFile save(path);
    // The chain stops at the first failure: open, a write of every byte, then commit.
    if (save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size() && save.commit())
        return true;
    why = faultOf(save);
    return false;
}

std::unique_ptr<PrivateFile> replaceSettingAside(
    const QString &path, const QString &aside, const QByteArray &bytes, FileFault *fault)
{
    FileFault ignored = FileFault::None;
    FileFault &why = fault ? *fault : ignored;
    why = FileFault::None;
    const QFileInfo taken(aside);
    // isSymLink is asked as well because exists() follows links and is false for a link to
    // nothing.
    if (taken.exists() || taken.isSymLink()) {
        why = FileFault::Exists;
        return nullptr;
    }
    // Without hard links the name stands empty for a moment.
    QFile old(path);
    // Fails when nothing stands at path, and leaves everything as it was.
    if (!old.rename(aside)) {
        why = faultOf(old);
        return nullptr;
    }
    if (!replacePrivateFile(path, bytes, &why)) {
        // The old file gets its name back; the result of that rename is not checked.
        QFile::rename(aside, path);
        return nullptr;
    }
    // The new file is opened again by name. A null result here can follow a replacement that
    // already took place.
    return openPrivateFile(path, OpenHow::OpenOrCreate, &why);
}

// The systems without POSIX calls keep a folder's names in their journal.
bool syncFolder(const QString &, FileFault *fault)
{
    // Nothing is done; it always reports success.
    if (fault)
        *fault = FileFault::None;
    return true;
}

bool makePrivateFolder(const QString &path, FileFault *fault)
{
    // mkpath also succeeds when the folder already exists. The result comes from isDir, so a file
    // at the name gives false.
    if (fault)
        *fault = QDir().mkpath(path) ? FileFault::None : FileFault::NoFolder;
    return QFileInfo(path).isDir();
}

bool isTrustedFolder(const QString &path)
{
    // Any existing folder counts.
    return QFileInfo(path).isDir();
}

bool isOwnRegularFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile follows links, so the link test is what keeps links out.
    return info.isFile() && !info.isSymLink();
}

std::unique_ptr<InstanceLock> takeInstanceLock(
    const QString &path, LockResult *result, FileFault *fault)
{
    *result = LockResult::Failed;
    *fault = refusedName(path);
    // Only a missing folder passes here. Any other refusal ends the attempt as Failed with that
    // fault.
    if (*fault != FileFault::None && *fault != FileFault::NoFolder)
        return nullptr;
    auto lock = std::make_unique<QLockFile>(path);
    // A lock left by a copy that died is taken over.
    lock->setStaleLockTime(0);
    // A wait of 0 means one attempt, with no waiting.
    if (lock->tryLock(0)) {
        *result = LockResult::Taken;
        *fault = FileFault::None;
        return std::make_unique<QtLock>(std::move(lock));
    }
    switch (lock->error()) {
    // Another process holds a lock that is not stale, so the result is HeldByAnother. The result
    // stays Failed in the other two cases.
    case QLockFile::LockFailedError: *result = LockResult::HeldByAnother; break;
    case QLockFile::PermissionError: *fault = FileFault::Permission; break;
    default: *fault = FileFault::Other; break;
    }
    return nullptr;
}

} // namespace petaro
