#pragma once

#include "platform/files/privatefile.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace petaro {

// "The file could not be opened", naming the file and the reason.
QString openFailureMessage(const QString &path, const QString &reason);

// The user's own data folder: "petaro" in $XDG_DATA_HOME (by default
// ~/.local/share/petaro). The one place that decides it.
QString userDataFolder();

// Where the record files live, and what to tell the user about it.
struct DataFolder
{
    QString path;
    QString error; // set when no folder could be used
    QStringList notices; // told once start-up is done
};

// The user's data folder once it holds record files; else the program's
// folder when other users cannot change it and the files can be written
// there; else the user's data folder, started from copies of the user's own
// files beside the program. A record file that is there but cannot be used
// stops the start with a message naming it, rather than a start on an
// empty set.
DataFolder chooseDataFolder(const QString &programDir);

// The folder of what belongs to this computer alone for the data folder
// `dataDir`: the single-copy lock, the editor's draft and the backup copies.
// A sync tool that carries the data folder to another computer must not
// carry these: "petaro/<key>" in $XDG_STATE_HOME (by default
// ~/.local/state), the key drawn from the data folder's real path. Made
// private when missing, as is the note in it naming the data folder.
QString localFolder(const QString &dataDir);

// Only one copy runs per data folder. The lock is held in the data folder's
// local folder, where no sync tool replaces it. `error` says why when the
// lock was not taken: another copy runs, or the lock file cannot be made.
struct FolderLock
{
    std::unique_ptr<InstanceLock> lock;
    QString error;
};
FolderLock lockDataFolder(const QString &folder);
// The same, given the data folder's local folder (localFolder()).
FolderLock lockLocalFolder(const QString &local);

} // namespace petaro
