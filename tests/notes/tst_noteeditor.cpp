/*
 * Opens the note editor through the fixture's helpers and checks its layout, menus and edit
 * commands. It also covers the ways to commit, the close prompt, the byte budget, draft recovery
 * after a restart, and where a new note is placed. Results are checked both in the in-memory slot
 * (f.slot) and in what was written (f.record, f.recordBytes). Message boxes take their replies
 * from f.dialogs.scripted.yesNoAnswers and log their title and text in asked, so tests can check
 * both what was asked and in which order. initTestCase fixes the DPI so twip-to-pixel comparisons
 * are exact, and init empties the clipboard before every test function.
 */
#include "editorhelpers.h"
#include "notefixture.h"

#include "notes/editorwindow.h"
#include "notes/noteeditor.h"
#include "notes/notemenu.h"
#include "platform/ui/twips.h"
#include "tray/trayhost.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

using namespace petaro;

namespace {

// Stored with CR LF, as records keep line breaks; the editor shows it as one LF.
const QString Shopping = QStringLiteral("買い物\r\nmilk");

// Delivers a synthetic focus event straight to the widget, without moving real focus, so the test
// can pick the focus reason.
void sendFocus(QWidget *w, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent e(type, reason);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestNoteEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void opensCentredWithTheStoredText();
    void menus();
    void editMenuStates_data();
    void editMenuStates();
    void editCommands();
    void commitStoresAndWritesAtOnce_data();
    void editMenuClosedWithEscape();
    void commitStoresAndWritesAtOnce();
    void closePrompt_data();
    void closePrompt();
    void roomLeft_data();
    void roomLeft();
    void typingAtTheEndFits_data();
    void typingAtTheEndFits();
    void unchangedTextIsStoredAsLoaded();
    void comingBackKeepsTheEdits();
    void clearEmptiesTheBox();
    void escapeDoesNotClose();
    void draftSurvivesTheEndOfTheRun_data();
    void draftSurvivesTheEndOfTheRun();

    void newFusenTakesTheFirstFreeSlot();
    void newFusenMenuSinki_data();
    void newFusenMenuSinki();
    void thirtyFirstNoteIsRefused();
    void newNotesDoNotPileUp_data();
    void newNotesDoNotPileUp();
};

void TestNoteEditor::initTestCase()
{
    // With a fixed DPI, every twip size and position expected below converts to the same pixels on
    // any display.
    twips::setDpiOverride(96);
}

void TestNoteEditor::init()
{
    // Emptied before every test, so a paste state left by one test cannot leak into the next.
    QGuiApplication::clipboard()->clear();
}

void TestNoteEditor::opensCentredWithTheStoredText()
{
    NoteFixture f;
    f.startWithNote(2, Shopping);
    editNote(f, 2, [&](EditorWindow *editor) {
        QCOMPARE(editor->objectName(), QStringLiteral("formEdit"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("ペタロ"));
        QVERIFY(editor->isModal());
        QVERIFY(f.app->editorVisible());
        QVERIFY(!editor->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!editor->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(editor->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // The editor is 5025 by 3195 twips, centred on the screen.
        QCOMPARE(editor->size(), twips::toPixels(QSize(5025, 3195)));
        QCOMPARE(editor->pos(), twips::toPixels(twips::centred(QSize(5025, 3195))));
        QCOMPARE(f.store().FusenIndex, 2);

        QPlainTextEdit *text = box(editor);
        QCOMPARE(text->font().family(), QStringLiteral("IPAGothic"));
        QCOMPARE(text->font().pointSize(), 9);
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The stored text without its padding, the CR LF shown as one LF.
        QCOMPARE(text->toPlainText(), QStringLiteral("買い物\nmilk"));
        // Capacity is 512 bytes: 買い物 takes 6, the CR LF 2 and milk 4, so 500 are left.
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("lablNokori"))->text(),
            QStringLiteral("残り 500 バイト"));
        QCOMPARE(editor->bytesLeft(), 500);
        QVERIFY(text->hasFocus() || editor->focusWidget() == text);
    });
}

void TestNoteEditor::menus()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        QStringList top;
        for (QAction *a : editor->findChild<QMenuBar *>()->actions())
            top << a->objectName() + QLatin1Char('=') + a->text();
        // The edit menu's action has no object name, hence "=編集".
        QCOMPARE(top,
            (QStringList { QStringLiteral("menuFusen=ペタロ"), QStringLiteral("=編集"),
                QStringLiteral("menuClear=クリア") }));
        QMenu *edit = editor->findChild<QMenu *>(QStringLiteral("menuEdit"));
        QStringList items;
        for (QAction *a : edit->actions())
            items << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? "-" : a->text());
        QCOMPARE(items,
            (QStringList { QStringLiteral("menuUndo=元に戻す"), "menuLine1=-",
                QStringLiteral("menuCut=切り取り"), QStringLiteral("menuCopy=コピー"),
                QStringLiteral("menuPaste=貼り付け"), QStringLiteral("menuDelete=削除") }));
        // Edit items carry no shortcuts, so their keys stay with the text box.
        for (QAction *a : edit->actions())
            QVERIFY(a->shortcut().isEmpty());
    });
}

