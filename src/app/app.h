#pragma once

#include "core/clock.h"
#include "core/random.h"
#include "core/startup.h"
#include "notes/noteapp.h"
#include "pet/petapp.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/petpause.h"
#include "tray/trayapp.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace petaro {

class FolderSync;
class FolderWatch;
class NoteRequestListener;
class NoteWindow;
class TrayHost;
class Pet;

// What a run is built from. Everything left empty takes the program's own:
// the system clock, the fixed-start random source, Qt's dialogs and the
// folder of the executable.
struct AppOptions
{
    QString programDir;
    QString dataDir; // empty: chosen from programDir
    Clock *clock = nullptr;
    RandomSource *random = nullptr;
    Dialogs *dialogs = nullptr;
    bool trayIcon = true; // false: no tray icon at all (widget tests)
    std::function<void()> beep; // empty: the system beep
    int shortPauseMs = 200; // the pet's short pause; tests take 0
};

// How long a message waits for an answer while the session ends.
constexpr int SessionEndMessageMs = 5000;

// The run's object: owns the state of one run and every window, and gives
// each room of windows the narrow view of the run that it uses.
class App : public QObject, public StartupHost, public NoteApp, public PetApp, public TrayApp
{
    Q_OBJECT

public:
    explicit App(AppOptions options = {});
    ~App() override;

    // Chooses the data folder, takes the single-copy lock and runs Main.
    // On failure returns false with a Japanese message.
    bool start(QString *error);

    Core &core() { return *m_core; }
    const AppOptions &options() const { return m_options; }
    QString dataDir() const { return m_dataDir; }
    QString localDir() const override { return m_localDir; }
    TrayHost *tray() const { return m_tray.get(); }

    // Shared by the rooms
    Dialogs &dialogs() override { return *m_dialogs; }
    Clock &clock() override { return *m_clock; }
    SaruState &saru() override { return m_core->saruState; }

    // NoteApp
    FusenStore &fusen() override { return m_core->fusen; }
    void writeNote(int n, bool durable = false) override;
    NoteWindow *FusenForms(int n) const override;
    void setEditor(QWidget *editor) override { m_editor = editor; }
    void setMenuSinkiEnabled(bool enabled) override;
    QAction *popUp(QMenu &menu, const QPoint &at) override;
    // Tests answer the note menus instead of the user; empty pops them up.
    void setMenuChooser(MenuChooser chooser) { m_menuChooser = std::move(chooser); }
    void notePeeled(int n, const FusenSlot &before, const QByteArray &record) override;
    // Puts the note peeled last back as it was: its slot, its record byte
    // for byte, and its window. False when no peel waits to be undone or its
    // slot holds a new note by now.
    bool undoPeel();

    // PetApp
    SaruStore &saruStore() override { return m_core->saru; }
    void savePet() override;
    RandomSource &random() override { return *m_random; }
    QString programDir() const override { return m_options.programDir; }
    // The beep, and the pet's blocking pause (see petpause.h), as this run
    // was built with.
    void beep() override;
    void SaruPause(PauseLength length) override;

    // TrayApp
    bool wantsTrayIcon() const override { return m_options.trayIcon; }
    NoteApp &notes() override { return *this; }
    Pet &pet() override;
    QWidget *editor() const override { return m_editor; }
    bool editorVisible() const override;
    void raiseNotes() override;
    void exitProgram() override;

    // A signal ends the run: as the exit command, and typing not yet
    // committed in the editor is kept as a draft. Nothing waits on the user
    // for more than a few seconds.
    void endFromOutside();
    // The session is ending (or the event loop is): the pet, the records
    // and the draft are kept; what could not be is said on stderr.
    void keepAtSessionEnd();
    int exitCode() const { return m_exitCode; }

    // The run is being ended from outside (a signal, the end of the
    // session): typing not yet committed in the editor is kept as a draft.
    // Returns, for the user, what could not be kept: empty when the typing
    // is in the draft (or there was none).
    QString saveDraft();
    bool ending() const override { return m_ending; }

    // Lets go of the single-copy lock: the last step of a run that ends
    // without tearing down.
    void unlock();

    // A new note, as a double-click on the tray icon makes it (asked by
    // `petaro --new-note`), once the event loop runs.
    void requestNewNote();

    // StartupHost
    void loadNoteWindow(int n) override;
    void loadTrayHost() override;

private:
    void reportWriteError(const QString &file, const QString &reason);
    void tell(const QString &message);
    QString writeErrorText(const QString &file, const QString &reason) const;
    void resumeDraft();
    // Watches the data folder, where other programs (a sync tool, a backup)
    // may change the files, and takes in what they change.
    void watchDataFolder();
    void takeInOutsideChanges();
    void rewatch();
    QString keepAtEnd();
    void tellLostAtEnd(const QString &lost);
    // A message box, which closes itself while the session ends.
    void informUser(const QString &text);
    // On a first start: how to begin, in a balloon from the tray icon.
    void welcome();
    // A balloon from the tray icon. It takes the place of any earlier one,
    // so a peel's undo is no longer offered once another balloon shows.
    bool showBalloon(const QString &text, int msecs, const QString &clickLabel = {});

    AppOptions m_options;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<RandomSource> m_ownRandom;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Clock *m_clock = nullptr;
    RandomSource *m_random = nullptr;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<FolderSync> m_sync;
    std::unique_ptr<FolderWatch> m_watch;
    std::unique_ptr<InstanceLock> m_lock;
    QString m_dataDir;
    QString m_localDir;
    std::array<QPointer<NoteWindow>, FusenStore::FusenMax + 1> m_notes;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<NoteRequestListener> m_requests;
    std::unique_ptr<Pet> m_pet;
    QPointer<QWidget> m_editor;
    MenuChooser m_menuChooser;
    struct PeeledNote
    {
        int n = 0;
        FusenSlot slot;
        QByteArray record;
    };
    std::optional<PeeledNote> m_peeled; // while its balloon offers the undo
    bool m_reportingError = false;
    bool m_ending = false;
    bool m_exiting = false;
    bool m_sessionEnding = false;
    int m_exitCode = 0;
};

} // namespace petaro
