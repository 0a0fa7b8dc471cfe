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
    void keys_data();
    void keys();
    void editorBoxIsNamed();
    void fontDialogPartsAreNamed();
};

void TestNoteAccess::noteIsNamedText_data()
{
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
    QCOMPARE(w->label()->text().size(), FusenTextWidth);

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
    f.slot(1).FusenText = fixedText(QStringLiteral("後の文字"), FusenTextWidth);
    w->showStoredText();
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(w)->textInterface();
    QCOMPARE(text->text(0, -1), QStringLiteral("後の文字"));
}

void TestNoteAccess::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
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
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() + 300, w->height() + 300)));
    QString opened;
    QRect menuAt;
    bool done = false;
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
    QTimer::singleShot(0, this, [&] {
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        done = true;
    });
    QTRY_VERIFY(done);
    QTest::qWait(50);
    QCOMPARE(opened, opens);
    if (opens == u"menuMain")
        QVERIFY2(menuAt.topLeft() == w->mapToGlobal(w->label()->geometry().topLeft()),
            qPrintable(QStringLiteral("menu at %1,%2").arg(menuAt.x()).arg(menuAt.y())));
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
    QCOMPARE(lists.size(), 3);
    QStringList names;
    for (QListView *list : lists) {
        const QString name = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && !name.contains(u'&'), qPrintable(name));
        names << name;
    }
    names.removeDuplicates();
    QCOMPARE(names.size(), 3);
    int boxes = 0;
    for (QLineEdit *box : chooser->findChildren<QLineEdit *>()) {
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
