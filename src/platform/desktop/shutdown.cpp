#include "platform/desktop/shutdown.h"

#include <QGuiApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define PETARO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PETARO_LEAK_CHECK 1
#endif
#endif
#ifdef PETARO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#ifdef Q_OS_WIN
#include <atomic>
#include <qt_windows.h>
#else
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace petaro {
namespace {

#ifdef Q_OS_WIN

std::function<void()> g_quit;
std::atomic<bool> g_quitDone { false };

// Runs on a thread of its own: hand the quit to the event loop and give it
// a few seconds to save before Windows ends the process.
BOOL WINAPI onConsoleEvent(DWORD)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !g_quit)
        return FALSE;
    QMetaObject::invokeMethod(
        app, [] { g_quit(); }, Qt::QueuedConnection);
    for (int i = 0; i < 50 && !g_quitDone; ++i)
        Sleep(100);
    return TRUE;
}

void installSignalQuit(QGuiApplication &application, std::function<void()> quit)
{
    QObject::connect(
        &application, &QCoreApplication::aboutToQuit, &application, [] { g_quitDone = true; });
    g_quit = std::move(quit);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

// The signal handler may do nothing but write a byte; the notifier on the
// other end of the pair turns it into a call from the event loop.
int g_signalFds[2] = { -1, -1 };

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    errno = savedErrno;
}

void installSignalQuit(QGuiApplication &application, std::function<void()> quit)
{
    if (g_signalFds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
            return;
        // A full pair must never block the handler (one byte is enough), and
        // programs started from here do not inherit it.
        for (const int fd : g_signalFds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char buffer[16];
        while (::read(g_signalFds[1], buffer, sizeof buffer) > 0) { }
        if (quit)
            quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(sig, &action, nullptr);
}

#endif

} // namespace

void installShutdownHooks(QGuiApplication &application, ShutdownHooks hooks)
{
    if (hooks.save) {
#if QT_CONFIG(sessionmanager)
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
            [save = hooks.save](QSessionManager &) { save(); });
#endif
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
            [save = hooks.save] { save(); });
    }
    installSignalQuit(application, std::move(hooks.quit));
}

void endProcessNow(int code)
{
    std::fflush(nullptr);
#ifdef PETARO_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

} // namespace petaro
