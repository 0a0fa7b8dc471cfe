#include "notes/editorwindow.h"

#include "core/draftfile.h"
#include "core/fusenstore.h"
#include "notes/editorbox.h"
#include "notes/noteapp.h"
#include "notes/notewindow.h"
#include "platform/desktop/inputfocus.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"
#include "platform/ui/appicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace petaro {
namespace {

const QSize DesignSize(5025, 3195); // twips
const QString Caption = QStringLiteral("ペタロ");
// The typing is kept this long after the last change, and while the user
// types on and on, at least this often.
constexpr int DraftPauseMs = 1500;
constexpr qint64 DraftLongestMs = 10000;

// Line breaks are CR LF in the slot and LF in the box.
QString toBox(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString fromBox(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The part of a text that takes room in the record: trailing spaces are the
// field's own padding and cost nothing.
int bytesUsed(const QString &stored)
{
    return sjis::byteLength(rtrimSpaces(stored));
}

// Characters that code page 932 has no form for (they would be stored as
// '?'), each named once.
QString unstorableCharacters(const QString &text)
{
    QString found;
    const QList<uint> points = text.toUcs4();
    for (const char32_t cp : points) {
        const QString ch = QString::fromUcs4(&cp, 1);
        if (ch != QStringLiteral("?") && sjis::encode(ch) == "?" && !found.contains(ch))
            found += ch;
    }
    return found;
}

} // namespace

EditorWindow::EditorWindow(NoteApp &app, int slot, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_app(app)
    , m_slot(slot)
{
    setObjectName(QStringLiteral("formEdit"));
    setWindowTitle(Caption);
    setWindowIcon(petaroEditorIcon());
    setModal(true);

    m_text = new EditorBox(this);
    m_text->setObjectName(QStringLiteral("textMsg"));
    m_text->setAccessibleName(QStringLiteral("ペタロの本文"));
    m_text->setFont(faceFont(QStringLiteral("ＭＳ ゴシック"), 9));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->installEventFilter(this);

    m_room = new QLabel(this);
    m_room->setObjectName(QStringLiteral("lablNokori"));
    m_room->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_room->setContentsMargins(4, 1, 4, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_room);
    buildMenus();
    layout->setMenuBar(findChild<QMenuBar *>());

    // Each opening starts at the design size, centred on the screen.
    resize(twips::toPixels(DesignSize));
    move(twips::toPixels(twips::centred(DesignSize)));

    connect(m_text, &QPlainTextEdit::textChanged, this, &EditorWindow::updateRoom);
    // After the paste is done, not inside it.
    connect(m_text, &EditorBox::pasteCut, this, &EditorWindow::tellPasteCut, Qt::QueuedConnection);

    m_draftTimer = new QTimer(this);
    m_draftTimer->setObjectName(QStringLiteral("draftTimer"));
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(DraftPauseMs);
    connect(m_draftTimer, &QTimer::timeout, this, &EditorWindow::keepDraft);
    connect(m_text, &QPlainTextEdit::textChanged, this, &EditorWindow::scheduleDraft);
    connect(this, &QDialog::finished, m_draftTimer, &QTimer::stop);
    reloadText();
    m_text->setFocus();
}

EditorWindow::~EditorWindow()
{
    // The box outlives this part of the window for a moment; what it does
    // then (an input method's pre-edit dropped as it loses the focus) must
    // not reach a window already half gone.
    m_text->removeEventFilter(this);
    disconnect(m_text, nullptr, this, nullptr);
}

void EditorWindow::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    // In the window, where its two commands sit beside the Edit menu, also
    // on desktops that gather menus into a global bar.
    bar->setNativeMenuBar(false);

    QAction *fusen = bar->addAction(QStringLiteral("ペタロ"));
    fusen->setObjectName(QStringLiteral("menuFusen"));
    connect(fusen, &QAction::triggered, this, &EditorWindow::commit);
    // Ctrl+Return (and Ctrl+Enter on the keypad) commits as the menu does;
    // the menu bar itself stays without shortcuts.
    auto *commitKeys = new QShortcut(this);
    commitKeys->setObjectName(QStringLiteral("commitKeys"));
    commitKeys->setKeys(
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    connect(commitKeys, &QShortcut::activated, fusen, &QAction::trigger);

    m_editMenu = bar->addMenu(QStringLiteral("編集"));
    m_editMenu->setObjectName(QStringLiteral("menuEdit"));
    connect(m_editMenu, &QMenu::aboutToShow, this, &EditorWindow::EditMenuRefresh);
    // Closed with Escape, the menu leaves the keyboard with the menu bar,
    // which would eat the next key: the box takes it back.
    connect(m_editMenu, &QMenu::aboutToHide, this, [this, bar] {
        QTimer::singleShot(0, this, [this, bar] {
            if (focusWidget() == bar)
                m_text->setFocus(Qt::OtherFocusReason);
        });
    });
    const auto item = [this](const char *name, const QString &caption, auto handler) {
        QAction *a = m_editMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    m_undo = item("menuUndo", QStringLiteral("元に戻す"), [this] { m_text->undo(); });
    m_editMenu->addSeparator()->setObjectName(QStringLiteral("menuLine1"));
    m_cut = item("menuCut", QStringLiteral("切り取り"), [this] { m_text->cut(); });
    m_copy = item("menuCopy", QStringLiteral("コピー"), [this] { m_text->copy(); });
    m_paste = item("menuPaste", QStringLiteral("貼り付け"), [this] { m_text->paste(); });
    m_delete = item("menuDelete", QStringLiteral("削除"), [this] { deleteSelection(); });

    QAction *clear = bar->addAction(QStringLiteral("クリア"));
    clear->setObjectName(QStringLiteral("menuClear"));
    connect(clear, &QAction::triggered, this, &EditorWindow::clearBox);
}

void EditorWindow::EditMenuRefresh()
{
    // The menu bar is no control of its own: while it holds the keyboard
    // the box is still the one the commands work on.
    QWidget *active = focusWidget();
    if (qobject_cast<QMenuBar *>(active))
        active = m_text;
    auto *box = qobject_cast<QPlainTextEdit *>(active);
    if (!box) {
        for (QAction *a : { m_undo, m_cut, m_copy, m_paste, m_delete })
            a->setEnabled(false);
        return;
    }
    m_undo->setEnabled(box->document()->isUndoAvailable());
    const bool selected = box->textCursor().hasSelection();
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
    m_delete->setEnabled(selected);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    m_paste->setEnabled(clip && clip->hasText());
}

// When the user comes back to the box from another window it shows the
// stored text again, unless it holds edits not yet committed: those are
// thrown away only by the user's own choice (No at the close prompt,
// クリア). Our own message boxes, menus and the menu bar take the focus only
// for a moment.
bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::FocusOut) {
            const auto *e = static_cast<QFocusEvent *>(event);
            if (e->reason() == Qt::ActiveWindowFocusReason && !m_ownDialogOpen)
                m_leftWindow = true;
        } else if (event->type() == QEvent::FocusIn) {
            const auto *e = static_cast<QFocusEvent *>(event);
            if (e->reason() == Qt::ActiveWindowFocusReason && m_leftWindow) {
                m_leftWindow = false;
                if (!hasEdits())
                    reloadText();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void EditorWindow::restoreDraft(const QString &text)
{
    m_restored = true;
    m_draftKept = true;
    m_filling = true;
    m_text->setPlainText(toBox(text));
    m_filling = false;
    updateRoom();
}

void EditorWindow::tellPasteCut(int kept)
{
    if (kept == 0) {
        tell(QStringLiteral("これ以上は貼り付けられません。"));
        return;
    }
    tell(QStringLiteral("貼り付ける文章が長すぎるので、はじめの %1 文字だけを貼り付けました。")
             .arg(kept));
}

// A change waits for a pause in the typing before it is kept, so keys cost
// no writes and an editor nobody types into costs nothing.
void EditorWindow::scheduleDraft()
{
    if (m_filling)
        return;
    if (!m_draftTimer->isActive())
        m_typingSince.start();
    else if (m_typingSince.elapsed() >= DraftLongestMs)
        return; // due now: typing on does not put it off again
    m_draftTimer->start();
}

// The typing goes to the draft file, so that it comes back at the next start
// however this run ends. Typing undone back to the stored text needs none.
void EditorWindow::keepDraft()
{
    // A run being ended keeps its draft itself.
    if (m_app.ending())
        return;
    if (hasEdits()) {
        const bool kept = saveDraft(m_app.localDir(), { m_slot, draftText() });
        m_draftKept = kept || m_draftKept;
        // Once, not at every pause in the typing: the typing itself is safe
        // until the program ends.
        if (!kept && !m_draftFailTold) {
            m_draftFailTold = true;
            tell(QStringLiteral("書きかけの文章を一時保存できませんでした（保存先「%1」）。\n"
                                "確定するまでは、ペタロを終了しないでください。")
                     .arg(QDir::toNativeSeparators(m_app.localDir())));
        }
    } else if (m_draftKept) {
        removeDraft(m_app.localDir());
        m_draftKept = false;
    }
}

// The box shows the text without the spaces that pad the field: the cursor
// would otherwise land after hundreds of invisible spaces at Ctrl+End or a
// click below the text, and whatever was typed there would not fit.
void EditorWindow::reloadText()
{
    // A restored draft is kept until the user commits or closes.
    if (m_restored)
        return;
    m_loaded = m_app.fusen().slot(m_slot).FusenText;
    m_filling = true;
    m_text->setPlainText(toBox(visiblePart(m_loaded)));
    m_filling = false;
    m_shown = m_text->toPlainText();
    updateRoom();
}

bool EditorWindow::hasEdits() const
{
    return m_text->toPlainText() != m_shown;
}

// A text left as it was shown goes back exactly as it was loaded, padding
// and line ends included.
QString EditorWindow::boxTextAsStored() const
{
    return hasEdits() ? fromBox(m_text->toPlainText()) : m_loaded;
}

int EditorWindow::bytesLeft() const
{
    return FusenTextWidth - bytesUsed(boxTextAsStored());
}

void EditorWindow::updateRoom()
{
    const int left = bytesLeft();
    const QString restored = m_restored
        ? QStringLiteral("前回の書きかけを戻しました（まだ確定していません）　")
        : QString();
    if (left >= 0) {
        m_room->setText(restored + QStringLiteral("残り %1 バイト").arg(left));
        m_room->setStyleSheet(QString());
    } else {
        m_room->setText(restored + QStringLiteral("%1 バイト多すぎます").arg(-left));
        m_room->setStyleSheet(QStringLiteral("color: #c00000;"));
    }
}

void EditorWindow::tell(const QString &text)
{
    m_ownDialogOpen = true;
    m_app.dialogs().inform(this, Caption, text);
    m_ownDialogOpen = false;
}

// The text goes into the slot and, so that nothing committed is lost, to
// the note file at once. Text the record cannot hold is refused with a
// message instead of being cut.
bool EditorWindow::storeText()
{
    QString stored = m_loaded;
    if (hasEdits()) {
        const QString text = boxTextAsStored();
        const int used = bytesUsed(text);
        if (used > FusenTextWidth) {
            tell(QStringLiteral("ペタロに書けるのは %1 バイト（全角で %2 文字）までです。\n"
                                "いまの文章は %3 バイトあります。%4 バイト減らしてください。")
                     .arg(FusenTextWidth)
                     .arg(FusenTextWidth / 2)
                     .arg(used)
                     .arg(used - FusenTextWidth));
            return false;
        }
        const QString unstorable = unstorableCharacters(rtrimSpaces(text));
        if (!unstorable.isEmpty()) {
            tell(QStringLiteral("次の文字はペタロに保存できません：%1\n"
                                "ほかの文字に書き換えてください。")
                     .arg(unstorable));
            return false;
        }
        stored = fixedText(text, FusenTextWidth);
    }
    FusenStore &store = m_app.fusen();
    const QString there = store.slot(m_slot).FusenText;
    if (hasEdits() && there != m_loaded && there != stored)
        return keepBeside(stored);
    store.slot(m_slot).FusenText = stored;
    m_app.writeNote(m_slot, true);
    return true;
}

// The note was changed elsewhere (on a computer sharing the data folder)
// while it was edited here: its new text stays, and what was typed here
// becomes a new note beside it, so neither is lost.
bool EditorWindow::keepBeside(const QString &stored)
{
    FusenStore &store = m_app.fusen();
    int free = 1;
    while (free <= FusenStore::FusenMax && store.slot(free).FusenInUse != 0)
        ++free;
    if (free > FusenStore::FusenMax) {
        tell(QStringLiteral("このペタロは、編集しているあいだにほかの場所でも書き換えられました。"
                            "新しいペタロを貼る場所がないため、確定できません。\n"
                            "書いた文章をコピーしてから、どれかのペタロをはがしてください。"));
        return false;
    }
    FusenSlot beside = store.slot(m_slot);
    beside.FusenText = stored;
    beside.FusenInUse = -1;
    beside.FusenLeft += 300; // about 20 pixels off, so both are seen
    beside.FusenTop += 300;
    beside.FusenSkipResize = -1;
    store.slot(free) = beside;
    if (NoteWindow *note = m_app.FusenForms(free))
        note->Load();
    m_app.writeNote(free, true);
    tell(QStringLiteral("このペタロは、編集しているあいだにほかの場所でも書き換えられました。"
                        "両方とも残すため、いま書いた文章は新しいペタロに貼りました。"));
    return true;
}

void EditorWindow::commit()
{
    commitPendingInput();
    if (storeText())
        accept();
}

void EditorWindow::clearBox()
{
    // Cleared as an edit, so Undo brings the text back.
    QTextCursor cursor = m_text->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    m_text->setTextCursor(cursor);
    m_text->setFocus();
}

void EditorWindow::deleteSelection()
{
    QTextCursor cursor = m_text->textCursor();
    cursor.removeSelectedText();
    m_text->setTextCursor(cursor);
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    // Only the user closes the editor this way; the program's own closing
    // goes through accept() and asks nothing. Text still being converted
    // goes into the box before the question takes the focus away.
    commitPendingInput();
    m_ownDialogOpen = true;
    const bool apply = m_app.dialogs().askYesNo(
        this, QStringLiteral("確認"), QStringLiteral("ペタロに反映させる？"));
    m_ownDialogOpen = false;
    if (apply) {
        if (!storeText()) {
            event->ignore();
            return;
        }
        // What the user chose to apply shows on the note at once.
        if (NoteWindow *note = m_app.FusenForms(m_slot))
            note->showStoredText();
    }
    QDialog::closeEvent(event);
}

void EditorWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the editor: closing goes through the commit
    // command or the close box and its question.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace petaro
