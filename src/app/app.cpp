#include "app/app.h"

#include "core/draftfile.h"
#include "core/filenames.h"
#include "core/foldersync.h"
#include "notes/editorwindow.h"
#include "notes/noteeditor.h"
#include "notes/notewindow.h"
#include "pet/pet.h"
#include "platform/desktop/noterequest.h"
#include "platform/desktop/trayicon.h"
#include "platform/files/folderwatch.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/announce.h"
#include "platform/ui/sound.h"
#include "platform/ui/twips.h"
#include "tray/trayhost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace petaro {

App::App(AppOptions options)
    : m_options(std::move(options))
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
    m_core->fusen.onWriteError
        = [this](const QString &reason) { reportWriteError(kNoteFile, reason); };
    m_core->saru.onWriteError
        = [this](const QString &reason) { reportWriteError(kPetFile, reason); };
    m_core->fusen.onNotice = [this](const QString &message) { tell(message); };
    m_core->saru.onNotice = [this](const QString &message) { tell(message); };

    m_sync = std::make_unique<FolderSync>(m_core->fusen, m_core->saru, m_core->saruState);
    m_core->fusen.beforeWrite = [this](int n, const QByteArray &record, bool durable) {
        return m_sync->beforeNoteWrite(n, record, durable);
    };
    m_core->fusen.afterWrite
        = [this](int n, const QByteArray &record) { m_sync->noteWritten(n, record); };
    m_core->saru.beforeWrite = [this] { m_sync->beforePetWrite(); };
    m_sync->onNoteChanged = [this](int n) {
        // Place, size, look and text from the slot; shown or hidden as the
        // note is now in use or not.
        if (NoteWindow *note = FusenForms(n))
            note->Load();
    };
    m_sync->onNotice = [this](const QString &message) { tell(message); };
    m_sync->onWriteError
        = [this](const QString &file, const QString &reason) { reportWriteError(file, reason); };
}

App::~App()
{
    m_watch.reset();
    m_requests.reset();
    m_pet.reset();
    m_tray.reset();
    for (QPointer<NoteWindow> &w : m_notes)
        delete w.data();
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
        for (const QString &notice : folder.notices)
            tell(notice);
    } else {
        m_dataDir = m_options.dataDir;
    }
    m_localDir = localFolder(m_dataDir);
    FolderLock held = lockLocalFolder(m_localDir);
    if (!held.lock) {
        if (error)
            *error = held.error;
        return false;
    }
    m_lock = std::move(held.lock);
    // A backup is this computer's own: a sync tool must not carry it.
    m_core->fusen.file().setBackupPath(QDir(m_localDir).filePath(kNoteFile + kBackupSuffix));
    m_core->saru.file().setBackupPath(QDir(m_localDir).filePath(kPetFile + kBackupSuffix));
    if (!Main(*m_core, *this, m_dataDir, error))
        return false;
    m_sync->start(m_dataDir, m_localDir);
    watchDataFolder();
    if (!m_core->fusen.FusenFileExisted)
        QTimer::singleShot(0, this, &App::welcome);
    resumeDraft();
    return true;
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

void App::raiseNotes()
{
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        if (NoteWindow *note = FusenForms(n); note && note->isVisible())
            note->raise();
    }
    // The editor waits for an answer: it stays above the notes.
    if (editorVisible())
        m_editor->raise();
}

void App::watchDataFolder()
{
    if (!m_watch) {
        m_watch = std::make_unique<FolderWatch>();
        m_watch->setNameFilter([](QStringView name) {
            return name == kNoteFile || name == kPetFile || conflictCopyOf(name) != CopyOf::None;
        });
        connect(m_watch.get(), &FolderWatch::changed, this, &App::takeInOutsideChanges);
        // Conflict copies left while no copy of the program ran.
        QTimer::singleShot(0, this, &App::takeInOutsideChanges);
    }
    m_watch->watch(m_dataDir);
}

void App::takeInOutsideChanges()
{
    rewatch();
    m_sync->takeIn();
}

// The folder was deleted, then made again (by the user, or by a write of
// ours): the new one is watched.
void App::rewatch()
{
    if (m_watch && !m_watch->isWatching())
        m_watch->watch(m_dataDir);
}

