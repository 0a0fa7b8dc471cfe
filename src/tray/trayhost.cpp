#include "tray/trayhost.h"

#include "core/sarustore.h"
#include "notes/noteeditor.h"
#include "pet/pet.h"
#include "platform/desktop/fullscreen.h"
#include "platform/desktop/inputfocus.h"
#include "platform/desktop/trayicon.h"
#include "platform/ui/appicons.h"
#include "platform/ui/fonts.h"
#include "tray/aboutbox.h"
#include "tray/trayapp.h"
#include "tray/trayrules.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace petaro {

// menuMain, top to bottom. A caption of "-" is a separator.
const TrayHost::MenuRow TrayHost::kMenuMain[] = {
    { u"menuSinki", u"新規ペタロの作成", &TrayHost::menuSinki_Click },
    { u"menuLine1", u"-", nullptr },
    { u"menuOsaru", u"ハロー", &TrayHost::menuOsaru_Click },
    { u"menuLine2", u"-", nullptr },
    { u"menuOption", u"オプション", &TrayHost::menuOption_Click },
    { u"menuLine3", u"-", nullptr },
    { u"menuVirson", u"バージョン情報", &TrayHost::menuVirson_Click },
    { u"menuLine4", u"-", nullptr },
    { u"menuEnd", u"ペタロの終了", &TrayHost::menuEnd_Click },
};

TrayHost::TrayHost(TrayApp &app)
    : m_app(app)
{
    setObjectName(QStringLiteral("formInitForm"));
    m_timeSaru.setObjectName(QStringLiteral("timeSaru"));
    m_timeSaru.setInterval(60000);
    connect(&m_timeSaru, &QTimer::timeout, this, &TrayHost::timeSaruTimer);
    m_newFusen = [this] { NewFusen(m_app.notes()); };
    m_fullScreen = activeWindowFullScreen;
}

TrayHost::~TrayHost()
{
    delete m_virson;
}

void TrayHost::Load()
{
    if (m_app.wantsTrayIcon()) {
        m_icon = std::make_unique<TrayIcon>(petaroTrayIcon(), QStringLiteral("ペタロ"));
        connect(m_icon.get(), &TrayIcon::message, this, &TrayHost::trayMessage);
        m_icon->setMenu([this] { return menuMain(); });
        connect(m_icon.get(), &TrayIcon::messageClicked, this, &TrayHost::messageClicked);
        m_icon->show();
    }
    m_timeSaru.start();
}

void TrayHost::removeIcon()
{
    if (m_icon)
        m_icon->remove();
}

bool TrayHost::showMessage(const QString &text, int msecs, const QString &clickLabel)
{
    if (m_showMessage)
        return m_showMessage(text, msecs);
    return m_icon && m_icon->showMessage(QStringLiteral("ペタロ"), text, msecs, clickLabel);
}

void TrayHost::setMessageShower(std::function<bool(const QString &, int)> shower)
{
    m_showMessage = std::move(shower);
}

void TrayHost::setMenuSinkiEnabled(bool enabled)
{
    m_sinkiEnabled = enabled;
    if (QAction *a = menuItem(u"menuSinki"))
        a->setEnabled(enabled);
}

bool TrayHost::menuSinkiEnabled() const
{
    return m_sinkiEnabled;
}

void TrayHost::SaruAppear(bool summoned)
{
    m_app.pet().SaruRandomChange();
    if (m_app.saru().SaruVoice == -1)
        m_app.beep();
    m_app.pet().showSaruWindow(summoned);
    m_app.saru().SaruTick = 0;
    emit saruAppeared();
}

