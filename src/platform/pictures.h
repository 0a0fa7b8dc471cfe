#pragma once

#include <QPixmap>
#include <QString>

namespace petaro {

// A picture read from a file beside the program. `fromFile` is false when
// the file was missing or could not be read and the built-in picture stands
// in for it.
struct Picture
{
    QPixmap pixmap;
    bool fromFile = false;
};

// Reads `fileName` from `programDir` afresh at every call; a missing or
// damaged file gives `builtIn`, a resource path. Never fails.
Picture pictureBeside(const QString &programDir, const QString &fileName, const QString &builtIn);

} // namespace petaro
