#include "notes/noteeditor.h"

#include "core/draftfile.h"
#include "core/fusenstore.h"
#include "notes/editorwindow.h"
#include "notes/noteapp.h"
#include "notes/notewindow.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/fixedtext.h"

namespace petaro {
namespace {

// The editor, made afresh for every opening and gone when it closes. A
// commit shows the note again, which brings its new text to the desktop.
void openEditor(NoteApp &app, int slot, const QString *draft = nullptr)
{
    const QPointer<NoteWindow> note = app.FusenForms(slot);
    Guarded<EditorWindow> editor(app, slot, note);
    if (draft)
        editor->restoreDraft(*draft);
    app.setEditor(editor.get());
    const int result = editor->exec();
    app.setEditor(nullptr);
    // The user has dealt with the typing; a draft kept as the run is being
    // ended from outside stays for the next start.
    if (!app.ending())
        removeDraft(app.dataDir());
    if (result == QDialog::Accepted && note)
        note->showAndActivate();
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
    if (NoteWindow *note = app.FusenForms(slot))
        note->showNew();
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
    openEditor(app, first);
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
