#include "pet/formjanken.h"

#include "core/sarustore.h"
#include "pet/formparts.h"
#include "pet/pet.h"
#include "pet/petapp.h"
#include "pet/sarupicture.h"
#include "platform/ui/announce.h"
#include "platform/ui/twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace petaro {

FormJanken::FormJanken(Pet &pet)
    : QWidget(nullptr)
    , m_pet(pet)
    , m_app(pet.app())
{
    setObjectName(QStringLiteral("formJanken"));
    setWindowTitle(QStringLiteral("じゃんけんぽい"));
    // At its own size only: maximised it would be a large empty window.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips::toPixels(QSize(3600, 1965)));
    setFont(saruFont(9));

    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        int left;
    } hands[] = {
        { u"cmndGu", u"グー", 120 },
        { u"cmndTyoki", u"チョキ", 1320 },
        { u"cmndPa", u"パー", 2520 },
    };
    for (int hand = 0; hand < 3; ++hand) {
        auto *button = new QPushButton(QString::fromUtf16(hands[hand].caption), this);
        button->setObjectName(QString::fromUtf16(hands[hand].name));
        placeTw(button, hands[hand].left, 1440, 855, 375);
        connect(button, &QPushButton::clicked, this, [this, hand] { handClicked(hand); });
    }

    m_pict = new SaruPictureBox(m_app.programDir(), this);
    placeTw(m_pict, 120, 240, 975, 975);

    m_message
        = addMessageLabel(this, QStringLiteral("lablMsg"), 0x00FFFFFF, { 1200, 240, 2295, 975 });

    m_lastFocus = QGuiApplication::focusWindow();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormJanken::focusWindowChanged);
}

FormJanken::~FormJanken() = default;

void FormJanken::Load()
{
    centreOnScreen(this);
    m_app.beep();
    // The intro waits for the window to be on the screen; its expose tells.
    create();
    windowHandle()->installEventFilter(this);
}

void FormJanken::focusWindowChanged(QWindow *window)
{
    if (!window)
        return;
    const QPointer<QWindow> previous = m_lastFocus;
    m_lastFocus = window;
    // The intro plays when the window becomes active from another window of
    // the program (or for the first time), not on a return from another
    // program.
    if (window != windowHandle() || previous == window)
        return;
    m_introPending = true;
    if (window->isExposed())
        QTimer::singleShot(0, this, &FormJanken::runPendingIntro);
}

bool FormJanken::eventFilter(QObject *watched, QEvent *event)
{
    // Played once the first paint is out, so its messages can be seen.
    if (event->type() == QEvent::Expose && m_introPending)
        QTimer::singleShot(0, this, &FormJanken::runPendingIntro);
    return QWidget::eventFilter(watched, event);
}

void FormJanken::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!m_over)
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormJanken::runPendingIntro()
{
    if (!m_introPending || JankenBusy == -1 || !isVisible())
        return;
    m_introPending = false;
    JankenIntro();
}

void FormJanken::setMessage(const QString &message)
{
    m_message->setText(labelText(saruCaption(message)));
    announce(this, m_message->text());
}

void FormJanken::LoadSaruPict(int n)
{
    m_pict->load(n);
}

void FormJanken::JankenIntro()
{
    SaruState &s = m_app.saru();
    JankenBusy = -1;
    setMessage(QStringLiteral("おさるだ！！"));
    repaint();
    m_app.SaruPause(PauseLength::Medium);
    s.SaruPict = 2;
    LoadSaruPict(2);
    m_app.SaruPause(PauseLength::Medium);
    setMessage(QStringLiteral("じゃんけんぽい！！"));
    s.SaruPict = 1;
    LoadSaruPict(1);
    JankenBusy = 0;
}

void FormJanken::handClicked(int hand)
{
    // Clicks queued behind the one that played find the game over.
    if (JankenBusy == -1 || m_over)
        return;
    // A hand given as the window became active still sees the intro first,
    // as the intro would have run before the click was handled.
    runPendingIntro();
    JankenHand = qint16(hand);
    JankenPlay();
}

void FormJanken::JankenPlay()
{
    SaruState &s = m_app.saru();
    SaruRules &rules = m_pet.rules();
    const int monkey = rules.drawHand();
    s.SaruPict = qint16(12 + monkey);
    LoadSaruPict(s.SaruPict);
    repaint();
    m_app.SaruPause(PauseLength::Medium);

    const JankenResult result = jankenResult(monkey, JankenHand);
    setMessage(jankenMessage(result));
    s.SaruPict = qint16(jankenPicture(result));
    rules.jankenStatChanges(result);
    LoadSaruPict(s.SaruPict);
    repaint();
    m_app.SaruPause(PauseLength::Long);
    // The game is over; the window goes once control is back in the loop.
    m_over = true;
    close();
}

} // namespace petaro
