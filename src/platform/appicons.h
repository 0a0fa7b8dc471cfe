#pragma once

#include <QIcon>

namespace petaro {

// The program's own icons: the tray icon, which is also the window icon of
// the tray's windows, and the note editor's icon, both from the compiled-in
// pictures. Where one is missing a simple drawn face stands in, so the
// program always has an icon.
QIcon petaroTrayIcon();
QIcon petaroEditorIcon();

} // namespace petaro
