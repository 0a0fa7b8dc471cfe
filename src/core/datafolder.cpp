#include "core/datafolder.h"

#include "core/filenames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace petaro {
namespace {

// Remembers, in the state root, for which program folder the user was told
// that its files are left alone.
const QString kNotedFile = QStringLiteral(".program-folder-noted");
// Names the data folder in its local folder, for a person who looks.
const QString kFolderNote = QStringLiteral("folder");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Whether something, a link included, stands at the name.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Where this computer keeps its own files for every data folder.
QString stateRoot()
{
#ifdef Q_OS_UNIX
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("petaro"));
#else
    // The local (not roaming) application data, beside the data folder.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("petaro-state"));
#endif
}

// The state root, made private; its parent too when that is missing.
QString madeStateRoot()
{
    const QString root = stateRoot();
    if (const QString base = QFileInfo(root).absolutePath(); !QFileInfo::exists(base))
        makePrivateFolder(base, nullptr);
    makePrivateFolder(root, nullptr);
    return root;
}

bool holdsRecords(const QString &folder)
{
    const QDir dir(folder);
    return present(dir.filePath(kNoteFile)) || present(dir.filePath(kPetFile));
}

// Why the folder cannot hold the record files: a file that is there and will
// not open for reading and writing, or no room to make a missing one. Tried
// for real, since permission bits say nothing about read-only disks, ACLs
// or root. Empty when the folder will do.
QString folderProblem(const QString &folder, bool *recordsThere)
{
    const QDir dir(folder);
    *recordsThere = false;
    bool anyMissing = false;
    for (const QString &name : { kNoteFile, kPetFile }) {
        const QString path = dir.filePath(name);
        if (!present(path)) {
            anyMissing = true;
            continue;
        }
        *recordsThere = true;
        FileFault fault = FileFault::None;
        if (!openPrivateFile(path, OpenHow::OpenOrCreate, &fault))
            return openFailureMessage(path, faultText(fault));
    }
    if (anyMissing) {
        QTemporaryFile probe(dir.filePath(QStringLiteral("petaro-XXXXXX.tmp")));
        if (!probe.open())
            return openFailureMessage(
                dir.filePath(kNoteFile), QStringLiteral("保存先のフォルダに書き込めません。"));
    }
    return {};
}

// Earlier versions kept the files one folder deeper; they move up once.
void moveFromOldFolder(const QString &user)
{
    const QString old = QDir(user).filePath(QStringLiteral("petaro"));
    const QFileInfo info(old);
    if (!info.isDir() || info.isSymLink() || holdsRecords(user))
        return;
    for (const QString &name : { kNoteFile, kPetFile }) {
        const QString from = QDir(old).filePath(name);
        if (present(from))
            QFile::rename(from, QDir(user).filePath(name));
    }
    syncFolder(user); // the moves survive a power cut
    // The backups belong to this computer alone.
    const QDir local(localFolder(user));
    for (const QString &name : { kNoteFile + kBackupSuffix, kPetFile + kBackupSuffix }) {
        const QString from = QDir(old).filePath(name);
        if (present(from))
            QFile::rename(from, local.filePath(name));
    }
    QFile::remove(QDir(old).filePath(QStringLiteral(".petaro.lock"))); // as they named it
    QDir(user).rmdir(QStringLiteral("petaro")); // only when nothing else is left
}

// A copy of the user's own file beside the program, private like the rest.
// Another user's file, or a link, is not taken.
QString seed(const QString &from, const QString &to)
{
    if (!isOwnRegularFile(from) || QFileInfo(from).size() == 0 || present(to))
        return {};
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return openFailureMessage(from, faultText(FileFault::Permission));
    const QByteArray bytes = source.readAll();
    FileFault fault = FileFault::None;
    auto copy = openPrivateFile(to, OpenHow::CreateNew, &fault);
    if (!copy || copy->writeAt(0, bytes.constData(), bytes.size()) != bytes.size()
        || !copy->syncData()) {
        if (copy)
            fault = copy->fault();
        copy.reset();
        QFile::remove(to);
        return openFailureMessage(to, faultText(fault));
    }
    return {};
}

