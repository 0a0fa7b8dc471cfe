/*
 * Starts notes through NoteFixture and checks what the accessibility layer and the keyboard get
 * from them. It covers the note window's name, role and states, and the text interface's character
 * count. It checks the pieces returned for each boundary type at every offset, which keys open the
 * editor or the menu, and the accessible names inside the editor and the font dialog. Every test
 * that needs a note builds its own NoteFixture, so no test function sees another's state.
 * Data-driven slots read their rows with QFETCH from the matching _data function.
 */
#include "notefixture.h"

#include "notes/editorwindow.h"
#include "platform/ui/fontcolordialog.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

using namespace petaro;

// A note from the keyboard and through a screen reader's eyes.
class TestNoteAccess : public QObject
{
    Q_OBJECT

private slots:
    void noteIsNamedText_data();
    void noteIsNamedText();
    void textFollowsTheNote();
    void piecesTileTheText_data();
    void piecesTileTheText();
    void pieces_data();
    void pieces();
    void keys_data();
    void keys();
    void editorBoxIsNamed();
    void fontDialogPartsAreNamed();
};

void TestNoteAccess::noteIsNamedText_data()
{
    // Each row pairs a stored record with what a screen reader should get: in "two lines" the CR
    // LF is read as one LF and the trailing spaces are dropped.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::newRow("a word") << QStringLiteral("買い物リスト") << QStringLiteral("買い物リスト");
    QTest::newRow("two lines") << QStringLiteral("牛乳\r\nパン  ") << QStringLiteral("牛乳\nパン");
    QTest::newRow("blank") << QString() << QString();
}

// As it loads, the note's label holds the whole record, padding and all;
// what is read is what shows.
void TestNoteAccess::noteIsNamedText()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    NoteFixture f;
    NoteWindow *w = f.startWithNote(3, stored);
    QVERIFY(w);
    // The label holds exactly FusenTextWidth characters even for the blank row, so the shorter
    // length checked below comes from the accessible interface, not from the label.
    QCOMPARE(w->label()->text().size(), FusenTextWidth);

    // The interface is asked of the note window itself; the label is not exposed as a separate
    // child.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("ペタロ"));
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().readOnly);
    QVERIFY(iface->state().focusable);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(read.size()));
    QCOMPARE(text->text(0, text->characterCount()), read);
    // The label is not read a second time as a child of its own.
    QCOMPARE(iface->childCount(), 0);
}

// An edit committed, and the padding gone at the next activation: the text
// read changes with what shows.
void TestNoteAccess::textFollowsTheNote()
{
    NoteFixture f;
    NoteWindow *w = f.startWithNote(1, QStringLiteral("前"));
    // The stored text is replaced directly in the slot, bypassing the editor, and showStoredText
    // reloads it; an end offset of -1 then asks for the whole text.
    f.slot(1).FusenText = fixedText(QStringLiteral("後の文字"), FusenTextWidth);
    w->showStoredText();
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(w)->textInterface();
    QCOMPARE(text->text(0, -1), QStringLiteral("後の文字"));
}

namespace {
// Every boundary type the tiling test walks, NoBoundary included.
const QList<QAccessible::TextBoundaryType> allBoundaries { QAccessible::CharBoundary,
    QAccessible::WordBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
    QAccessible::LineBoundary, QAccessible::NoBoundary };

// A note showing `text` as is; the record's Shift-JIS holds no emoji.
QAccessibleTextInterface *noteShowing(NoteFixture &f, const QString &text)
{
    // Starts slot 1 blank and then sets the label by hand, so text a record cannot hold, such as
    // an emoji, can still be shown; returns nullptr when the fixture gives no window, which
    // callers check with QVERIFY.
    NoteWindow *w = f.startWithNote(1, QString());
    if (!w)
        return nullptr;
    w->label()->setText(text);
    return QAccessible::queryAccessibleInterface(w)->textInterface();
}

struct Piece
{
    QString text;
    // Both ends start at -2, outside any valid range, so an interface that leaves them unset fails
    // the range check.
    int start = -2;
    int end = -2;
};

Piece pieceOf(
    QAccessibleTextInterface *t, int which, int offset, QAccessible::TextBoundaryType type)
{
    Piece p;
    // A negative which asks for the piece before the offset, a positive one for the piece after,
    // and zero for the piece at it.
    if (which < 0)
        p.text = t->textBeforeOffset(offset, type, &p.start, &p.end);
    else if (which > 0)
        p.text = t->textAfterOffset(offset, type, &p.start, &p.end);
    else
        p.text = t->textAtOffset(offset, type, &p.start, &p.end);
    return p;
}
} // namespace

void TestNoteAccess::piecesTileTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese word") << QStringLiteral("日本語です");
    QTest::newRow("Latin and digits") << QStringLiteral("Meeting 10:00");
    QTest::newRow("Han only") << QStringLiteral("日本語");
    QTest::newRow("CR LF and 。") << QStringLiteral("a\r\nb。c");
    QTest::newRow("ends with a line break") << QStringLiteral("メモ。\n");
    QTest::newRow("empty") << QString();
    // The emoji takes two UTF-16 units, so offsets inside it must never be returned as piece ends.
    QTest::newRow("surrogate pair") << QStringLiteral("猿🐒です!");
}

