#pragma once

// Reaching the editor in a test: it runs modally, so a test acts on it from
// inside its loop.

#include "notefixture.h"
#include "notes/editorwindow.h"
#include "notes/noteeditor.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

namespace petaro {

inline EditorWindow *openEditor(NoteFixture &f)
{
    return qobject_cast<EditorWindow *>(f.app->editor());
}

inline QPlainTextEdit *box(QWidget *editor)
{
    return editor->findChild<QPlainTextEdit *>(QStringLiteral("textMsg"));
}

inline QAction *action(QWidget *editor, const char *name)
{
    return editor->findChild<QAction *>(QLatin1String(name));
}

// Runs `body` on the editor once the modal loop that `open` starts is
// running; whatever is still open afterwards is closed without a question.
inline void withEditor(NoteFixture &f, const std::function<void()> &open,
    const std::function<void(EditorWindow *)> &body)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        EditorWindow *editor = openEditor(f);
        if (!editor)
            return;
        ran = true;
        body(editor);
        if (openEditor(f) == editor && editor->isVisible())
            editor->done(QDialog::Rejected);
    });
    open();
    QVERIFY(ran);
    QVERIFY(!f.app->editor());
}

// The editor on note `slot`, as a double-click opens it.
inline void editNote(NoteFixture &f, int slot, const std::function<void(EditorWindow *)> &body)
{
    withEditor(
        f, [&] { FusenEdit(*f.app, slot); }, body);
}

} // namespace petaro
