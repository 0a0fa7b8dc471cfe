#pragma once

class QApplication;

namespace petaro {

// The platform's own widget style, with the menu bar's overflow arrows
// drawn by the program. Qt's style reads those arrows from picture files
// when a menu bar is made, and reading a picture file without its format
// loads every image plugin to ask which one knows it: half a megabyte for
// an arrow that shows only when the menus do not fit. Call once, right
// after QApplication exists.
void installAppStyle(QApplication &application);

} // namespace petaro
