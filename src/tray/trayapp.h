#pragma once

class QWidget;

namespace petaro {

class NoteApp;
class Pet;
struct SaruState;

// What the tray host may use of the running program.
class TrayApp
{
public:
    virtual ~TrayApp() = default;

    // False in widget tests, which run without a tray icon.
    virtual bool wantsTrayIcon() const = 0;

    // What the notes are made with (NewFusen).
    virtual NoteApp &notes() = 0;
    virtual Pet &pet() = 0;
    virtual SaruState &saru() = 0;

    // The note editor while it is open, else null.
    virtual QWidget *editor() const = 0;
    virtual bool editorVisible() const = 0;

    // Brings every shown note above other programs' windows, keeping the
    // keyboard focus where it is.
    virtual void raiseNotes() = 0;

    // The beep of a talkative pet's visit.
    virtual void beep() = 0;

    // The exit command: removes the icon and ends the run.
    virtual void exitProgram() = 0;

protected:
    TrayApp() = default;
    TrayApp(const TrayApp &) = default;
    TrayApp &operator=(const TrayApp &) = default;
};

} // namespace petaro
