#include "app/app.h"
#include "platform/appstyle.h"
#include "platform/commandline.h"
#include "platform/displayserver.h"
#include "platform/japanese.h"
#include "platform/shutdown.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // Before QApplication, so --help and --version need no display.
    bool newNote = false;
    if (const int code = petaro::handleCommandLine(argc, argv, &newNote); code >= 0)
        return code;
    petaro::requestX11OnWayland(argc, argv);
    petaro::preferImagesOverTheConnection();
    QApplication application(argc, argv);
    petaro::installAppStyle(application);
    QApplication::setApplicationName(QStringLiteral("petaro"));
    QApplication::setOrganizationName(QStringLiteral("petaro"));
    QApplication::setQuitOnLastWindowClosed(false);
    petaro::installJapanese(application);

    petaro::App app;
    bool running = false;
    // Installed before start-up, so a signal that comes early still ends the
    // run cleanly once the event loop runs.
    petaro::installShutdownHooks(application,
        {
            [&] {
                if (running) {
                    app.savePet();
                    app.saveDraft();
                }
            },
            [&] {
                if (running) {
                    app.saveDraft();
                    app.exitProgram();
                }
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
    if (newNote)
        app.requestNewNote();
    const int code = QApplication::exec();
    // Everything is written by now; the lock is the last thing to go.
    app.unlock();
    petaro::endProcessNow(code);
}
