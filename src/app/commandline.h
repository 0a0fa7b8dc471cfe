#pragma once

#include <QString>
#include <QStringList>

namespace petaro {

// What the program's command line asks for. The program itself takes only
// --help, --version and --new-note; Qt's own options (-platform, -display,
// -style, …) are left for QApplication, and anything else is refused.
struct CommandLine
{
    enum Action { Run, Help, Version, Error };
    Action action = Run;
    QString text; // what to print: on standard output, or for Error on standard error
    int exitCode = 0; // the exit code when action is not Run
    bool newNote = false; // --new-note: a new note, in the copy that runs or in this one
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(const QStringList &arguments);

// Parses argv before QApplication exists (so --help works without a
// display), prints what it has to and returns the exit code, or -1 to run.
// --new-note goes to the copy that runs, if any, and ends here; else
// `newNote` is set and this run makes the note once it has started.
int handleCommandLine(int argc, char **argv, bool *newNote);

// Hands the note to the copy that runs, also to one that is still starting
// (it listens once its notes are up): false when none takes it in time.
bool passNewNoteToRunningCopy();

// What --new-note prints when the copy that runs does not answer.
QString noAnswerText();

} // namespace petaro
