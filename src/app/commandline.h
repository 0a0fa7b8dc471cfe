#pragma once

#include <QString>
#include <QStringList>

namespace petaro {

// What the program's command line asks for. The program itself takes only
// --help and --version; Qt's own options (-platform, -display, -style, …)
// are left for QApplication, and anything else is refused.
struct CommandLine
{
    enum Action { Run, Help, Version, Error };
    Action action = Run;
    QString text;     // what to print: on standard output, or for Error on standard error
    int exitCode = 0; // the exit code when action is not Run
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(const QStringList &arguments);

// Parses argv before QApplication exists (so --help works without a
// display), prints what it has to and returns the exit code, or -1 to run.
int handleCommandLine(int argc, char **argv);

} // namespace petaro
