#pragma once

#include <QString>

namespace petaro {

// The names of the program's files in the data folder.
inline const QString kNoteFile = QStringLiteral("Petaro.ini");
inline const QString kPetFile = QStringLiteral("Saru.ini");
// Held while a copy of the program runs on the data folder; it lives in the
// data folder's local folder (see localFolder()), with the backup copies.
inline const QString kLockFile = QStringLiteral("petaro.lock");
inline const QString kBackupSuffix = QStringLiteral(".bak");

} // namespace petaro
