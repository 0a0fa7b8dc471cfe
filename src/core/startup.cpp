#include "core/startup.h"

#include "core/datafolder.h"
#include "core/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace petaro {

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
            *error = openFailureMessage(petPath, reason);
        return false;
    }
    if (!fusen.OpenFusenFile(notePath, &reason)) {
        saru.file().close();
        if (!petWasThere)
            QFile::remove(petPath);
        if (error)
            *error = openFailureMessage(notePath, reason);
        return false;
    }

    if (!saru.SaruFileExisted) {
        saru.SetSaruDefaults();
        saru.PutSaruRec(1);
    }
    saru.GetSaruRec(1);
    // A pet file too damaged to give the pet is made whole now, with its
    // original kept aside, so the user hears of it at this start.
    if (saru.SaruFileExisted && saru.file().read(1).size() < SaruRecordLength)
        saru.PutSaruRec(1);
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
