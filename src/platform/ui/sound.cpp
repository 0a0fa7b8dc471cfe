/*
 * Sounds the system beep through Qt's application beep.
 */
#include "platform/ui/sound.h"

#include <QApplication>

namespace petaro {

void beep()
{
    QApplication::beep();
}

} // namespace petaro
