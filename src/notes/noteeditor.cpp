#include "notes/noteeditor.h"

#include "core/clock.h"
#include "core/draftfile.h"
#include "core/fusenstore.h"
#include "notes/editorwindow.h"
#include "notes/noteapp.h"
#include "notes/notewindow.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace petaro {
namespace {

// The editor, made afresh for every opening and gone when it closes. A
// commit shows the note again, which brings its new text to the desktop.
// The screen the editor opens on: the one that holds the note being edited,
// or for a new note the one the user is at (the pointer, over the icon).
const QScreen *editorScreen(const NoteWindow *note, bool fresh)
{
    if (!fresh && note && note->isVisible()) {
        if (const QScreen *s = QGuiApplication::screenAt(note->frameGeometry().center()))
            return s;
        return note->screen();
    }
    if (const QScreen *s = QGuiApplication::screenAt(QCursor::pos()))
        return s;
    return QGuiApplication::primaryScreen();
}

void openEditor(NoteApp &app, int slot, const QString *draft = nullptr, bool fresh = false)
{
    const QPointer<NoteWindow> note = app.FusenForms(slot);
    // A window of its own, not the note's: desktops leave a note's dialogs
    // out of their switchers (GNOME's Alt+Tab and overview), as the note is.
    // Should the note go meanwhile, the editor goes with it all the same.
    Guarded<EditorWindow> editor(app, slot, nullptr);
    if (note)
        QObject::connect(note, &QObject::destroyed, editor.get(), &QDialog::reject);
    if (const QScreen *screen = editorScreen(note, fresh))
        editor->move(twips::centredOn(screen->geometry(), twips::toTwips(editor->size())));
    if (draft)
        editor->restoreDraft(*draft);
    app.setEditor(editor.get());
    const int result = editor->exec();
    app.setEditor(nullptr);
    // The user has dealt with the typing; a draft kept as the run is being
    // ended from outside stays for the next start.
    if (!app.ending())
        removeDraft(app.localDir());
    if (result == QDialog::Accepted && note)
        note->showAndActivate();
}

// A new note opens at its slot's place unless a visible note already sits
// exactly there; then it steps right and down by about 20 pixels until the
// place is free. A step that would leave the screen starts again near the
// top-left corner, one step further right each time.
void cascade(NoteApp &app, int slot)
{
    FusenSlot &s = app.fusen().slot(slot);
    const auto taken = [&app, slot](const QPoint &tw) {
        const QPoint px = twips::toPixels(tw);
        for (int n = 1; n <= FusenStore::FusenMax; ++n) {
            const NoteWindow *other = n == slot ? nullptr : app.FusenForms(n);
            if (other && other->isVisible() && other->pos() == px)
                return true;
        }
        return false;
    };
    QPoint place(s.FusenLeft, s.FusenTop);
    if (!taken(place))
        return;
    const QPoint step(twips::toTwipsX(20), twips::toTwipsY(20));
    const QSize screen = twips::screenSize();
    int restarts = 0;
    for (int tries = 0; tries < 4 * FusenStore::FusenMax && taken(place); ++tries) {
        place += step;
        if (place.x() + s.FusenWidth > screen.width()
            || place.y() + s.FusenHeight > screen.height())
            place = QPoint(++restarts * step.x(), step.y());
    }
    s.FusenLeft = place.x();
    s.FusenTop = place.y();
}

// A free slot becomes a new note: in use, stamped now, empty, and shown.
void takeSlot(NoteApp &app, int slot)
{
    FusenStore &store = app.fusen();
    store.FusenIndex = slot;
    FusenSlot &s = store.slot(slot);
    s.FusenInUse = -1;
    const QDateTime now = app.clock().now();
    s.FusenDate = oleDate(now.date());
    s.FusenTime = fixedText(timeText(now.time()), FusenTimeWidth);
    s.FusenText = fixedText(QString(), FusenTextWidth);
    cascade(app, slot);
    if (NoteWindow *note = app.FusenForms(slot))
        note->showNew();
    // The first showing of a window stores its note; a slot peeled earlier
    // has a window that showed before, so the note is stored here, as in use
    // from now on whatever the editor's answer.
    app.writeNote(slot);
}

} // namespace

void NewFusen(NoteApp &app)
{
    FusenStore &store = app.fusen();
    int freeSlots = 0;
    int first = 0;
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        if (store.slot(n).FusenInUse != 0)
            continue;
        ++freeSlots;
        if (first == 0)
            first = n;
    }
    if (freeSlots < 2)
        app.setMenuSinkiEnabled(false);
    if (first == 0) {
        app.dialogs().inform(nullptr, QStringLiteral("ペタロ"),
            QStringLiteral("ペタロは %1 枚までしか貼れません。\n"
                           "新しく貼るには、どれかをはがしてください。")
                .arg(FusenStore::FusenMax),
            false);
        return;
    }

    takeSlot(app, first);
    openEditor(app, first, nullptr, true);
}

void FusenEdit(NoteApp &app, int slot)
{
    app.fusen().FusenIndex = slot;
    openEditor(app, slot);
}

void FusenEditDraft(NoteApp &app, int slot, const QString &draft)
{
    app.fusen().FusenIndex = slot;
    // A draft of a new note that was never committed: the note comes back.
    if (app.fusen().slot(slot).FusenInUse == 0)
        takeSlot(app, slot);
    openEditor(app, slot, &draft);
}

} // namespace petaro
