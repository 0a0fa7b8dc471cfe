#pragma once

#include <functional>

class QGuiApplication;

namespace petaro {

// What the program does when the run ends from outside.
struct ShutdownHooks
{
    // The desktop session is ending, or the event loop is about to end:
    // keep what must survive.
    std::function<void()> save;
    // A termination signal (SIGTERM, SIGINT, SIGHUP) or a console close:
    // end the run. Called from the event loop, never from the signal handler.
    std::function<void()> quit;
};

// Installs the hooks for the rest of the process. The signals take effect
// at once; `quit` runs once the event loop is running.
void installShutdownHooks(QGuiApplication &application, ShutdownHooks hooks);

// Ends the process at once with `code`, once everything that must survive
// has been written: tearing down Qt, the fonts and the windows would only
// free memory. In a build with the leak checker, the check runs first, while
// everything still in use is reachable.
[[noreturn]] void endProcessNow(int code);

} // namespace petaro
