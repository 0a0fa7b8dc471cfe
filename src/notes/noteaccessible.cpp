#include "notes/noteaccessible.h"

#include "notes/notewindow.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace petaro {
namespace {

class NoteAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit NoteAccessible(NoteWindow *note)
        : QAccessibleWidget(note, QAccessible::EditableText, QStringLiteral("ペタロ"))
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("ペタロ");
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.editable = false;
        return s;
    }

    // The label inside is the note's text, given here whole; as a child of
    // its own it would say it again, padding and all.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    // QAccessibleTextInterface: the text, with nothing to select or edit.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = shown();
        const int start = qBound(0, startOffset, int(all.size()));
        const int end = endOffset < 0 ? int(all.size()) : qBound(start, endOffset, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString shown() const { return static_cast<const NoteWindow *>(widget())->shownText(); }
};

QAccessibleInterface *noteFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(NoteWindow::staticMetaObject.className()))
        if (auto *note = qobject_cast<NoteWindow *>(object))
            return new NoteAccessible(note);
    return nullptr;
}

} // namespace

void installNoteAccessibility()
{
    static const bool installed = (QAccessible::installFactory(noteFactory), true);
    Q_UNUSED(installed);
}

void noteTextChanged(NoteWindow *note, const QString &before)
{
    QAccessibleTextUpdateEvent event(note, 0, before, note->shownText());
    QAccessible::updateAccessibility(&event);
}

} // namespace petaro