void TestNoteEditor::editMenuStates_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("clipboard"); // "text", "image" or empty
    // One character per action, in the order undo, cut, copy, paste, delete; a picture-only
    // clipboard must not enable paste.
    QTest::addColumn<QString>("enabled"); // undo, cut, copy, paste, delete as 0/1
    QTest::newRow("just opened") << false << false << ""
                                 << "00000";
    QTest::newRow("typed") << true << false << ""
                           << "10000";
    QTest::newRow("selection") << false << true << ""
                               << "01101";
    QTest::newRow("text on the clipboard") << false << false << "text"
                                           << "00010";
    QTest::newRow("only a picture on the clipboard") << false << false << "image"
                                                     << "00000";
    QTest::newRow("everything") << true << true << "text"
                                << "11111";
}

void TestNoteEditor::editMenuStates()
{
    QFETCH(bool, typed);
    QFETCH(bool, selected);
    QFETCH(QString, clipboard);
    QFETCH(QString, enabled);
    if (clipboard == QLatin1String("text")) {
        QGuiApplication::clipboard()->setText(QStringLiteral("貼る"));
    } else if (clipboard == QLatin1String("image")) {
        auto *data = new QMimeData;
        data->setImageData(QImage(4, 4, QImage::Format_RGB32));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        if (typed)
            text->insertPlainText(QStringLiteral("x"));
        if (selected) {
            QTextCursor c = text->textCursor();
            c.setPosition(0);
            c.setPosition(3, QTextCursor::KeepAnchor);
            text->setTextCursor(c);
        }
        QMenu *edit = editor->findChild<QMenu *>(QStringLiteral("menuEdit"));
        // Emitted by hand, as when the menu opens, so the states are refreshed without showing the
        // menu.
        emit edit->aboutToShow();
        QString states;
        for (const char *name : { "menuUndo", "menuCut", "menuCopy", "menuPaste", "menuDelete" })
            states += action(editor, name)->isEnabled() ? u'1' : u'0';
        QCOMPARE(states, enabled);
    });
}

void TestNoteEditor::editCommands()
{
    NoteFixture f;
    // Plain ASCII, so cursor positions equal character counts.
    f.records[1] = noteInUse(QStringLiteral("abcdef"));
    f.startWith();
    editNote(f, 1, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        const auto select = [&](int from, int to) {
            QTextCursor c = text->textCursor();
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            text->setTextCursor(c);
        };
        // Cut takes "ab", leaving "cdef"; copy takes "c"; delete removes the selected "c", leaving
        // "def"; paste puts "c" back; undo takes back only the paste.
        select(0, 2);
        action(editor, "menuCut")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
        QCOMPARE(text->toPlainText(), QStringLiteral("cdef"));
        select(0, 1);
        action(editor, "menuCopy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("c"));
        action(editor, "menuDelete")->trigger();
        QCOMPARE(text->toPlainText(), QStringLiteral("def"));
        action(editor, "menuPaste")->trigger();
        QCOMPARE(text->toPlainText(), QStringLiteral("cdef"));
        action(editor, "menuUndo")->trigger();
        QCOMPARE(text->toPlainText(), QStringLiteral("def"));
        // The slot is untouched until a commit.
        QCOMPARE(visiblePart(f.slot(1).FusenText), QStringLiteral("abcdef"));
    });
}