void TrayHost::trayMessage(int message)
{
    // A message that was waiting while the menu was being prepared would run
    // inside that handling: a second editor in the first, or the menu over
    // itself. The click being answered wins; the waiting one is dropped.
    if (m_pumping)
        return;
    switch (trayAction(message)) {
    case TrayAction::RaiseNotes:
        // An X tray reports the first click of a double-click as a single
        // one; raising without activating leaves what the double-click then
        // opens or brings back on top, with the focus.
        m_app.raiseNotes();
        break;
    case TrayAction::NewNote: requestNewNote(); break;
    case TrayAction::PopupMenu: {
        prepareMenuMain();
        const bool wasOwn = m_ownPopup;
        m_ownPopup = true;
        menuMain()->exec(QCursor::pos());
        m_ownPopup = wasOwn;
        break;
    }
    case TrayAction::None: break;
    }
}

void TrayHost::requestNewNote()
{
    // Asked while the menu is being prepared: after that, not inside it.
    if (m_pumping) {
        QTimer::singleShot(0, this, &TrayHost::requestNewNote);
        return;
    }
    // An editor hidden by the window manager (minimised) would leave the
    // user nothing to click: the icon brings it back instead.
    if (m_app.editorVisible())
        bringToFront(m_app.editor());
    else
        m_newFusen();
}

void TrayHost::prepareMenuMain()
{
    if (m_pumping)
        return;
    m_pumping = true;
    QCoreApplication::processEvents();
    m_pumping = false;
    menuMain();
    const bool enabled = !m_app.editorVisible();
    if (!enabled)
        bringToFront(m_app.editor());
    for (const char16_t *name : { u"menuOsaru", u"menuVirson", u"menuOption", u"menuEnd" })
        menuItem(name)->setEnabled(enabled);
    setMenuSinkiEnabled(enabled);
}

QMenu *TrayHost::menuMain()
{
    if (m_menu)
        return m_menu.get();
    m_menu = std::make_unique<QMenu>(QStringLiteral("メニュー"));
    m_menu->setObjectName(QStringLiteral("menuMain"));
    // Every caption is Japanese, so every glyph comes from the stand-in,
    // which draws the same without the shaper; opening the menu then runs
    // no shaping.
    QFont font = withJapaneseStandIn(m_menu->font());
    font.setStyleStrategy(QFont::PreferNoShaping);
    m_menu->setFont(font);
    for (const MenuRow &row : kMenuMain) {
        const QString caption = QString::fromUtf16(row.caption);
        QAction *action = caption == u"-" ? m_menu->addSeparator() : m_menu->addAction(caption);
        action->setObjectName(QString::fromUtf16(row.name));
        if (row.handler)
            connect(action, &QAction::triggered, this, row.handler);
    }
    menuItem(u"menuSinki")->setEnabled(m_sinkiEnabled);
    // A tray that draws the menu itself shows it without a right-click
    // message; the items are set up the same way just before it shows.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (!m_ownPopup)
            prepareMenuMain();
    });
    return m_menu.get();
}

void TrayHost::timeSaruTimer()
{
    const QWidget *active = QApplication::activeWindow();
    const bool modalOpen = QApplication::activeModalWidget() != nullptr;
    if (SaruVisitDue(
            m_app.saru(), active ? active->objectName() : QString(), modalOpen, m_fullScreen))
        SaruAppear();
}

FormVirson *TrayHost::formVirson() const
{
    return m_virson;
}

void TrayHost::setFullScreenProbe(std::function<bool()> probe)
{
    m_fullScreen = std::move(probe);
}

void TrayHost::setNewFusenHandler(std::function<void()> handler)
{
    m_newFusen = std::move(handler);
}

void TrayHost::menuSinki_Click()
{
    m_newFusen();
}

void TrayHost::menuOsaru_Click()
{
    SaruAppear(true);
}

void TrayHost::menuOption_Click()
{
    m_app.pet().showOptions();
}

void TrayHost::menuVirson_Click()
{
    if (!m_virson)
        m_virson = new FormVirson;
    m_virson->show();
    m_virson->raise();
    m_virson->activateWindow();
}

void TrayHost::menuEnd_Click()
{
    m_app.exitProgram();
}

QAction *TrayHost::menuItem(const char16_t *name) const
{
    return m_menu ? m_menu->findChild<QAction *>(QString::fromUtf16(name)) : nullptr;
}

} // namespace petaro