void App::writeNote(int n, bool durable)
{
    const NoteWindow *w = FusenForms(n);
    fusen().FusenSlotToRec(n, w && w->isVisible());
    fusen().PutFusenRec(n, durable);
    rewatch();
}

void App::setMenuSinkiEnabled(bool enabled)
{
    if (m_tray)
        m_tray->setMenuSinkiEnabled(enabled);
}

QAction *App::popUp(QMenu &menu, const QPoint &at)
{
    return m_menuChooser ? m_menuChooser(menu) : menu.exec(at);
}

void App::savePet()
{
    saruStore().SaruStateToRec(saru());
    saruStore().PutSaruRec(1, true);
    rewatch();
}

void App::beep()
{
    if (m_options.beep)
        m_options.beep();
    else
        petaro::beep();
}

void App::SaruPause(PauseLength length)
{
    blockingPause(pauseMs(length, m_options.shortPauseMs));
}

void App::exitProgram()
{
    // Asked again (a second signal, say) while a failed save is being told:
    // the run ends now, with the same result.
    if (!m_exiting) {
        m_exiting = true;
        if (m_tray)
            m_tray->removeIcon();
        QStringList lost { keepAtEnd() };
        if (m_sessionEnding)
            lost << saveDraft();
        lost.removeAll(QString());
        if (!lost.isEmpty())
            tellLostAtEnd(lost.join(QStringLiteral("\n\n")));
    }
    QCoreApplication::exit(m_exitCode);
}

void App::endFromOutside()
{
    m_sessionEnding = true;
    exitProgram();
}

void App::keepAtSessionEnd()
{
    // An exit of ours has kept the records already, and told what it could
    // not; one for a signal has kept the draft too.
    const bool draftTold = m_exiting && m_sessionEnding;
    m_sessionEnding = true;
    QStringList kept { m_exiting ? QString() : keepAtEnd() };
    const QString draft = saveDraft();
    if (!draftTold)
        kept << draft;
    kept.removeAll(QString());
    const QString lost = kept.join(QStringLiteral("\n\n"));
    if (lost.isEmpty())
        return;
    m_exitCode = 1;
    std::fprintf(stderr, "%s\n", qUtf8Printable(lost));
    // Told from the event loop, if it still runs: the session waits on us.
    QTimer::singleShot(0, this, [this, lost] { informUser(lost); });
}

// The pet is kept at exit too, so changes since the pet window or the
// options dialog last closed are not lost, and every record written in the
// run, a drag's included, is waited onto the disk. A file deleted meanwhile
// (or its whole folder) is made again with what the run holds.
QString App::keepAtEnd()
{
    // What another program changed meanwhile is kept with ours; conflict
    // copies wait for the next start.
    m_sync->takeIn(false);
    QStringList lost;
    QString failure;
    auto report = std::exchange(
        m_core->saru.onWriteError, [&failure](const QString &reason) { failure = reason; });
    savePet();
    m_core->saru.onWriteError = std::move(report);
    if (!failure.isEmpty())
        lost << writeErrorText(kPetFile, failure)
                + QStringLiteral("\nおさるちゃんの最近の様子は保存されていません。");
    if (QString reason; !fusen().file().sync(&reason))
        lost << writeErrorText(kNoteFile, reason)
                + QStringLiteral("\nふせんの最近の変更は保存されていない可能性があります。");
    return lost.join(QStringLiteral("\n\n"));
}

// The loop that would show a write error is ending, so a failure is told
// here and now: on stderr, and in a box where one can be answered (Qt's own
// boxes need a screen to be drawn on; dialogs passed in answer for
// themselves). A failure makes the run end with 1.
void App::tellLostAtEnd(const QString &lost)
{
    m_exitCode = 1;
    const QString text = lost + QStringLiteral("\n\nペタロを終了します。");
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    const QString platform = QGuiApplication::platformName();
    if (!m_ownDialogs || (platform != u"offscreen" && platform != u"minimal"))
        informUser(text);
}

void App::informUser(const QString &text)
{
    // While the session ends nobody may be there to answer, and the session
    // waits on us: the box goes by itself after a few seconds.
    QTimer closer;
    if (m_sessionEnding) {
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->reject();
        });
        closer.start(SessionEndMessageMs);
    }
    m_dialogs->inform(nullptr, QStringLiteral("ペタロ"), text);
}

