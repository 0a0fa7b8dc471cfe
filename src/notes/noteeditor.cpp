#include "notes/noteeditor.h"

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
void openEditor(NoteApp &app, int slot)
{
    const QPointer<NoteWindow> note = app.FusenForms(slot);
    Guarded<EditorWindow> editor(app, slot, note);
    app.setEditor(editor.get());
    const int result = editor->exec();
    app.setEditor(nullptr);
    if (result == QDialog::Accepted && note)
        note->showAndActivate();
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

    store.FusenIndex = first;
    FusenSlot &s = store.slot(first);
    s.FusenInUse = -1;
    const QDateTime now = app.clock().now();
    s.FusenDate = oleDate(now.date());
    s.FusenTime = fixedText(timeText(now.time()), FusenTimeWidth);
    s.FusenText = fixedText(QString(), FusenTextWidth);
    if (NoteWindow *note = app.FusenForms(first))
        note->showNew();
    openEditor(app, first);
}

void FusenEdit(NoteApp &app, int slot)
{
    app.fusen().FusenIndex = slot;
    openEditor(app, slot);
}

} // namespace petaro
