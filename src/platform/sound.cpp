/*
 * Keeps the beep hook and the short-pause length in file-scope state. beep uses the installed
 * handler or the system beep. SaruPause blocks the thread for 1, 3 or 5 short units.
 */
#include "platform/sound.h"

#include <QApplication>
#include <QThread>

namespace petaro {
namespace {
std::function<void()> g_beep;
int g_shortMs = 200;
} // namespace

void beep()
{
    if (g_beep)
        g_beep();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> handler)
{
    g_beep = std::move(handler);
}

int pauseMs(PauseLength length)
{
    switch (length) {
    case PauseLength::Short: return g_shortMs;
    case PauseLength::Medium: return g_shortMs * 3;
    case PauseLength::Long: return g_shortMs * 5;
    }
    // Reached only for a value outside the enum.
    return g_shortMs;
}

void SaruPause(PauseLength length)
{
    const int ms = pauseMs(length);
    // A length of 0 or less, as tests set, skips sleeping entirely.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void setShortPauseMs(int ms)
{
    g_shortMs = ms;
}

} // namespace petaro
