#pragma once

#include "core/startup.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/random.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <array>
#include <memory>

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

// The application object: owns the state of one run and every window.
class App : public QObject, public StartupHost
{
    Q_OBJECT

public:
    explicit App(AppOptions options = {});
    ~App() override;

    // Chooses the data folder, takes the single-copy lock and runs Main.
    // On failure returns false with a Japanese message.
    bool start(QString *error);

    Core &core() { return *m_core; }
    FusenStore &fusen() { return m_core->fusen; }
    SaruState &saru() { return m_core->saruState; }
    SaruStore &saruStore() { return m_core->saru; }
    Dialogs &dialogs() { return *m_dialogs; }
    Clock &clock() { return *m_clock; }
    RandomSource &random() { return *m_random; }
    const AppOptions &options() const { return m_options; }
    QString programDir() const { return m_options.programDir; }
    QString dataDir() const { return m_dataDir; }

    // Note window n (1 to 30); null before start-up loaded it.
    NoteWindow *FusenForms(int n) const;
    TrayHost *tray() const { return m_tray.get(); }
    Pet &pet();

    // The note editor while it is open, else null.
    QWidget *editor() const { return m_editor; }
    void setEditor(QWidget *editor) { m_editor = editor; }
    bool editorVisible() const;

    // FusenSlotToRec then PutFusenRec(FusenIndex): the current note's slot
    // goes to its record.
    void writeCurrentNote();

    // Saves the pet: SaruStateToRec then PutSaruRec(1).
    void savePet();

    // The exit command: removes the icon and ends the run.
    void exitProgram();

    // Lets go of the single-copy lock: the last step of a run that ends
    // without tearing down.
    void unlock();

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
    bool m_reportingError = false;
};

} // namespace petaro
