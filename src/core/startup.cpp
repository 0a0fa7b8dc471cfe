#include "core/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace petaro {
namespace {

const QString kNoteFile = QStringLiteral("Petaro.ini");
const QString kPetFile = QStringLiteral("Saru.ini");

QString openFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル「%1」を開けませんでした。\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// Whether the folder can hold the two record files: each is there and
// opens for writing, or can be made there. Tried for real, since
// permission bits say nothing about read-only disks, ACLs or root. On
// failure returns the message naming the file and the reason.
QString folderProblem(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return openFailure(
            dir.filePath(kNoteFile), QStringLiteral("保存先のフォルダがありません。"));
    bool anyMissing = false;
    for (const QString &name : { kNoteFile, kPetFile }) {
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path)) {
            anyMissing = true;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return openFailure(path, openFailureReason(file));
    }
    if (anyMissing) {
        QTemporaryFile probe(dir.filePath(QStringLiteral("petaro-XXXXXX.tmp")));
        if (!probe.open())
            return openFailure(
                dir.filePath(kNoteFile), QStringLiteral("保存先のフォルダに書き込めません。"));
    }
    return {};
}

// The first time the files move to the data folder, they start as copies
// of the ones beside the program, so no notes are left behind.
void seedFrom(const QString &programDir, const QString &dataDir)
{
    for (const QString &name : { kNoteFile, kPetFile }) {
        const QString from = QDir(programDir).filePath(name);
        const QString to = QDir(dataDir).filePath(name);
        const QFileInfo source(from);
        if (source.isFile() && source.size() > 0 && !QFileInfo::exists(to))
            QFile::copy(from, to);
    }
}

} // namespace

DataFolder chooseDataFolder(const QString &programDir)
{
    if (folderProblem(programDir).isEmpty())
        return { programDir, {} };
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return { QString(),
            openFailure(QDir(programDir).filePath(kNoteFile),
                QStringLiteral("保存先のフォルダが見つかりません。")) };
    if (!QDir().mkpath(data))
        return { QString(),
            openFailure(
                QDir(data).filePath(kNoteFile), QStringLiteral("保存先のフォルダを作れません。")) };
    if (QString problem = folderProblem(data); !problem.isEmpty())
        return { QString(), problem };
    seedFrom(programDir, data);
    return { data, {} };
}

std::unique_ptr<QLockFile> lockDataFolder(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral(".petaro.lock")));
    // A lock left by a copy that died is taken over (QLockFile checks
    // whether its process still runs); a live copy's lock never goes stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool Main(Core &core, StartupHost &host, const QString &folder, QString *error)
{
    const QDir dir(folder);
    FusenStore &fusen = core.fusen;
    SaruStore &saru = core.saru;
    QString reason;

    // The slot table has FusenStore::FusenMax slots from its construction.

    // Both files are opened before anything is written, so a file that
    // cannot be opened leaves the other one as it was.
    const QString petPath = dir.filePath(kPetFile);
    const QString notePath = dir.filePath(kNoteFile);
    const bool petWasThere = QFileInfo::exists(petPath);
    if (!saru.OpenSaruFile(petPath, &reason)) {
        if (error)
            *error = openFailure(petPath, reason);
        return false;
    }
    if (!fusen.OpenFusenFile(notePath, &reason)) {
        saru.file().close();
        if (!petWasThere)
            QFile::remove(petPath);
        if (error)
            *error = openFailure(notePath, reason);
        return false;
    }

    if (!saru.SaruFileExisted) {
        saru.SetSaruDefaults();
        saru.PutSaruRec(1);
    }
    saru.GetSaruRec(1);
    saru.SaruRecToState(core.saruState);

    if (!fusen.FusenFileExisted)
        fusen.InitFusenFile();

    // LoadAllFusen
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        fusen.GetFusenRec(n);
        fusen.FusenRecToSlot(n);
        fusen.FusenIndex = n;
        host.loadNoteWindow(n);
    }

    host.loadTrayHost();
    return true;
}

} // namespace petaro