// Tells once, per program folder, that its files are left alone.
void noteLeftAlone(const QString &programDir, const QString &user, QStringList *notices)
{
    const QString marker = QDir(madeStateRoot()).filePath(kNotedFile);
    QFile noted(marker);
    const QByteArray key = QFile::encodeName(QDir::cleanPath(programDir));
    if (noted.open(QIODevice::ReadOnly) && noted.readAll() == key)
        return;
    noted.close();
    replacePrivateFile(marker, key, nullptr);
    *notices << QStringLiteral("ふせんとおさるちゃんは「%1」に保存しています。"
                               "プログラムのフォルダ「%2」にある記録ファイルは使いません。")
                    .arg(native(user), native(programDir));
}

} // namespace

QString openFailureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル「%1」を開けませんでした。\n%2").arg(native(path), reason);
}

QString userDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("petaro"));
}

DataFolder chooseDataFolder(const QString &programDir)
{
    const QString user = userDataFolder();
    const bool sameFolder = !user.isEmpty() && QDir::cleanPath(user) == QDir::cleanPath(programDir);
    if (!user.isEmpty() && !sameFolder) {
        moveFromOldFolder(user);
        if (holdsRecords(user)) {
            DataFolder chosen { user, {}, {} };
            makePrivateFolder(user, nullptr);
            if (holdsRecords(programDir))
                noteLeftAlone(programDir, user, &chosen.notices);
            return chosen;
        }
    }

    bool recordsThere = false;
    if (isTrustedFolder(programDir)) {
        const QString problem = folderProblem(programDir, &recordsThere);
        // The user's own files that will not open are named, never traded
        // for an empty set elsewhere.
        if (problem.isEmpty() || recordsThere)
            return { problem.isEmpty() ? programDir : QString(), problem, {} };
    }

    if (user.isEmpty())
        return { {},
            openFailureMessage(QDir(programDir).filePath(kNoteFile),
                QStringLiteral("保存先のフォルダが見つかりません。")),
            {} };
    FileFault fault = FileFault::None;
    if (!makePrivateFolder(user, &fault))
        return { {},
            openFailureMessage(QDir(user).filePath(kNoteFile),
                QStringLiteral("保存先のフォルダを作れません。") + faultText(fault)),
            {} };
    if (bool ignored = false; !folderProblem(user, &ignored).isEmpty())
        return { {}, folderProblem(user, &ignored), {} };
    DataFolder chosen { user, {}, {} };
    for (const QString &name : { kNoteFile, kPetFile }) {
        const QString problem = seed(QDir(programDir).filePath(name), QDir(user).filePath(name));
        if (!problem.isEmpty())
            return { {}, problem, {} };
    }
    if (holdsRecords(programDir) && !sameFolder)
        noteLeftAlone(programDir, user, &chosen.notices);
    return chosen;
}

QString localFolder(const QString &dataDir)
{
    QString real = canonicalPath(QDir(dataDir).absolutePath());
    if (real.isEmpty()) // not made yet
        real = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QByteArray key
        = QCryptographicHash::hash(QFile::encodeName(real), QCryptographicHash::Sha256).toHex();
    const QString local = stateRoot() + QLatin1Char('/') + QString::fromLatin1(key.left(16));
    // Made, private, at an earlier start: nothing more to do at this one.
    if (isPrivateFolder(local))
        return local;
    madeStateRoot();
    makePrivateFolder(local, nullptr);
    // Written once, for a person who looks; never read back, so not waited
    // onto the disk either.
    if (auto note
        = openPrivateFile(QDir(local).filePath(kFolderNote), OpenHow::CreateNew, nullptr)) {
        const QByteArray line = QFile::encodeName(native(real)) + '\n';
        note->writeAt(0, line.constData(), line.size());
    }
    return local;
}

FolderLock lockDataFolder(const QString &folder)
{
    return lockLocalFolder(localFolder(folder));
}

FolderLock lockLocalFolder(const QString &local)
{
    const QString path = QDir(local).filePath(kLockFile);
    LockResult result = LockResult::Failed;
    FileFault fault = FileFault::None;
    FolderLock held;
    // Only in a folder of this user's that nobody else may enter: a link
    // planted there would let two copies lock two different files.
    if (!present(local) || isPrivateFolder(local))
        held.lock = takeInstanceLock(path, &result, &fault);
    else
        fault = QFileInfo(local).isSymLink() ? FileFault::Link : FileFault::Permission;
    if (result == LockResult::HeldByAnother)
        held.error = QStringLiteral("ペタロはすでに起動しています。");
    else if (result == LockResult::Failed)
        held.error = QStringLiteral("ロックファイル「%1」を作れませんでした。\n%2")
                         .arg(native(path), faultText(fault));
    return held;
}

} // namespace petaro
