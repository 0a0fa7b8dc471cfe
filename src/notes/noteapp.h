#pragma once

#include <functional>

class QAction;
class QByteArray;
class QMenu;
class QPoint;
class QString;
class QWidget;

namespace petaro {

class Clock;
class Dialogs;
class FusenStore;
class NoteWindow;
struct FusenSlot;

// Looks at a menu in place of the user and returns the item to run (null:
// closed without a choice).
using MenuChooser = std::function<QAction *(QMenu &menu)>;

// What a note, its menu, the editor and printing may use of the running
// program. The run's object provides it; a note sees nothing else.
class NoteApp
{
public:
    virtual ~NoteApp() = default;

    virtual FusenStore &fusen() = 0;
    // FusenSlotToRec then PutFusenRec of note n: the slot goes to its
    // record, a failure reported to the user. `durable` waits until it is on
    // the disk (a commit, a peel, a properties change); a drag need not.
    virtual void writeNote(int n, bool durable = false) = 0;
    // Note window n (1 to 30); null before start-up loaded it.
    virtual NoteWindow *FusenForms(int n) const = 0;

    virtual Dialogs &dialogs() = 0;
    // Pops `menu` up at `at` (global); returns the item chosen, null when it
    // was closed without a choice.
    virtual QAction *popUp(QMenu &menu, const QPoint &at) = 0;
    virtual Clock &clock() = 0;

    // The editor tells the program while it is open (null when closed), so
    // the tray can disable its commands and bring it back.
    virtual void setEditor(QWidget *editor) = 0;
    // The folder of what stays on this computer: the draft.
    virtual QString localDir() const = 0;
    // True once the run is being ended from outside (a signal, the end of
    // the session): the editor's text is then kept as a draft, not dropped.
    virtual bool ending() const = 0;

    // The enabled state of the tray's menuSinki "新規ペタロの作成".
    virtual void setMenuSinkiEnabled(bool enabled) = 0;

    // Note n was just peeled; `before` is its slot and `record` the bytes of
    // its record as they were, so the peel can be undone.
    virtual void notePeeled(int n, const FusenSlot &before, const QByteArray &record) = 0;

protected:
    NoteApp() = default;
    NoteApp(const NoteApp &) = default;
    NoteApp &operator=(const NoteApp &) = default;
};

} // namespace petaro
