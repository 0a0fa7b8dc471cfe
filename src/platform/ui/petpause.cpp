/*
 * Turns a pause length into milliseconds and sleeps for it without handling events.
 */
#include "platform/ui/petpause.h"

#include <QThread>

namespace petaro {

int pauseMs(PauseLength length, int shortMs)
{
    switch (length) {
    case PauseLength::Short: return shortMs;
    case PauseLength::Medium: return shortMs * 3;
    case PauseLength::Long: return shortMs * 5;
    }
    // A value outside the enum gets the short pause.
    return shortMs;
}

void blockingPause(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace petaro
