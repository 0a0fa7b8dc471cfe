#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace petaro {

// The program's own icons: the tray icon, which is also the window icon of
// the tray's windows, and the note editor's icon, both from pixels compiled
// into the program, so they need no file and no image reader.
QIcon petaroTrayIcon();
// The tray icon's smallest picture alone, made once: for windows that no
// task bar or switcher lists, so that 30 of them cost little to show.
QIcon petaroSmallIcon();
// The tray icon's largest picture, 64 pixels square, without a display.
QImage petaroTrayImage();
QIcon petaroEditorIcon();
// The monkey shown where a picture file beside the program is missing.
QPixmap petaroSaruPicture();

} // namespace petaro