void TestNoteEditor::editMenuClosedWithEscape()
{
    // Shopping as the box shows it, with one LF.
    const QString Shopping2 = QStringLiteral("買い物\nmilk");
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        QVERIFY(QTest::qWaitForWindowActive(editor));
        text->setFocus();
        // Ctrl+End moves the cursor to the end, so "ab" is appended.
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral("ab"));
        auto *bar = editor->findChild<QMenuBar *>();
        QMenu *edit = editor->findChild<QMenu *>(QStringLiteral("menuEdit"));
        // Opens the edit menu through the bar, as the keyboard would.
        bar->setActiveAction(edit->menuAction());
        QTRY_VERIFY(edit->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!edit->isVisible());
        QCoreApplication::processEvents();

        // The next key reaches the box, and the menu opened again offers
        // what the box allows.
        QTest::keyClick(editor->focusWidget(), Qt::Key_C);
        QCOMPARE(text->toPlainText(), Shopping2 + QStringLiteral("abc"));
        bar->setActiveAction(edit->menuAction());
        QTRY_VERIFY(edit->isVisible());
        // The typing makes undo available once the menu is open again.
        QVERIFY(action(editor, "menuUndo")->isEnabled());
        edit->hide();
    });
}

// The menu's ペタロ, and Ctrl+Return or Ctrl+Enter from the text box.
void TestNoteEditor::commitStoresAndWritesAtOnce_data()
{
    QTest::addColumn<int>("key");
    // A key of 0 means the menu command instead of a key.
    QTest::newRow("menu ペタロ") << 0;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Enter);
}

void TestNoteEditor::commitStoresAndWritesAtOnce()
{
    QFETCH(int, key);
    NoteFixture f;
    f.startWithNote(3, Shopping);
    const QString typed = QStringLiteral("牛乳\nパン\n");
    editNote(f, 3, [&](EditorWindow *editor) {
        box(editor)->setPlainText(typed);
        f.store().FusenIndex = 3;
        if (key == 0) {
            action(editor, "menuFusen")->trigger();
        } else {
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QTest::keyClick(box(editor), Qt::Key(key), Qt::ControlModifier);
        }
        // Committing closes the editor straight away.
        QVERIFY(!editor->isVisible());
    });
    // The typed LFs are stored as CR LF, with the text padded to FusenTextWidth.
    const QString stored = fixedText(QStringLiteral("牛乳\r\nパン\r\n"), FusenTextWidth);
    QCOMPARE(f.slot(3).FusenText, stored);
    QCOMPARE(f.record(3).FusenText, stored);
    // -1 marks the note as in use in the written record.
    QCOMPARE(f.record(3).FusenInUse, qint16(-1));
    // A commit that fits asks nothing.
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
    // The note shows the new text.
    QCOMPARE(f.window(3)->label()->text(), QStringLiteral("牛乳\r\nパン\r\n"));
}

void TestNoteEditor::draftSurvivesTheEndOfTheRun_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed at the next start") << true;
    QTest::newRow("closed at the next start") << false;
}

