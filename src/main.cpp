#include "tray/app.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>

namespace {

void onSignal(int)
{
    // Leave the event loop; the application object then closes cleanly.
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("petaro"));
    QApplication::setOrganizationName(QStringLiteral("petaro"));
    QApplication::setQuitOnLastWindowClosed(false);

    petaro::App app;
    QString error;
    if (!app.start(&error)) {
        QMessageBox::critical(nullptr, QStringLiteral("ペタロ"), error);
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    return QApplication::exec();
}
