#include "desktop/inputfocus.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace petaro {

void commitPendingInput()
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im)
        return;
    // Some input methods commit on commit() (IBus); fcitx ignores it and
    // commits its pre-edit when reset instead. After a commit a reset finds
    // nothing left to drop.
    im->commit();
    im->reset();
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace petaro