void TestNoteEditor::draftSurvivesTheEndOfTheRun()
{
    QFETCH(bool, commit);
    NoteFixture f;
    f.startWithNote(3, Shopping);
    const QString stored = fixedText(Shopping, FusenTextWidth);
    const QString typed = QStringLiteral("書きかけ\nの文");
    const QString draftPath = f.localPath(QStringLiteral("Petaro.draft"));
    editNote(f, 3, [&](EditorWindow *editor) {
        box(editor)->setPlainText(typed);
        // As a termination signal or the end of the session does.
        f.app->saveDraft();
    });
    // Saving a draft leaves the record as it was.
    QCOMPARE(f.record(3).FusenText, stored);
    QVERIFY(QFileInfo::exists(draftPath));
    // The draft must not be readable by group or others.
    QCOMPARE(QFileInfo(draftPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The next start opens the editor on that note with the draft in the
    // box, not committed, and says so.
    f.app.reset();
    f.start();
    bool ran = false;
    // The editor opens during startup, so the checks run from the event loop; if none opened, ran
    // stays false and the wait below fails.
    QTimer::singleShot(0, [&] {
        EditorWindow *editor = openEditor(f);
        if (!editor)
            return;
        ran = true;
        QCOMPARE(editor->slot(), 3);
        QCOMPARE(box(editor)->toPlainText(), typed);
        // The remaining-bytes label mentions the draft.
        QVERIFY(editor->findChild<QLabel *>(QStringLiteral("lablNokori"))
                    ->text()
                    .contains(QStringLiteral("書きかけ")));
        // The draft is not in the slot until committed.
        QCOMPARE(f.slot(3).FusenText, stored);
        if (commit)
            action(editor, "menuFusen")->trigger();
        else
            editor->done(QDialog::Rejected);
    });
    QTRY_VERIFY(ran);
    QTRY_VERIFY(!f.app->editor());
    QCOMPARE(f.record(3).FusenText,
        commit ? fixedText(QStringLiteral("書きかけ\r\nの文"), FusenTextWidth) : stored);
    // The draft file is gone whether the draft was committed or thrown away.
    QVERIFY(!QFileInfo::exists(draftPath));
}

void TestNoteEditor::closePrompt_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes applies") << true;
    QTest::newRow("no keeps the old text") << false;
}

void TestNoteEditor::closePrompt()
{
    QFETCH(bool, yes);
    NoteFixture f;
    f.startWithNote(4, Shopping);
    // Kept so that the No answer can be shown to write nothing.
    const QByteArray before = f.recordBytes(4);
    f.dialogs.scripted.yesNoAnswers = { yes };
    editNote(f, 4, [&](EditorWindow *editor) {
        box(editor)->setPlainText(QStringLiteral("書き直し"));
        // close succeeds after either answer.
        QVERIFY(editor->close());
    });
    QCOMPARE(f.dialogs.scripted.asked,
        (QStringList { QStringLiteral("確認"), QStringLiteral("ペタロに反映させる？") }));
    if (yes) {
        QCOMPARE(f.slot(4).FusenText, fixedText(QStringLiteral("書き直し"), FusenTextWidth));
        QCOMPARE(f.record(4).FusenText, f.slot(4).FusenText);
        // Yes: the label shows the new text without its padding.
        QCOMPARE(f.window(4)->label()->text(), QStringLiteral("書き直し"));
    } else {
        QCOMPARE(f.slot(4).FusenText, fixedText(Shopping, FusenTextWidth));
        QCOMPARE(f.recordBytes(4), before);
        QCOMPARE(visiblePart(f.window(4)->label()->text()), Shopping);
    }
    // The note stays in use after either answer.
    QCOMPARE(f.slot(4).FusenInUse, qint16(-1));
}

void TestNoteEditor::roomLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("viaClosePrompt");
    // Bytes left, negative when over: 256 あ take 512 bytes and leave 0; 257 take 514 and give -2.
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("fits");
    const QString a256 = QString(256, QChar(u'あ'));
    const QString a257 = QString(257, QChar(u'あ'));
    QTest::newRow("256 double-byte characters fit") << a256 << false << 0 << true;
    QTest::newRow("257 are refused") << a257 << false << -2 << false;
    QTest::newRow("257 are refused at the close prompt too") << a257 << true << -2 << false;
    QTest::newRow("trailing spaces cost nothing") << a256 + QString(40, u' ') << false << 0 << true;
    // 255 + 2 for the CR LF + 255 = 512 bytes, so 0 left; one more y in the next row gives -1.
    QTest::newRow("a line break takes two bytes")
        << QString(255, u'x') + u'\n' + QString(255, u'y') << false << 0 << true;
    QTest::newRow("one byte too many after a line break")
        << QString(255, u'x') + u'\n' + QString(256, u'y') << true << -1 << false;
    // Bytes remain here, yet the emoji has no Shift-JIS form, so the text does not fit.
    QTest::newRow("a character Shift-JIS cannot hold")
        << QStringLiteral("顔😀") << false << 509 << false;
}

