#include "notes/noteaccessible.h"

#include "notes/notewindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>

#include <algorithm>

namespace petaro {
namespace {

// The text's pieces for a reader that asks by character, word, sentence or
// line. Qt's own answer walks QTextBoundaryFinder and, for some texts, never
// comes back (a Japanese word at offset 0, the last word, the last
// sentence); these loops each move forward at every step.

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// CR LF is one line break.
int lineBreakLength(const QString &s, int i)
{
    if (i >= s.size() || !isLineBreak(s.at(i)))
        return 0;
    return s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n' ? 2 : 1;
}

// A surrogate pair is one character: no piece begins or ends inside one.
int charLength(const QString &s, int i)
{
    return i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate() ? 2 : 1;
}

char32_t codePointAt(const QString &s, int i)
{
    return charLength(s, i) == 2 ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
}

// Japanese has no spaces: a word is a run of one script, so 日本語です reads
// as 日本語 and です.
enum class WordKind { None, Other, Han, Hiragana, Katakana };

WordKind wordKind(char32_t c, WordKind before)
{
    // ー and the voicing marks lengthen or change the kana before them.
    const bool continues = c == U'ー' || c == U'ｰ' || QChar::script(c) == QChar::Script_Inherited;
    if (continues && before != WordKind::None)
        return before;
    switch (QChar::script(c)) {
    case QChar::Script_Han: return WordKind::Han;
    case QChar::Script_Hiragana: return WordKind::Hiragana;
    case QChar::Script_Katakana: return WordKind::Katakana;
    default: break;
    }
    const QChar::Category cat = QChar::category(c);
    const bool mark = cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
        || cat == QChar::Mark_Enclosing;
    return QChar::isLetterOrNumber(c) || mark ? WordKind::Other : WordKind::None;
}

bool endsSentence(const QString &s, int i)
{
    const QChar c = s.at(i);
    if (c == u'。' || c == u'．' || c == u'！' || c == u'？')
        return true;
    // "10.5" and "a.b" go on; a full stop ends a sentence before a space.
    if (c == u'.' || c == u'!' || c == u'?')
        return i + 1 == s.size() || s.at(i + 1).isSpace();
    return false;
}

bool closesQuote(QChar c)
{
    return c == u'」' || c == u'』' || c == u'）' || c == u')' || c == u'"' || c == u'\''
        || c == u'”' || c == u'’';
}

// Where the pieces meet: 0, ..., s.size(), rising.
QList<int> boundaries(const QString &s, QAccessible::TextBoundaryType type)
{
    const int n = int(s.size());
    QList<int> b { 0 };
    switch (type) {
    case QAccessible::CharBoundary:
        for (int i = 0; i < n; i += charLength(s, i))
            b << i;
        break;
    case QAccessible::WordBoundary: {
        WordKind previous = WordKind::None;
        for (int i = 0; i < n; i += charLength(s, i)) {
            const WordKind kind = wordKind(codePointAt(s, i), previous);
            if (kind != previous)
                b << i;
            previous = kind;
        }
        break;
    }
    case QAccessible::SentenceBoundary:
        for (int i = 0; i < n;) {
            if (const int br = lineBreakLength(s, i)) {
                i += br;
                b << i;
            } else if (endsSentence(s, i)) {
                ++i;
                while (i < n && (endsSentence(s, i) || closesQuote(s.at(i))))
                    ++i;
                while (i < n && s.at(i).isSpace() && !isLineBreak(s.at(i)))
                    ++i;
                // A line break right after goes with the sentence.
                if (lineBreakLength(s, i) == 0)
                    b << i;
            } else {
                ++i;
            }
        }
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // The note wraps nothing: its lines are its paragraphs.
        for (int i = 0; i < n;) {
            const int br = lineBreakLength(s, i);
            i += br ? br : 1;
            if (br)
                b << i;
        }
        break;
    case QAccessible::NoBoundary:
    default: break;
    }
    // A word at the start marks 0 again; the end is marked at most once.
    b.erase(std::unique(b.begin(), b.end()), b.end());
    if (b.last() != n)
        b << n;
    return b;
}

// The piece at, before (-1) or after (+1) the offset. At the end there is
// no character, nor a line after a last line break; the last word,
// sentence or line runs up to the end and is the one there.
QString pieceOf(const QString &s, int offset, QAccessible::TextBoundaryType type, int step,
    int *startOffset, int *endOffset)
{
    const int n = int(s.size());
    if (offset == -1) // Qt's "the end"
        offset = n;
    const int at = qBound(0, offset, n);
    *startOffset = *endOffset = at;
    if (at != offset)
        return {};
    const QList<int> b = boundaries(s, type);
    const int pieces = int(b.size()) - 1;
    int k = int(std::upper_bound(b.begin(), b.end(), at) - b.begin()) - 1;
    if (at == n) {
        const bool lines
            = type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
        const bool nothingAtEnd
            = type == QAccessible::CharBoundary || (lines && n > 0 && isLineBreak(s.back()));
        k = nothingAtEnd || pieces == 0 ? pieces : pieces - 1;
    }
    k += step;
    if (k < 0 || k >= pieces) {
        // Nothing before the first piece or after the last: the empty
        // place is the text's start or end, never inside a surrogate pair.
        if (step != 0)
            *startOffset = *endOffset = step < 0 ? 0 : n;
        return {};
    }
    *startOffset = b.at(k);
    *endOffset = b.at(k + 1);
    return s.mid(*startOffset, *endOffset - *startOffset);
}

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
    // One run, plain, over the whole text: an empty run would have a reader
    // stop one short of the end.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
        int *endOffset) const override
    {
        return pieceOf(shown(), offset, type, 0, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
        int *endOffset) const override
    {
        return pieceOf(shown(), offset, type, -1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
        int *endOffset) const override
    {
        return pieceOf(shown(), offset, type, 1, startOffset, endOffset);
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
