/*
 * Cleans text pasted or dropped into the box and cuts it to fit Longest before inserting it.
 * canInsertFromMimeData makes the same test as the start of pastableText, so data it refuses never
 * reaches insertFromMimeData.
 */
#include "notes/editorbox.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace petaro {

QString pastableText(const QMimeData *source)
{
    if (!source || source->formats().isEmpty() || !source->hasText())
        return {};
    QString text = source->text();
    text.remove(QChar(0));
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool EditorBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && !source->formats().isEmpty() && source->hasText();
}

void EditorBox::insertFromMimeData(const QMimeData *source)
{
    QString text = pastableText(source);
    if (text.isEmpty())
        return;
    // What the box keeps besides the selection the text replaces.
    const QTextCursor cursor = textCursor();
    // characterCount includes the final paragraph separator, hence the minus one: 8190 characters
    // with 10 selected gives kept 8180 and room 12.
    const qsizetype kept
        = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    const qsizetype room = qMax<qsizetype>(Longest - kept, 0);
    const bool cut = text.size() > room;
    if (cut) {
        qsizetype end = room;
        // A cut that would split a surrogate pair drops its high half too, so one fewer than room
        // can go in.
        if (end > 0 && text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    // With no room left nothing is inserted, and pasteCut reports 0.
    if (!text.isEmpty())
        insertPlainText(text);
    if (cut)
        emit pasteCut(int(text.size()));
}

} // namespace petaro