void TestNoteEditor::roomLeft()
{
    QFETCH(QString, text);
    QFETCH(bool, viaClosePrompt);
    QFETCH(int, left);
    QFETCH(bool, fits);
    NoteFixture f;
    f.startWithNote(2, Shopping);
    const QByteArray before = f.recordBytes(2);
    // One Yes for the rows that commit through the close prompt.
    f.dialogs.scripted.yesNoAnswers = { true };
    bool stayedOpen = false;
    editNote(f, 2, [&](EditorWindow *editor) {
        box(editor)->setPlainText(text);
        QCOMPARE(editor->bytesLeft(), left);
        const QString shown = editor->findChild<QLabel *>(QStringLiteral("lablNokori"))->text();
        QCOMPARE(shown,
            left >= 0 ? QStringLiteral("残り %1 バイト").arg(left)
                      : QStringLiteral("%1 バイト多すぎます").arg(-left));
        if (viaClosePrompt)
            editor->close();
        else
            action(editor, "menuFusen")->trigger();
        // A refused commit leaves the editor open with the text untouched.
        stayedOpen = editor->isVisible();
        if (stayedOpen)
            QCOMPARE(box(editor)->toPlainText(), text);
    });
    QCOMPARE(stayedOpen, !fits);
    if (fits) {
        // Trailing spaces are trimmed on both sides, and the expected LFs become CR LF as stored.
        QCOMPARE(rtrimSpaces(f.record(2).FusenText),
            rtrimSpaces(QString(text).replace(u'\n', QStringLiteral("\r\n"))));
    } else {
        QCOMPARE(f.recordBytes(2), before);
        QCOMPARE(f.slot(2).FusenText, fixedText(Shopping, FusenTextWidth));
        QVERIFY(f.dialogs.scripted.asked.size() >= 2);
        // The refusal shows a ペタロ title, then a message naming the 512-byte limit or the character
        // that cannot be stored.
        QCOMPARE(f.dialogs.scripted.asked.at(f.dialogs.scripted.asked.size() - 2),
            QStringLiteral("ペタロ"));
        const QString message = f.dialogs.scripted.asked.last();
        QVERIFY2(
            message.contains(QStringLiteral("512 バイト")) || message.contains(QStringLiteral("😀")),
            qPrintable(message));
    }
}

void TestNoteEditor::typingAtTheEndFits_data()
{
    // 0 means a click near the bottom of the viewport, below the last line.
    QTest::addColumn<int>("key"); // where the cursor is put before typing
    QTest::newRow("Ctrl+End") << int(Qt::Key_End);
    QTest::newRow("click below the text") << 0;
}

void TestNoteEditor::typingAtTheEndFits()
{
    QFETCH(int, key);
    NoteFixture f;
    f.startWithNote(2, Shopping);
    editNote(f, 2, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        if (key)
            QTest::keyClick(text, Qt::Key(key), Qt::ControlModifier);
        else
            QTest::mouseClick(
                text->viewport(), Qt::LeftButton, {}, QPoint(5, text->viewport()->height() - 5));
        QTest::keyClicks(text, QStringLiteral("abc"));
        // 500 bytes were left; "abc" takes 3, leaving 497.
        QCOMPARE(editor->bytesLeft(), 497);
        action(editor, "menuFusen")->trigger();
        QVERIFY(!editor->isVisible());
    });
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
    // In both cases the typing lands after "milk".
    QCOMPARE(f.record(2).FusenText, fixedText(Shopping + QStringLiteral("abc"), FusenTextWidth));
}

void TestNoteEditor::unchangedTextIsStoredAsLoaded()
{
    // Trailing NULs, a lone CR and a byte Shift-JIS cannot decode: shown as
    // well as the box can, and written back untouched when left alone.
    NoteFixture f;
    f.records[3] = noteInUse(QStringLiteral("a\rb"));
    // The hook receives each record's number and bytes and returns what gets loaded; only record 3
    // is altered.
    f.startWith([](int n, QByteArray bytes) {
        if (n == 3) {
            bytes[4] = '\x81'; // a lead byte followed by a space
            bytes[509] = '\0';
            bytes[510] = '\0';
        }
        return bytes;
    });
    const QByteArray before = f.recordBytes(3);
    editNote(f, 3, [&](EditorWindow *editor) {
        // The lone CR is shown as a line break.
        QCOMPARE(box(editor)->toPlainText().left(3), QStringLiteral("a\nb"));
        action(editor, "menuFusen")->trigger();
        QVERIFY(!editor->isVisible());
    });
    // A commit with no edits writes back the very bytes that were loaded.
    QCOMPARE(f.recordBytes(3), before);
}

