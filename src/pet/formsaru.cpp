#include "pet/formsaru.h"

#include "core/clock.h"
#include "core/sarustore.h"
#include "pet/formjanken.h"
#include "pet/formparts.h"
#include "pet/pet.h"
#include "pet/petapp.h"
#include "pet/sarupicture.h"
#include "platform/desktop/inputfocus.h"
#include "platform/desktop/memory.h"
#include "platform/ui/announce.h"
#include "platform/ui/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace petaro {
namespace {

constexpr int kWidthTw = 3915;
constexpr int kHeightTw = 1935;
constexpr int kTickMs = 2000;
constexpr int kDeadPicture = 5;

// The picture numbers a care action puts up: ten frames alternating
// between the two for a meal, otherwise the first briefly and the second
// for a long pause.
struct CareAnimation
{
    int first;
    int second;
    bool alternating;
};

CareAnimation careAnimation(SaruCare action)
{
    switch (action) {
    case SaruCare::Gohan: return { 3, 4, true };
    case SaruCare::Banana: return { 6, 7, true };
    case SaruCare::Toire: return { 8, 9, false };
    case SaruCare::Sikaru: return { 10, 11, false };
    }
    return { 1, 1, false };
}

// One row of the menu bar: a top-level menu (no handler), a top-level
// command, or (`entry`) an entry of the last menu; "-" is a separator.
struct MenuRow
{
    bool entry;
    const char16_t *name;
    const char16_t *caption;
    std::function<void()> handler;
    SaruMenu careItem = SaruMenu::Asobu;
    bool switched = false; // disabled at a death, enabled at a restart
};

} // namespace

FormSaru::FormSaru(Pet &pet)
    : QWidget(nullptr)
    , m_pet(pet)
    , m_app(pet.app())
{
    setObjectName(QStringLiteral("formSaru"));
    // In no task bar, as the notes: it cannot be minimised, so it needs no
    // entry there to come back.
    keepOffTaskbarWhenShown(this);
    setWindowTitle(QStringLiteral("ハロー"));
    // A tool window stays out of the taskbar; no close, minimise or
    // maximise box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *bar = new QMenuBar(this);
    bar->setNativeMenuBar(false);
    // Narrow item margins keep all five titles on the window's one line.
    bar->setFont(saruFont(9));
    // Styled this way the items would break the style's own line under the
    // bar into pieces; the bar draws one whole line itself.
    bar->setStyleSheet(
        QStringLiteral("QMenuBar { border-bottom: 1px solid palette(mid); }"
                       "QMenuBar::item { padding: 2px 5px; background: transparent; }"));
    buildMenus(bar);

    auto *client = new QWidget(this);
    m_pict = new SaruPictureBox(m_app.programDir(), client);
    placeTw(m_pict, 240, 120, 975, 1095);
    setBackground(m_pict, 0x00808080);

    m_ok = new QPushButton(QStringLiteral("閉じる"), client);
    m_ok->setObjectName(QStringLiteral("cmndOk"));
    m_ok->setFont(saruFont(9.75));
    placeTw(m_ok, 1320, 1440, 975, 375);
    connect(m_ok, &QPushButton::clicked, this, &FormSaru::cmndOkClick);

    m_message = addMessageLabel(
        client, QStringLiteral("lablSarumsg"), 0x00E0E0E0, { 1320, 120, 2415, 1095 });
    m_message->setFont(saruFont(11.25));

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TimeSaru"));
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The first tick after a showing may come early, to keep the beat.
        m_timer->setInterval(kTickMs);
        timeSaruTick();
    });

    const QSize clientPx = twips::toPixels(QSize(kWidthTw, kHeightTw));
    const int barHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, clientPx.width(), barHeight);
    client->setGeometry(0, barHeight, clientPx.width(), clientPx.height());
    setFixedSize(clientPx.width(), barHeight + clientPx.height());
}

FormSaru::~FormSaru()
{
    delete m_janken;
}

void FormSaru::buildMenus(QMenuBar *bar)
{
    const MenuRow rows[] = {
        { false, u"menuAsobu", u"遊ぶ", nullptr, SaruMenu::Asobu, true },
        { true, u"menuJanken", u"じゃんけん", [this] { menuJankenClick(); } },
        { false, u"menuTabemono", u"食べ物", nullptr, SaruMenu::Tabemono, true },
        { true, u"menuGohan", u"ごはん", [this] { care(SaruCare::Gohan); } },
        { true, u"menuLine2", u"-", nullptr },
        { true, u"menuBanana", u"ばなな", [this] { care(SaruCare::Banana); } },
        { false, u"menuToire", u"トイレ", [this] { care(SaruCare::Toire); }, SaruMenu::Toire,
            true },
        { false, u"menuSikaru", u"しかる", [this] { care(SaruCare::Sikaru); }, SaruMenu::Sikaru,
            true },
        { false, u"menuOption", u"オプション", nullptr },
        { true, u"menuProperty", u"プロパティ", [this] { m_pet.showStats(); }, SaruMenu::Property,
            true },
        { true, u"menuLine5", u"-", nullptr },
        { true, u"menuRestart", u"最初から", [this] { m_pet.rules().SaruRestart(); } },
    };

    QMenu *menu = nullptr;
    for (const MenuRow &row : rows) {
        const QString name = QString::fromUtf16(row.name);
        const QString caption = QString::fromUtf16(row.caption);
        QAction *action = nullptr;
        if (!row.entry && !row.handler) {
            menu = bar->addMenu(caption);
            menu->setObjectName(name);
            action = menu->menuAction();
        } else if (!row.entry) {
            action = bar->addAction(caption);
        } else if (caption == QLatin1String("-")) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(caption);
        }
        action->setObjectName(name);
        if (row.handler)
            connect(action, &QAction::triggered, this, row.handler);
        if (row.switched)
            m_careItems[row.careItem] = action;
    }
}

