#include "app/app.h"

#include "notes/notewindow.h"
#include "pet/pet.h"
#include "platform/twips.h"
#include "tray/trayhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QTimer>

#include <utility>

namespace petaro {

App::App(AppOptions options) : m_options(std::move(options))
{
    if (m_options.programDir.isEmpty())
        m_options.programDir = QCoreApplication::applicationDirPath();
    if (m_options.clock) {
        m_clock = m_options.clock;
    } else {
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
    if (m_options.random) {
        m_random = m_options.random;
    } else {
        m_ownRandom = std::make_unique<SequenceRandom>();
        m_random = m_ownRandom.get();
    }
    if (m_options.dialogs) {
        m_dialogs = m_options.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }

    Services services;
    services.clock = m_clock;
    services.random = m_random;
    services.screenTwips = [] { return twips::screenSize(); };
    m_core = std::make_unique<Core>(services);
    m_core->fusen.onWriteError = [this](const QString &reason) {
        reportWriteError(QStringLiteral("Petaro.ini"), reason);
    };
    m_core->saru.onWriteError = [this](const QString &reason) {
        reportWriteError(QStringLiteral("Saru.ini"), reason);
    };
}

App::~App()
{
    m_pet.reset();
    m_tray.reset();
    for (NoteWindow *&w : m_notes) {
        delete w;
        w = nullptr;
    }
}

bool App::start(QString *error)
{
    if (m_options.dataDir.isEmpty()) {
        const DataFolder folder = chooseDataFolder(m_options.programDir);
        if (folder.path.isEmpty()) {
            if (error)
                *error = folder.error;
            return false;
        }
        m_dataDir = folder.path;
    } else {
        m_dataDir = m_options.dataDir;
    }
    m_lock = lockDataFolder(m_dataDir);
    if (!m_lock) {
        if (error)
            *error = QStringLiteral("ペタロはすでに起動しています。");
        return false;
    }
    return Main(*m_core, *this, m_dataDir, error);
}

NoteWindow *App::FusenForms(int n) const
{
    if (n < 1 || n > FusenStore::FusenMax)
        return nullptr;
    return m_notes.at(size_t(n));
}

Pet &App::pet()
{
    if (!m_pet)
        m_pet = std::make_unique<Pet>(*this);
    return *m_pet;
}

bool App::editorVisible() const
{
    return m_editor && m_editor->isVisible();
}

void App::writeCurrentNote()
{
    FusenStore &store = fusen();
    const NoteWindow *w = FusenForms(store.FusenIndex);
    store.FusenSlotToRec(w && w->isVisible());
    store.PutFusenRec(store.FusenIndex);
}

void App::setMenuSinkiEnabled(bool enabled)
{
    if (m_tray)
        m_tray->setMenuSinkiEnabled(enabled);
}

void App::savePet()
{
    saruStore().SaruStateToRec(saru());
    saruStore().PutSaruRec(1);
}

void App::exitProgram()
{
    if (m_tray)
        m_tray->removeIcon();
    // The pet is kept at exit too, so changes since the pet window or the
    // options dialog last closed are not lost.
    savePet();
    QCoreApplication::exit(0);
}

void App::loadNoteWindow(int n)
{
    auto *w = new NoteWindow(*this, n);
    m_notes.at(size_t(n)) = w;
    w->Load();
    w->setTag(QString::number(n));
}

void App::loadTrayHost()
{
    m_tray = std::make_unique<TrayHost>(*this);
    connect(m_tray.get(), &TrayHost::messageClicked, this, &App::undoPeel);
    m_tray->Load();
}

void App::notePeeled(int n, const FusenSlot &before, const QByteArray &record)
{
    // Only the last peel can be undone, and only from its balloon.
    m_peeled.reset();
    if (!m_tray
        || !m_tray->showMessage(
            QStringLiteral("ペタロをはがしました。ここをクリックすると元に戻せます。"), 10000))
        return;
    m_peeled = PeeledNote { n, before, record };
}

bool App::undoPeel()
{
    if (!m_peeled)
        return false;
    const PeeledNote peeled = *std::exchange(m_peeled, std::nullopt);
    FusenStore &store = fusen();
    if (store.slot(peeled.n).FusenInUse != 0)
        return false;
    store.slot(peeled.n) = peeled.slot;
    NoteWindow *note = FusenForms(peeled.n);
    if (note) {
        // Place, size, look and text from the slot; shows the note when it
        // was showing.
        note->Load();
        if (note->isVisible())
            note->raise();
    }
    // The record as it was, byte for byte, whatever the window wrote.
    QString error;
    if (peeled.record.size() == FusenRecordLength && !store.file().write(peeled.n, peeled.record, &error)) {
        reportWriteError(QStringLiteral("Petaro.ini"), error);
        return false;
    }
    return true;
}

void App::reportWriteError(const QString &file, const QString &reason)
{
    // Shown from the event loop, one at a time, so a failing write inside a
    // drag or a start-up loop does not stack up dialogs.
    if (m_reportingError)
        return;
    m_reportingError = true;
    const QString path = QDir::toNativeSeparators(QDir(m_dataDir).filePath(file));
    QTimer::singleShot(0, this, [this, path, reason] {
        m_dialogs->inform(nullptr, QStringLiteral("ペタロ"),
                          QStringLiteral("「%1」に保存できませんでした。\n%2\n\n"
                                         "ペタロはこのまま動き続けますが、"
                                         "変更が保存されていない可能性があります。")
                              .arg(path, reason));
        m_reportingError = false;
    });
}

} // namespace petaro