void TestNoteEditor::comingBackKeepsTheEdits()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        const auto leaveAndComeBack = [&] {
            sendFocus(text, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            sendFocus(text, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        };

        // A menu, the menu bar, our own message box or another window: the
        // edits stay until the user commits or throws them away.
        text->setPlainText(QStringLiteral("途中"));
        // Focus leaving for a popup, the menu bar or any other reason must not throw the edits
        // away.
        sendFocus(text, QEvent::FocusOut, Qt::PopupFocusReason);
        sendFocus(text, QEvent::FocusIn, Qt::PopupFocusReason);
        sendFocus(text, QEvent::FocusOut, Qt::MenuBarFocusReason);
        sendFocus(text, QEvent::FocusIn, Qt::OtherFocusReason);
        leaveAndComeBack();
        QCOMPARE(text->toPlainText(), QStringLiteral("途中"));
        // Runs while the refusal message is up, sending focus out as the message box's window
        // would.
        f.dialogs.during = [&] { sendFocus(text, QEvent::FocusOut, Qt::ActiveWindowFocusReason); };
        text->setPlainText(QString(300, u'ー'));
        action(editor, "menuFusen")->trigger(); // refused: too long
        f.dialogs.during = {};
        sendFocus(text, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        // The refused text is still in the box once focus comes back.
        QCOMPARE(text->toPlainText(), QString(300, u'ー'));

        // Without edits the box shows the stored text again.
        text->setPlainText(QStringLiteral("買い物\nmilk"));
        // The box text now equals what was loaded, so it counts as unedited, and regaining focus
        // loads the slot's new text.
        f.slot(1).FusenText = fixedText(QStringLiteral("stored meanwhile"), FusenTextWidth);
        leaveAndComeBack();
        QCOMPARE(text->toPlainText(), QStringLiteral("stored meanwhile"));
    });
}

void TestNoteEditor::clearEmptiesTheBox()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        // Clear empties only the box and keeps focus there; the slot changes only at the commit
        // below.
        action(editor, "menuClear")->trigger();
        QCOMPARE(text->toPlainText(), QString());
        QCOMPARE(editor->focusWidget(), text);
        QCOMPARE(f.slot(1).FusenText, fixedText(Shopping, FusenTextWidth));
        action(editor, "menuFusen")->trigger();
    });
    // An empty commit stores 512 spaces and the note stays in use.
    QCOMPARE(f.slot(1).FusenText, QString(512, u' '));
    QCOMPARE(f.record(1).FusenInUse, qint16(-1));
    QVERIFY(f.window(1)->isVisible());
    QCOMPARE(f.window(1)->label()->text(), QString());
}

void TestNoteEditor::escapeDoesNotClose()
{
    NoteFixture f;
    f.startWithNote(1, Shopping);
    editNote(f, 1, [&](EditorWindow *editor) {
        // Escape in the box neither closes the editor nor prompts.
        QTest::keyClick(box(editor), Qt::Key_Escape);
        QVERIFY(editor->isVisible());
        QVERIFY(f.dialogs.scripted.asked.isEmpty());
    });
}

