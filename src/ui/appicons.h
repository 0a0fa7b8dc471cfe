#pragma once

#include <QIcon>
#include <QPixmap>

namespace petaro {

// The program's own icons: the tray icon, which is also the window icon of
// the tray's windows, and the note editor's icon, both from pixels compiled
// into the program, so they need no file and no image reader.
QIcon petaroTrayIcon();
QIcon petaroEditorIcon();
// The monkey shown where a picture file beside the program is missing.
QPixmap petaroSaruPicture();

} // namespace petaro
