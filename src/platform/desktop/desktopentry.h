#pragma once

class QGuiApplication;

namespace petaro {

// Task bars and switchers find a window's desktop entry (its name, icon and
// actions) through a property that Qt sets only on Wayland: KWin reads
// _KDE_NET_WM_DESKTOP_FILE, GNOME Shell _GTK_APPLICATION_ID. From now on
// every top-level window the program makes on X11 carries both, naming the
// application's desktop file name, and a WM_CLASS made of that name in
// ASCII (instance "petaro", class "Petaro"). Nothing happens elsewhere.
void tieWindowsToDesktopEntry(QGuiApplication &application);

} // namespace petaro