void TestNoteEditor::newFusenTakesTheFirstFreeSlot()
{
    NoteFixture f;
    // Slot 3 has an in-use flag other than -1 and still counts as taken, so the first free slot is
    // 4.
    f.records[1] = noteInUse(Shopping);
    f.records[2] = noteInUse(Shopping);
    f.records[3] = noteInUse(QStringLiteral("odd flag"));
    f.records[3].FusenInUse = 1;
    // 4500 by 3000 twips is 300 by 200 pixels at 96 dpi; the leftover text must not show in the
    // new note.
    f.records[4].FusenLeft = 4500;
    f.records[4].FusenTop = 3000;
    f.records[4].FusenText = fixedText(QStringLiteral("left over"), FusenTextWidth);
    f.startWith();
    QVERIFY(!f.window(4)->isVisible());
    int slotSeen = 0;
    withEditor(
        f, [&] { NewFusen(*f.app); },
        [&](EditorWindow *editor) {
            slotSeen = editor->slot();
            QCOMPARE(f.store().FusenIndex, 4);
            QVERIFY(f.window(4)->isVisible());
            QCOMPARE(f.window(4)->pos(), QPoint(300, 200));
            // 267 by 80 pixels is the 4000-twip width (266.7 rounded) by 1200 twips.
            QCOMPARE(f.window(4)->size(), QSize(267, 80));
            QCOMPARE(f.window(4)->label()->text(), QString());
            QCOMPARE(box(editor)->toPlainText(), QString());
            box(editor)->setPlainText(QStringLiteral("新しいメモ"));
            action(editor, "menuFusen")->trigger();
        });
    QCOMPARE(slotSeen, 4);
    const FusenSlot &s = f.slot(4);
    QCOMPARE(s.FusenInUse, qint16(-1));
    // The new note is stamped at creation, with the same stamp in the slot and in the record.
    QCOMPARE(s.FusenDate, oleDate(QDate(2024, 10, 1)));
    QCOMPARE(s.FusenTime, QStringLiteral("09:05:07"));
    // The commit wrote the whole new note.
    const FusenRecord written = f.record(4);
    QCOMPARE(written.FusenInUse, qint16(-1));
    QCOMPARE(written.FusenDate, oleDate(QDate(2024, 10, 1)));
    QCOMPARE(written.FusenTime, QStringLiteral("09:05:07"));
    QCOMPARE(visiblePart(written.FusenText), QStringLiteral("新しいメモ"));
    QCOMPARE(written.FusenLeft, 4500);
    // Free slots remain, so the new-note menu stays enabled.
    QVERIFY(f.app->tray()->menuSinkiEnabled());
}

void TestNoteEditor::newFusenMenuSinki_data()
{
    QTest::addColumn<int>("freeSlots");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addColumn<bool>("peeledFirst"); // the slot held a note, peeled this run
    QTest::newRow("two free: left alone") << 2 << true << false;
    QTest::newRow("one free: disabled") << 1 << false << false;
    QTest::newRow("a peeled note's slot") << 1 << false << true;
}

void TestNoteEditor::newFusenMenuSinki()
{
    QFETCH(int, freeSlots);
    QFETCH(bool, enabledAfter);
    QFETCH(bool, peeledFirst);
    NoteFixture f;
    // The slot the new note will take: slots 1 to taken - 1 are filled, so with 2 free slots one
    // is still free afterwards and the menu stays enabled, while with 1 free the new note takes
    // the last slot.
    const int taken = FusenStore::FusenMax - freeSlots + 1;
    for (int n = 1; n < taken + (peeledFirst ? 1 : 0); ++n)
        f.records[size_t(n)] = noteInUse(QString::number(n), 15 * n, 15 * n);
    f.startWith();
    if (peeledFirst) {
        f.store().FusenIndex = taken;
        // The popup menu answers with its Hagasu action instead of waiting for a user's choice.
        f.app->setMenuChooser(
            [](QMenu &menu) { return menu.findChild<QAction *>(QStringLiteral("Hagasu")); });
        FusenPopupMenu(*f.app);
        QCOMPARE(f.record(taken).FusenInUse, qint16(0));
    }
    // No at the close prompt.
    f.dialogs.scripted.yesNoAnswers = { false };
    int slotSeen = 0;
    withEditor(
        f, [&] { NewFusen(*f.app); },
        [&](EditorWindow *editor) {
            slotSeen = editor->slot();
            editor->close();
        });
    QCOMPARE(slotSeen, taken);
    QCOMPARE(f.app->tray()->menuSinkiEnabled(), enabledAfter);
    // Answered No: the new note stays, in use and blank, in the file too,
    // so it is there at the next start.
    QCOMPARE(f.slot(slotSeen).FusenInUse, qint16(-1));
    QVERIFY(f.window(slotSeen)->isVisible());
    QCOMPARE(f.record(slotSeen).FusenInUse, qint16(-1));
    // A restart shows the blank note was written to the file.
    f.app.reset();
    f.start();
    QVERIFY(f.window(slotSeen)->isVisible());
}