// Typing kept from the last run opens the editor again. A draft that could
// not be read was moved aside: the notes are as stored, and the user is told
// where it went.
void App::resumeDraft()
{
    DraftLoad loaded = loadDraft(m_localDir, FusenStore::FusenMax);
    if (!loaded.setAside.isEmpty()) {
        tell(QStringLiteral(
            "前回の書きかけ（Petaro.draft）を読めなかったので、次の名前で残しました。\n%1")
                 .arg(QDir::toNativeSeparators(loaded.setAside)));
    }
    if (!loaded.draft)
        return;
    const Draft draft = *loaded.draft;
    // An empty draft of a free slot brings nothing back: no blank note.
    if (m_core->fusen.slot(draft.slot).FusenInUse == 0 && !HasPrintableText(draft.text)) {
        removeDraft(m_localDir);
        return;
    }
    QTimer::singleShot(0, this, [this, draft] { FusenEditDraft(*this, draft.slot, draft.text); });
}

QString App::saveDraft()
{
    auto *editor = qobject_cast<EditorWindow *>(m_editor.data());
    if (!editor)
        return {};
    m_ending = true;
    if (petaro::saveDraft(m_localDir, { editor->slot(), editor->draftText() })
        || !editor->hasEdits())
        return {};
    return QStringLiteral("書きかけの文章を「%1」に保存できませんでした。\n"
                          "エディタで確定していない文章は保存されていません。")
        .arg(QDir::toNativeSeparators(m_localDir));
}

void App::unlock()
{
    m_lock.reset();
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
    // The program's own run (with its icon) takes `petaro --new-note`.
    if (m_options.trayIcon) {
        m_requests = NoteRequestListener::listen(m_localDir);
        if (m_requests)
            connect(
                m_requests.get(), &NoteRequestListener::noteRequested, this, &App::requestNewNote);
    }
}

void App::requestNewNote()
{
    // From the event loop: the editor it opens waits in a loop of its own.
    QTimer::singleShot(0, this, [this] {
        if (m_tray)
            m_tray->requestNewNote();
    });
}

void App::tell(const QString &message)
{
    // After start-up, from the event loop, so no start is held up.
    QTimer::singleShot(0, this, [this, message] { informUser(message); });
}

void App::notePeeled(int n, const FusenSlot &before, const QByteArray &record)
{
    // Only the last peel can be undone, and only from its balloon.
    if (!showBalloon(QStringLiteral("ペタロをはがしました。ここをクリックすると元に戻せます。"),
            10000, QStringLiteral("元に戻す")))
        return;
    m_peeled = PeeledNote { n, before, record };
}

void App::welcome()
{
    const QString text = QStringLiteral(
        "ダブルクリックで新しいペタロを貼れます。右クリックでメニューを開きます。");
    if (showBalloon(text, 10000) || !m_tray || !m_tray->trayIcon())
        return;
    // Early at login the tray may come after the program: the balloon waits
    // for the icon to go into it.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_tray->trayIcon(), &TrayIcon::enteredTray, this, [this, once, text] {
        disconnect(*once);
        showBalloon(text, 10000);
    });
}

bool App::showBalloon(const QString &text, int msecs, const QString &clickLabel)
{
    m_peeled.reset();
    // Read out as well: a balloon drawn by Qt is nothing a screen reader sees.
    announce(qApp, text);
    return m_tray && m_tray->showMessage(text, msecs, clickLabel);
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
    return peeled.record.size() != FusenRecordLength || store.putRecord(peeled.n, peeled.record);
}

void App::reportWriteError(const QString &file, const QString &reason)
{
    // Shown from the event loop, one at a time, so a failing write inside a
    // drag or a start-up loop does not stack up dialogs.
    if (m_reportingError)
        return;
    m_reportingError = true;
    const QString text = writeErrorText(file, reason);
    QTimer::singleShot(0, this, [this, text] {
        informUser(text
            + QStringLiteral("\n\nペタロはこのまま動き続けますが、"
                             "変更が保存されていない可能性があります。"));
        m_reportingError = false;
    });
}

QString App::writeErrorText(const QString &file, const QString &reason) const
{
    const QString path = QDir::toNativeSeparators(QDir(m_dataDir).filePath(file));
    return QStringLiteral("「%1」に保存できませんでした。\n%2").arg(path, reason);
}

} // namespace petaro
