#pragma once

#include <QString>

namespace petaro {

// The names of the program's files in the data folder.
inline const QString kNoteFile = QStringLiteral("Petaro.ini");
inline const QString kPetFile = QStringLiteral("Saru.ini");
// Held while a copy of the program runs on the folder.
inline const QString kLockFile = QStringLiteral(".petaro.lock");

} // namespace petaro
