#include "app/app.h"
#include "app/commandline.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/displayserver.h"
#include "platform/desktop/shutdown.h"
#include "platform/ui/appicons.h"
#include "platform/ui/appstyle.h"
#include "platform/ui/japanese.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // Before QApplication, so --help and --version need no display.
    bool newNote = false;
    if (const int code = petaro::handleCommandLine(argc, argv, &newNote); code >= 0)
        return code;
    petaro::requestX11OnWayland(argc, argv);
    petaro::followSessionInputMethod();
    petaro::preferImagesOverTheConnection();
    QApplication application(argc, argv);
    petaro::installAppStyle(application);
    // The name task bars, trays and notifications show; the data folder
    // keeps its own fixed name. X names the program's windows "petaro"
    // (after the command) for its desktop entry.
    QApplication::setApplicationName(QStringLiteral("ペタロ"));
    QApplication::setOrganizationName(QStringLiteral("petaro"));
    // Every window carries the program's icon and belongs to its desktop
    // entry, so task bars and switchers show it as ペタロ.
    QApplication::setDesktopFileName(QStringLiteral("petaro"));
    petaro::tieWindowsToDesktopEntry(application);
    // X converts a window's icon at every size it has when the window is
    // made: the notes made at start-up get the smallest alone.
    QApplication::setWindowIcon(petaro::petaroSmallIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    petaro::installJapanese(application);

    petaro::App app;
    bool running = false;
    // Installed before start-up, so a signal that comes early still ends the
    // run cleanly once the event loop runs.
    petaro::installShutdownHooks(application,
        {
            [&] {
                if (running)
                    app.keepAtSessionEnd();
            },
            [&] {
                if (running)
                    app.endFromOutside();
                else
                    QCoreApplication::exit(0);
            },
        });

    QString error;
    if (!app.start(&error)) {
        // Two --new-note at once: the one that lost the race hands its note
        // to the one that started.
        if (newNote && petaro::passNewNoteToRunningCopy())
            return 0;
        QMessageBox::critical(nullptr, QStringLiteral("ペタロ"), error);
        return 1;
    }
    running = true;
    QApplication::setWindowIcon(petaro::petaroTrayIcon());
    if (newNote)
        app.requestNewNote();
    const int code = QApplication::exec();
    // Everything is written by now; the lock is the last thing to go.
    app.unlock();
    petaro::endProcessNow(code != 0 ? code : app.exitCode());
}