// Every question at every offset, the end and beyond included, comes back
// (Qt's own answer never does for some of these) with a piece of the text:
// the pieces at each offset lay the text end to end, and the pieces before
// and after are their neighbours.
void TestNoteAccess::piecesTileTheText()
{
    QFETCH(QString, text);
    NoteFixture f;
    QAccessibleTextInterface *t = noteShowing(f, text);
    QVERIFY(t);
    const QString shown = t->text(0, -1);
    const int n = t->characterCount();
    // True when offset i falls between the two halves of one surrogate pair; offsets 0 and n can
    // never split one. In "猿🐒です!" the emoji spans 1..3, so only offset 2 splits it.
    const auto splitsPair = [&](int i) {
        return i > 0 && i < n && shown.at(i).isLowSurrogate() && shown.at(i - 1).isHighSurrogate();
    };
    for (QAccessible::TextBoundaryType type : allBoundaries) {
        // Offsets run from -1, which is read as the end, to n + 1, one past the end.
        for (int offset = -1; offset <= n + 1; ++offset) {
            const QString where = QStringLiteral("type %1 offset %2").arg(type).arg(offset);
            Piece pieces[3];
            for (int which = -1; which <= 1; ++which) {
                const Piece p = pieceOf(t, which, offset, type);
                pieces[which + 1] = p;
                QVERIFY2(0 <= p.start && p.start <= p.end && p.end <= n, qPrintable(where));
                QVERIFY2(!splitsPair(p.start) && !splitsPair(p.end), qPrintable(where));
                QCOMPARE(p.text, shown.mid(p.start, p.end - p.start));
            }
            const Piece &at = pieces[1];
            // For example, with n = 5 an offset of -1 is checked as offset 5.
            const int o = offset == -1 ? n : offset;
            // Past the end the piece at the offset must be empty, and the neighbour checks do not
            // apply.
            if (o > n) {
                QVERIFY2(at.text.isEmpty(), qPrintable(where));
                continue;
            }
            // The piece at o contains o, and before the end it must reach past o, so it covers the
            // character at o rather than ending there.
            QVERIFY2(at.start <= o && o <= at.end, qPrintable(where));
            if (o < n)
                QVERIFY2(o < at.end, qPrintable(where));
            const Piece &prior = pieces[0];
            // The piece before must be the piece at the character just ahead of this one; at the
            // start of the text it must be empty.
            if (at.start > 0) {
                const Piece expected = pieceOf(t, 0, at.start - 1, type);
                QCOMPARE(prior.text, expected.text);
                QCOMPARE(prior.start, expected.start);
            } else {
                QVERIFY2(prior.text.isEmpty(), qPrintable(where));
            }
            const Piece &next = pieces[2];
            if (!next.text.isEmpty())
                QCOMPARE(next.start, at.end);
            int start = -1;
            int end = -1;
            // The text carries no attributes, and the single attribute run spans the whole text
            // from 0 to n.
            QVERIFY(t->attributes(o, &start, &end).isEmpty());
            QCOMPARE(start, 0);
            QCOMPARE(end, n);
        }
        QString laid;
        // Walks the text by jumping to each piece's end; this ends only because the check above
        // keeps end > o, and the joined pieces must rebuild the text.
        for (int o = 0; o < n;) {
            const Piece p = pieceOf(t, 0, o, type);
            QCOMPARE(p.start, o);
            laid += p.text;
            o = p.end;
        }
        QCOMPARE(laid, shown);
    }
}

void TestNoteAccess::pieces_data()
{
    // Offsets count the text as read, where CR LF is one LF: in "a\r\nb。c", b is at 2. The
    // expected end is start plus the piece's length.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("which"); // -1 before, 0 at, 1 after
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("start");
    const QString meeting = QStringLiteral("Meeting 10:00");
    const QString nihongo = QStringLiteral("日本語です");
    const QString lines = QStringLiteral("a\r\nb。c");
    const QString monkey = QStringLiteral("猿🐒です");
    QTest::newRow("first word") << meeting << int(QAccessible::WordBoundary) << 0 << 0
                                << QStringLiteral("Meeting") << 0;
    QTest::newRow("last word at the end")
        << meeting << int(QAccessible::WordBoundary) << 0 << 13 << QStringLiteral("00") << 11;
    QTest::newRow("Han word") << nihongo << int(QAccessible::WordBoundary) << 0 << 0
                              << QStringLiteral("日本語") << 0;
    QTest::newRow("kana word after it")
        << nihongo << int(QAccessible::WordBoundary) << 1 << 1 << QStringLiteral("です") << 3;
    QTest::newRow("no character at the end")
        << nihongo << int(QAccessible::CharBoundary) << 0 << 5 << QString() << 5;
    QTest::newRow("last character before the end")
        << nihongo << int(QAccessible::CharBoundary) << -1 << 5 << QStringLiteral("す") << 4;
    QTest::newRow("sentence at the end")
        << QStringLiteral("日本語") << int(QAccessible::SentenceBoundary) << 0 << 3
        << QStringLiteral("日本語") << 0;
    QTest::newRow("sentence after a line")
        << lines << int(QAccessible::SentenceBoundary) << 0 << 2 << QStringLiteral("b。") << 2;
    QTest::newRow("first line") << lines << int(QAccessible::LineBoundary) << 0 << 1
                                << QStringLiteral("a\n") << 0;
    QTest::newRow("paragraph after")
        << lines << int(QAccessible::ParagraphBoundary) << 1 << 0 << QStringLiteral("b。c") << 2;
    QTest::newRow("no line after a last break")
        << QStringLiteral("a\n") << int(QAccessible::LineBoundary) << 0 << 2 << QString() << 2;
    // Offset 2 lies inside the emoji, which occupies 1..3, so the whole pair comes back from 1.
    QTest::newRow("whole pair") << monkey << int(QAccessible::CharBoundary) << 0 << 2
                                << QStringLiteral("🐒") << 1;
    QTest::newRow("the whole text")
        << monkey << int(QAccessible::NoBoundary) << 0 << 3 << monkey << 0;
}

