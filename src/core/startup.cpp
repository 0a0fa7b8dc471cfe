#include "core/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace petaro {
namespace {

const QString kNoteFile = QStringLiteral("Petaro.ini");
const QString kPetFile = QStringLiteral("Saru.ini");

// A folder can hold the files when each file is there and writable, or can
// be created there.
bool canHoldFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    for (const QString &name : {kNoteFile, kPetFile}) {
        const QFileInfo info(dir.filePath(name));
        if (info.exists() ? !info.isWritable() : !QFileInfo(folder).isWritable())
            return false;
    }
    return true;
}

QString openFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル「%1」を開けませんでした。\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

DataFolder chooseDataFolder(const QString &programDir)
{
    if (canHoldFiles(programDir))
        return {programDir, {}};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data) && canHoldFiles(data))
        return {data, {}};
    const QString shown = data.isEmpty() ? programDir : data;
    return {QString(), openFailure(QDir(shown).filePath(kNoteFile),
                                   QStringLiteral("保存先のフォルダに書き込めません。"))};
}

std::unique_ptr<QLockFile> lockDataFolder(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral(".petaro.lock")));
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
    const QString petPath = dir.filePath(kPetFile);
    if (!saru.OpenSaruFile(petPath, &reason)) {
        if (error)
            *error = openFailure(petPath, reason);
        return false;
    }
    if (!saru.SaruFileExisted) {
        saru.SetSaruDefaults();
        saru.PutSaruRec(1);
    }
    saru.GetSaruRec(1);
    saru.SaruRecToState(core.saruState);

    const QString notePath = dir.filePath(kNoteFile);
    if (!fusen.OpenFusenFile(notePath, &reason)) {
        if (error)
            *error = openFailure(notePath, reason);
        return false;
    }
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
