#include "notes/notemenu.h"

#include "core/clock.h"
#include "core/fusenstore.h"
#include "notes/noteapp.h"
#include "notes/noteprint.h"
#include "notes/notewindow.h"
#include "notes/propertydialog.h"
#include "platform/text/convert.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace petaro {
namespace {

// Every command works on note n, the note the menu was opened for, and
// shows its dialogs over that note's window, watched, since the window may
// be gone when a dialog returns.
using Parent = QPointer<QWidget>;
using Command = void (*)(NoteApp &app, int n, const Parent &parent);

// はがす: the note becomes a free slot with the default look and place,
// and its window goes away at once. What it was is handed on, so that the
// peel can be undone.
void Hagasu(NoteApp &app, int n, const Parent &)
{
    FusenStore &store = app.fusen();
    const FusenSlot before = store.slot(n);
    const QByteArray record = store.file().read(n);
    app.setMenuSinkiEnabled(true);
    store.SetFusenDefaults();
    store.FusenRecToSlot(n);
    store.slot(n).FusenInUse = 0;
    store.slot(n).FusenSkipResize = -1;
    store.PutFusenRec(n, true);
    if (NoteWindow *w = app.FusenForms(n))
        w->hide();
    app.notePeeled(n, before, record);
}

void informFace(NoteApp &app, QWidget *parent, const QString &text)
{
    app.dialogs().inform(parent, QStringLiteral("ペタロ"), text);
}

// The face name as the record can hold it: 20 characters and at most 20
// bytes of Shift-JIS. A name that would not read back as chosen is not
// stored silently changed: the user is told what is kept.
QString storableFace(
    NoteApp &app, const Parent &parent, const QString &chosen, const QString &current)
{
    const QString face = visiblePart(chosen);
    if (face == visiblePart(current))
        return current;
    if (sjis::decode(sjis::encode(face)) != face) {
        informFace(app, parent,
            QStringLiteral("フォント「%1」の名前には保存できない文字が含まれているため、"
                           "フォントは「%2」のままにしました。")
                .arg(face, visiblePart(current)));
        return current;
    }
    const QString fitting = sjis::fittingPrefix(face.left(FusenFontNameWidth), FusenFontNameWidth);
    if (fitting != face) {
        informFace(app, parent,
            QStringLiteral("フォント「%1」は名前が長すぎるため（半角20文字、全角10文字まで）、"
                           "「%2」として保存しました。\n"
                           "この名前のフォントがない場合は、別のフォントで表示されます。")
                .arg(face, fitting));
    }
    return fitting;
}

qint16 flag(bool on)
{
    return on ? -1 : 0;
}

// 文字のフォント・色を変える: nothing is stored unless the dialog is
// accepted.
void menuFont(NoteApp &app, int n, const Parent &parent)
{
    const FusenSlot &s = app.fusen().slot(n);
    FontChoice preset;
    preset.face = s.FusenFontName;
    preset.size = s.FusenFontSize;
    preset.bold = s.FusenFontBold != 0;
    preset.italic = s.FusenFontItalic != 0;
    preset.underline = s.FusenFontUnderline != 0;
    preset.strikeout = s.FusenFontStrikethru != 0;
    preset.color = toQColor(s.FusenForeColor);
    const std::optional<FontChoice> chosen = app.dialogs().chooseFont(parent, preset);
    if (!chosen)
        return;
    const QString face = storableFace(app, parent, chosen->face, s.FusenFontName);

    FusenSlot &t = app.fusen().slot(n);
    t.FusenFontName = fixedText(face, FusenFontNameWidth);
    t.FusenFontSize = qint16(std::clamp(roundHalfEven(chosen->size), 1.0, 32767.0));
    t.FusenFontBold = flag(chosen->bold);
    t.FusenFontItalic = flag(chosen->italic);
    t.FusenFontUnderline = flag(chosen->underline);
    t.FusenFontStrikethru = flag(chosen->strikeout);
    t.FusenForeColor = fromQColor(chosen->color);
}

void menuPrint(NoteApp &app, int n, const Parent &parent)
{
    printNote(app, n, parent);
}

// 付箋紙の色を変える
void menuBackColor(NoteApp &app, int n, const Parent &parent)
{
    if (const std::optional<QColor> c = app.dialogs().chooseColor(parent))
        app.fusen().slot(n).FusenBackColor = fromQColor(*c);
}

// プロパティの更新: the note is stamped with today's date and the time.
void menuUpdate(NoteApp &app, int n, const Parent &)
{
    const QDateTime now = app.clock().now();
    FusenSlot &s = app.fusen().slot(n);
    s.FusenDate = oleDate(now.date());
    s.FusenTime = fixedText(timeText(now.time()), FusenTimeWidth);
}

void menuProperty(NoteApp &app, int n, const Parent &parent)
{
    Guarded<PropertyDialog> dialog(app.fusen().slot(n), parent);
    dialog->exec();
}

struct MenuRow
{
    const char16_t *name;
    const char16_t *caption; // "-" is a separator
    Command command;
};

constexpr MenuRow menuMain[] = {
    { u"Hagasu", u"はがす", Hagasu },
    { u"menuLine1", u"-", nullptr },
    { u"menuFont", u"文字のフォント・色を変える", menuFont },
    { u"menuLine2", u"-", nullptr },
    { u"menuPrint", u"印刷する", menuPrint },
    { u"menuLine3", u"-", nullptr },
    { u"menuBackColor", u"付箋紙の色を変える", menuBackColor },
    { u"menuLine4", u"-", nullptr },
    { u"menuUpdate", u"プロパティの更新", menuUpdate },
    { u"menuLine5", u"-", nullptr },
    { u"menuProperty", u"プロパティ", menuProperty },
};

void buildMenu(QMenu &menu, const FusenSlot &note)
{
    menu.setObjectName(QStringLiteral("menuMain"));
    menu.setTitle(QStringLiteral("メニュー"));
    // Every caption is Japanese: drawn at the menu's size in the Japanese
    // stand-in, as the tray's menu is, so the first menu does not send Qt
    // searching the system for a font with Japanese glyphs (the default
    // family has none) and loading it.
    QFont font = menu.font();
    setFace(font, QStringLiteral("ＭＳ Ｐゴシック"));
    menu.setFont(font);
    for (qsizetype row = 0; row < qsizetype(std::size(menuMain)); ++row) {
        const MenuRow &r = menuMain[row];
        const QString caption = QString::fromUtf16(r.caption);
        QAction *action
            = caption == QLatin1String("-") ? menu.addSeparator() : menu.addAction(caption);
        action->setObjectName(QString::fromUtf16(r.name));
        action->setData(row);
    }
    // Only a note with something on it can be printed.
    if (QAction *print = menu.findChild<QAction *>(QStringLiteral("menuPrint")))
        print->setEnabled(HasPrintableText(note.FusenText));
}

} // namespace

void FusenPopupMenu(NoteApp &app, std::optional<QPoint> at)
{
    FusenStore &store = app.fusen();
    const int n = store.FusenIndex;
    if (n < 1 || n > FusenStore::FusenMax)
        return;
    const QPointer<NoteWindow> note = app.FusenForms(n);

    Command command = nullptr;
    {
        Guarded<QMenu> menu(note);
        buildMenu(*menu, store.slot(n));
        QAction *chosen = app.popUp(*menu, at.value_or(QCursor::pos()));
        if (menu && chosen && chosen->isEnabled() && chosen->data().isValid())
            command = menuMain[chosen->data().toInt()].command;
    }
    if (command)
        command(app, n, Parent(note.data()));

    // A dialog of the command may have let another note take the focus;
    // the redraw and the write are for the note the menu was opened on.
    if (note)
        note->redrawFromSlot();
    app.writeNote(n, true);
}

} // namespace petaro