void TestNoteAccess::pieces()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(int, which);
    QFETCH(int, offset);
    QFETCH(QString, piece);
    QFETCH(int, start);
    NoteFixture f;
    QAccessibleTextInterface *t = noteShowing(f, text);
    QVERIFY(t);
    const Piece p = pieceOf(t, which, offset, QAccessible::TextBoundaryType(type));
    QCOMPARE(p.text, piece);
    QCOMPARE(p.start, start);
    QCOMPARE(p.end, start + int(piece.size()));
}

void TestNoteAccess::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The object name of the popup or modal window that should open; empty when the key must open
    // nothing.
    QTest::addColumn<QString>("opens"); // the window that opens, or none
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier)
                            << QStringLiteral("formEdit");
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                           << QStringLiteral("formEdit");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier)
                              << QStringLiteral("menuMain");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                               << QStringLiteral("menuMain");
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier) << QString();
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QString();
}

// On the active note, the keys do what the mouse does: the menu opens at
// the note, not at the pointer, far away.
void TestNoteAccess::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    NoteFixture f;
    NoteWindow *w = f.startWithNote(2, QStringLiteral("メモ"));
    f.activate(2);
    // Puts the pointer well outside the note, so a menu placed at the pointer would fail the
    // position check below.
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() + 300, w->height() + 300)));
    QString opened;
    QRect menuAt;
    bool done = false;
    // Polls every 10 ms for a popup or modal window, records its name and, for a popup, its
    // geometry, then closes it so a nested event loop started by the key can return.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = popup->objectName();
            menuAt = popup->geometry();
            popup->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    watch.start(10);
    // The key is sent from a zero-delay timer and done is set only after keyClick returns, so the
    // test waits through whatever the key opened.
    QTimer::singleShot(0, this, [&] {
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        done = true;
    });
    QTRY_VERIFY(done);
    // Gives the watch a few more ticks to see a window that opens late.
    QTest::qWait(50);
    QCOMPARE(opened, opens);
    // The menu's top-left corner must match the label's top-left in global coordinates.
    if (opens == u"menuMain")
        QVERIFY2(menuAt.topLeft() == w->mapToGlobal(w->label()->geometry().topLeft()),
            qPrintable(QStringLiteral("menu at %1,%2").arg(menuAt.x()).arg(menuAt.y())));
    // Handling the key leaves note 2 as the current slot.
    QCOMPARE(f.store().FusenIndex, 2);
}

void TestNoteAccess::editorBoxIsNamed()
{
    NoteFixture f;
    f.startWithNote(1, QStringLiteral("メモ"));
    EditorWindow editor(*f.app, 1);
    auto *box = editor.findChild<QPlainTextEdit *>(QStringLiteral("textMsg"));
    QVERIFY(box);
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
        QStringLiteral("ペタロの本文"));
}

// Each list and box is named by the label over it, without its mnemonic.
void TestNoteAccess::fontDialogPartsAreNamed()
{
    FontChoice preset;
    preset.face = QStringLiteral("IPAGothic");
    preset.size = 9;
    FontColorDialog dialog(preset);
    QFontDialog *chooser = dialog.fontChooser();
    const QList<QListView *> lists = chooser->findChildren<QListView *>();
    // The chooser must hold exactly three list views.
    QCOMPARE(lists.size(), 3);
    QStringList names;
    for (QListView *list : lists) {
        const QString name = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && !name.contains(u'&'), qPrintable(name));
        names << name;
    }
    // All three names must differ, so no list shares a name with another.
    names.removeDuplicates();
    QCOMPARE(names.size(), 3);
    int boxes = 0;
    for (QLineEdit *box : chooser->findChildren<QLineEdit *>()) {
        // Only line edits that hand their focus to a list count; each must carry the name of its
        // list, and exactly two do.
        if (!qobject_cast<QListView *>(box->focusProxy()))
            continue;
        ++boxes;
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
            box->focusProxy()->accessibleName());
    }
    QCOMPARE(boxes, 2);
}

QTEST_MAIN(TestNoteAccess)
#include "tst_noteaccess.moc"