void TestNoteEditor::thirtyFirstNoteIsRefused()
{
    NoteFixture f;
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        f.records[size_t(n)] = noteInUse(QString::number(n), 15 * n, 15 * n);
    f.startWith();
    QCoreApplication::processEvents(); // activations from showing the notes
    // A value to check the refusal leaves untouched.
    f.store().FusenIndex = 7;
    bool editorOpened = false;
    // Closes an editor if one wrongly opens, so a modal editor cannot hang the test.
    QTimer::singleShot(0, [&] {
        if (QWidget *editor = f.app->editor()) {
            editorOpened = true;
            static_cast<QDialog *>(editor)->done(QDialog::Rejected);
        }
    });
    NewFusen(*f.app);
    QCoreApplication::processEvents();
    QVERIFY(!editorOpened);
    // The refusal is one message box: its title, then a text naming the 30-note limit.
    QCOMPARE(f.dialogs.scripted.asked.size(), 2);
    QCOMPARE(f.dialogs.scripted.asked.at(0), QStringLiteral("ペタロ"));
    QVERIFY(f.dialogs.scripted.asked.at(1).contains(QStringLiteral("30 枚まで")));
    QVERIFY(!f.app->tray()->menuSinkiEnabled());
    QCOMPARE(f.store().FusenIndex, 7);
}

// A new note over a visible one steps right and down, 20 pixels (300 twips
// at 96 dpi) at a time, staying on the screen; its record keeps the place.
void TestNoteEditor::newNotesDoNotPileUp_data()
{
    QTest::addColumn<QList<QPoint>>("visible"); // notes in use, in slots 1, 2, ...
    QTest::addColumn<QPoint>("stored"); // the free slot's place
    QTest::addColumn<QPoint>("opened");
    // Twips: the corner row stores the note so that its 4000 by 1200 twip size just meets the
    // screen's edge, and a step would leave the screen.
    const QSize screen = twips::screenSize();
    const QPoint corner(screen.width() - 4000, screen.height() - 1200);
    QTest::newRow("place free") << QList<QPoint> { { 1500, 1200 } } << QPoint(3000, 2400)
                                << QPoint(3000, 2400);
    QTest::newRow("over one note")
        << QList<QPoint> { { 3000, 2400 } } << QPoint(3000, 2400) << QPoint(3300, 2700);
    // 3000,2400, 3300,2700 and 3600,3000 are all taken, so three steps lead to 3900,3300.
    QTest::newRow("over a cascade")
        << QList<QPoint> { { 3300, 2700 }, { 3000, 2400 }, { 3600, 3000 } } << QPoint(3000, 2400)
        << QPoint(3900, 3300);
    QTest::newRow("a pixel apart is not over")
        << QList<QPoint> { { 3015, 2400 } } << QPoint(3000, 2400) << QPoint(3000, 2400);
    QTest::newRow("at the screen's corner: starts again at the top left")
        << QList<QPoint> { corner } << corner << QPoint(300, 300);
}

void TestNoteEditor::newNotesDoNotPileUp()
{
    QFETCH(QList<QPoint>, visible);
    QFETCH(QPoint, stored);
    QFETCH(QPoint, opened);
    NoteFixture f;
    int n = 0;
    for (const QPoint &p : visible)
        f.records[size_t(++n)] = noteInUse(QStringLiteral("note"), p.x(), p.y());
    // The free slot comes right after the visible notes.
    const int slot = n + 1;
    f.records[size_t(slot)].FusenLeft = stored.x();
    f.records[size_t(slot)].FusenTop = stored.y();
    f.startWith();
    withEditor(
        f, [&] { NewFusen(*f.app); },
        [&](EditorWindow *editor) {
            QCOMPARE(editor->slot(), slot);
            QCOMPARE(f.window(slot)->pos(), twips::toPixels(opened));
            action(editor, "menuFusen")->trigger();
        });
    // The record keeps the stepped place, not the stored one.
    QCOMPARE(QPoint(f.record(slot).FusenLeft, f.record(slot).FusenTop), opened);
    QCOMPARE(f.record(slot).FusenWidth, 4000);
    // The notes it stepped past stay where they were.
    for (int i = 1; i <= n; ++i)
        QCOMPARE(QPoint(f.record(i).FusenLeft, f.record(i).FusenTop), visible.at(i - 1));
}

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