void FormSaru::Load()
{
    centreOnScreen(this);
    m_pet.rules().ShowSaruMood();
    // The dead picture of a pet that died before its window existed; the
    // picture number itself stays as it is.
    if (m_app.saru().SaruDead == -1)
        LoadSaruPict(kDeadPicture);
    // The beat starts here; the timer runs while the window shows.
    m_lastTick = m_app.clock().now();
}

void FormSaru::appear(bool summoned)
{
    // Above the user's windows until the user turns to it; a visit leaves
    // the keyboard where it is, while the user's own call gets it.
    keepAbove(this, true);
    if (summoned) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        forceToFront(this);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
    } else {
        show();
        raise();
    }
    announce(this, m_message->text());
}

void FormSaru::setMenuEnabled(SaruMenu item, bool enabled)
{
    m_careItems.at(item)->setEnabled(enabled);
}

void FormSaru::setMessage(const QString &caption)
{
    const QString text = labelText(caption);
    if (text == m_message->text())
        return;
    m_message->setText(text);
    if (isVisible())
        announce(this, text);
}

void FormSaru::LoadSaruPict(int n)
{
    m_pict->load(n);
}

bool FormSaru::advanceTick()
{
    SaruState &s = m_app.saru();
    if (s.SaruBusy == -1)
        return false;
    if (s.SaruDead != 0) {
        s.SaruPict = kDeadPicture;
        setMessage(saruCaption(QStringLiteral("おさるちゃんは\rしんでしましました。")));
    } else {
        s.SaruPict = s.SaruPict == 1 ? 2 : 1;
    }
    return true;
}

void FormSaru::timeSaruTick()
{
    ++m_ticksShown;
    if (advanceTick())
        LoadSaruPict(m_app.saru().SaruPict);
}

void FormSaru::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_timer->isActive() || !m_lastTick.isValid())
        return;
    // What the ticks would have done while hidden: after the first, the
    // picture only alternates, so two more at most tell where it ends.
    const qint64 since = std::max<qint64>(0, m_lastTick.msecsTo(m_app.clock().now()));
    qint64 missed = since / kTickMs;
    if (missed > 3)
        missed = 2 + missed % 2;
    bool changed = false;
    for (qint64 i = 0; i < missed; ++i)
        changed = advanceTick() || changed;
    if (changed)
        LoadSaruPict(m_app.saru().SaruPict);
    m_lastTick = m_lastTick.addMSecs(since - since % kTickMs);
    m_ticksShown = 0;
    m_timer->start(int(kTickMs - since % kTickMs));
}

void FormSaru::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Once the user turns to the pet it stacks like any window, so the
    // windows it opens come over it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        keepAbove(this, false);
}

void FormSaru::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing to show while hidden: no tick, and no decoded pictures kept.
    // The ticks ran on the beat, which needs no clock reading at each.
    m_timer->stop();
    m_lastTick = m_lastTick.addMSecs(m_ticksShown * qint64(kTickMs));
    m_ticksShown = 0;
    m_pict->releaseFiles();
}

void FormSaru::cmndOkClick()
{
    m_app.savePet();
    hide();
    // Hidden until the next visit: the window system's window and its
    // drawing surface go, and with them the memory they held. The next
    // showing makes them again, at the same place.
    destroy();
    releaseFreeMemory();
}

void FormSaru::care(SaruCare action)
{
    SaruState &s = m_app.saru();
    s.SaruBusy = -1;
    // The pauses handle no events: the menu that chose the action is let go
    // from the screen first and the window drawn anew over where it was, or
    // it stays painted over the monkey. Input waits until the action ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
    const CareAnimation a = careAnimation(action);
    if (a.alternating) {
        for (int frame = 0; frame < 10; ++frame) {
            s.SaruPict = qint16(s.SaruPict == a.first ? a.second : a.first);
            LoadSaruPict(s.SaruPict);
            m_app.SaruPause(PauseLength::Short);
        }
    } else {
        s.SaruPict = qint16(a.first);
        LoadSaruPict(s.SaruPict);
        m_app.SaruPause(PauseLength::Short);
        s.SaruPict = qint16(a.second);
        LoadSaruPict(s.SaruPict);
        m_app.SaruPause(PauseLength::Long);
    }
    m_pet.rules().careStatChanges(action);
    s.SaruBusy = 0;
}

void FormSaru::menuJankenClick()
{
    if (!m_janken) {
        m_janken = new FormJanken(m_pet);
        m_janken->Load();
    }
    bringToFront(m_janken);
}

FormJanken *FormSaru::jankenWindow() const
{
    return m_janken;
}

void FormSaru::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_app.saru().SaruBusy == 0)
            cmndOkClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormSaru::closeEvent(QCloseEvent *event)
{
    // A window manager may offer a close box all the same: it does what
    // "閉じる" does, and the window is only hidden.
    event->ignore();
    cmndOkClick();
}

} // namespace petaro
