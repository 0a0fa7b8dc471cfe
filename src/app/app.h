#pragma once

#include "core/startup.h"
#include "notes/noteapp.h"
#include "pet/petapp.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/random.h"
#include "tray/trayapp.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QLockFile;

namespace petaro {

class NoteWindow;
class TrayHost;
class Pet;

// What a run is built from. Everything left empty takes the program's own:
// the system clock, the fixed-start random source, Qt's dialogs and the
// folder of the executable.
struct AppOptions
{
    QString programDir;
    QString dataDir;               // empty: chosen from programDir
    Clock *clock = nullptr;
    RandomSource *random = nullptr;
    Dialogs *dialogs = nullptr;
    bool trayIcon = true;          // false: no tray icon at all (widget tests)
};

// The run's object: owns the state of one run and every window, and gives
// each room of windows the narrow view of the run that it uses.
class App : public QObject,
            public StartupHost,
            public NoteApp,
            public PetApp,
            public TrayApp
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
    TrayHost *tray() const { return m_tray.get(); }

    // Shared by the rooms
    Dialogs &dialogs() override { return *m_dialogs; }
    SaruState &saru() override { return m_core->saruState; }

    // NoteApp
    FusenStore &fusen() override { return m_core->fusen; }
    void writeCurrentNote() override;
    NoteWindow *FusenForms(int n) const override;
    Clock &clock() override { return *m_clock; }
    void setEditor(QWidget *editor) override { m_editor = editor; }
    void setMenuSinkiEnabled(bool enabled) override;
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

    // TrayApp
    bool wantsTrayIcon() const override { return m_options.trayIcon; }
    NoteApp &notes() override { return *this; }
    Pet &pet() override;
    QWidget *editor() const override { return m_editor; }
    bool editorVisible() const override;
    void exitProgram() override;

    // StartupHost
    void loadNoteWindow(int n) override;
    void loadTrayHost() override;

private:
    void reportWriteError(const QString &file, const QString &reason);

    AppOptions m_options;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<RandomSource> m_ownRandom;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Clock *m_clock = nullptr;
    RandomSource *m_random = nullptr;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<QLockFile> m_lock;
    QString m_dataDir;
    std::array<NoteWindow *, FusenStore::FusenMax + 1> m_notes{};
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<Pet> m_pet;
    QPointer<QWidget> m_editor;
    struct PeeledNote
    {
        int n = 0;
        FusenSlot slot;
        QByteArray record;
    };
    std::optional<PeeledNote> m_peeled; // while its balloon offers the undo
    bool m_reportingError = false;
};

} // namespace petaro
