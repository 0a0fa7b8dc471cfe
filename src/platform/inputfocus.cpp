/*
 * Two window helpers. commitPendingInput finishes any text still being composed in the input
 * method. bringToFront un-minimizes, shows, raises and activates a window.
 */
#include "platform/inputfocus.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace petaro {

void commitPendingInput()
{
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->commit();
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
