#include "notes/notewindow.h"

#include "core/fusenstore.h"
#include "notes/noteaccessible.h"
#include "notes/noteapp.h"
#include "platform/desktop/inputfocus.h"
#include "platform/desktop/sharedpicture.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/appicons.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace petaro {
namespace {

// The thin border is one pixel on every side; the client area lies inside.
constexpr int BorderPx = 1;
// The window system takes no bigger window than this.
constexpr int LargestPx = 32767;

const QRect DesignGeometry(2835, 2175, 3930, 1290); // twips

// A place or size in twips that still gives the window's pixel value is kept
// as it is, so a note neither drifts nor grows when nothing moved it.
int keptTwipsX(int stored, int px)
{
    return twips::toPixelsX(stored) == px ? stored : twips::toTwipsX(px);
}

int keptTwipsY(int stored, int px)
{
    return twips::toPixelsY(stored) == px ? stored : twips::toTwipsY(px);
}

// NUL counts as blank in a note's text, so it shows as a space, not as a
// missing-glyph box.
QString withoutNul(QString text)
{
    return text.replace(QChar(u'\0'), QLatin1Char(' '));
}

// A window is shown no larger than the whole desktop, so one absurd record
// costs no more than a desktop-sized window. The record keeps its values.
QSize largestPx()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize(LargestPx, LargestPx);
    return desktop.boundedTo(QSize(LargestPx, LargestPx)).expandedTo(QSize(1, 1));
}

int shownWidthPx(int tw)
{
    return std::clamp(twips::toPixelsX(tw), 1, largestPx().width());
}

int shownHeightPx(int tw)
{
    return std::clamp(twips::toPixelsY(tw), 1, largestPx().height());
}

// A size that still gives the window's pixels is kept as stored, bounded
// or not.
int keptWidth(int stored, int px)
{
    return shownWidthPx(stored) == px ? stored : twips::toTwipsX(px);
}

int keptHeight(int stored, int px)
{
    return shownHeightPx(stored) == px ? stored : twips::toTwipsY(px);
}

} // namespace

NoteWindow::NoteWindow(NoteApp &app, int slot)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_app(app)
    , m_slot(slot)
    , m_backColor(toQColor(LightYellow))
{
    setObjectName(QStringLiteral("formFusen"));
    // Notes that appear at start-up do not take the focus from the desktop;
    // showAndActivate activates on purpose.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // paintEvent covers every pixel with the note's own colours; the
    // palette's background under them would only be drawn over.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Notes are in no task bar or switcher: the program's icon at its
    // smallest is enough.
    setWindowIcon(petaroSmallIcon());
    setFont(faceFont(QStringLiteral("ＭＳ ゴシック"), 9));
    setMouseTracking(true);
    // Activated, the note takes the keys (Return, the menu keys), and a
    // screen reader is told that it has the focus.
    setFocusPolicy(Qt::StrongFocus);
    installNoteAccessibility();

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lablMsgArea"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAutoFillBackground(false);
    m_label->setMouseTracking(true);
    m_label->installEventFilter(this);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    m_label->setPalette(pal);

    const QRect design = twips::toPixels(DesignGeometry);
    setGeometry(design);
    m_takenSize = design.size();
    fitLabel();
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::Load()
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    applySlot(true);
    setLabelText(s.FusenText);
    setVisible(s.FusenInUse == -1);
    writeRecord();
}

void NoteWindow::GotFocus()
{
    m_app.fusen().FusenIndex = m_slot;
    setCursorShape(CursorDefault);
    applySlot(false);
    showStoredText();
}

// Place, look and size from the slot, the width before the height. Each
// size change runs Resize.
void NoteWindow::applySlot(bool withEffects)
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    move(shownPlace());
    applyFont(withEffects);
    applyColors();
    setOuterWidth(s.FusenWidth);
    setOuterHeight(s.FusenHeight);
}

void NoteWindow::showStoredText()
{
    setLabelText(visiblePart(m_app.fusen().slot(m_slot).FusenText));
}

void NoteWindow::setLabelText(const QString &text)
{
    // Only a screen reader needs the text as it was.
    const bool told = QAccessible::isActive();
    const QString before = told ? shownText() : QString();
    m_label->setText(withoutNul(text));
    if (told && shownText() != before)
        noteTextChanged(this, before);
}

QString NoteWindow::shownText() const
{
    QString text = m_label->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return rtrimSpaces(text);
}

void NoteWindow::LostFocus()
{
    m_app.fusen().FusenIndex = m_slot;
}

void NoteWindow::redrawFromSlot()
{
    applyFont(true);
    applyColors();
    setLabelText(rtrimSpaces(m_app.fusen().slot(m_slot).FusenText));
}

void NoteWindow::showAndActivate()
{
    show();
    raise();
    activateWindow();
    // Applied now, whenever (and whether) the activation arrives; applying
    // it again then changes nothing.
    GotFocus();
}

void NoteWindow::showNew()
{
    // At its place before it shows: the first showing stores the place the
    // window stands at.
    move(shownPlace());
    setVisible(true);
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    move(shownPlace());
    setOuterWidth(s.FusenWidth);
    setOuterHeight(s.FusenHeight);
    showAndActivate();
}

void NoteWindow::applyFont(bool withEffects)
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    QFont f = m_label->font();
    setFace(f, visiblePart(s.FusenFontName));
    if (s.FusenFontSize > 0)
        f.setPointSize(s.FusenFontSize);
    f.setBold(s.FusenFontBold != 0);
    f.setItalic(s.FusenFontItalic != 0);
    if (withEffects) {
        f.setUnderline(s.FusenFontUnderline != 0);
        f.setStrikeOut(s.FusenFontStrikethru != 0);
    }
    m_label->setFont(f);
}

void NoteWindow::applyColors()
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, toQColor(s.FusenForeColor));
    m_label->setPalette(pal);
    m_backColor = toQColor(s.FusenBackColor);
    update();
}

void NoteWindow::setCursorShape(CursorShape shape)
{
    if (shape == m_cursorShape)
        return;
    m_cursorShape = shape;
    setCursor(qtCursor(shape));
}

void NoteWindow::setOuterWidth(int tw)
{
    applyGeometry(QRect(pos(), QSize(shownWidthPx(tw), height())));
}

void NoteWindow::setOuterHeight(int tw)
{
    applyGeometry(QRect(pos(), QSize(width(), shownHeightPx(tw))));
}

void NoteWindow::applyGeometry(const QRect &px)
{
    if (px.size() == size()) {
        if (px.topLeft() != pos())
            move(px.topLeft());
        return;
    }
    m_ownSizes.append(px.size());
    if (m_ownSizes.size() > 8)
        m_ownSizes.removeFirst();
    setGeometry(px);
    if (m_sizingPicture)
        m_sizingPicture->sizeAsked();
    sizeChanged(SizeChange::Own);
}

void NoteWindow::resizeEvent(QResizeEvent *event)
{
    sizeChanged(SizeChange::Reported, event->size());
}

void NoteWindow::showEvent(QShowEvent *event)
{
    // Before the window maps: a note has no entry in the task bar, and no
    // title.
    if (!event->spontaneous())
        keepOffTaskbar(this, true);
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_shownBefore) {
        m_shownBefore = true;
        sizeChanged(SizeChange::FirstShow);
    }
}

void NoteWindow::hideEvent(QHideEvent *event)
{
    // Hidden while being sized (peeled from its menu): shown again, Qt draws
    // it.
    m_sizingPicture.reset();
    QWidget::hideEvent(event);
}

// The one place that decides when a size reaches Resize, which then fits
// the label and stores the size. Resize runs once for every size the note
// takes, as the note's own handling expects:
//  - our own changes (applying the slot, a sizing drag) run it at once,
//    also while the window is hidden, because the window system tells a
//    hidden window nothing until it is shown;
//  - the first showing runs it once more, so a note whose first size change
//    only spent the skip flag still gets its label fitted and its record
//    written (a new note shown for the first time is stored as in use);
//  - a size the window system makes by itself runs it when reported.
// The window system later reports our own sizes back. Those echoes are no
// change: run again, a late echo of the width applied before the height
// would store a height the note never had.
// Inside Resize two more rules hold: a size below the minimum is refused,
// and the first accepted change after the slot was filled from its record
// only clears FusenSkipResize, so the design size never reaches the slot.
void NoteWindow::sizeChanged(SizeChange change, QSize reported)
{
    if (change == SizeChange::Reported) {
        const qsizetype echo = m_ownSizes.indexOf(reported);
        if (echo >= 0) {
            m_ownSizes.remove(0, echo + 1);
            return;
        }
        if (size() == m_takenSize)
            return;
    }
    m_takenSize = size();
    const QRect labelBefore = m_label->geometry();
    Resize();
    // A size the window manager made during a sizing drag (one it would
    // not allow): drawn here, since the drag's own step drew another.
    if (change == SizeChange::Reported && m_sizingPicture)
        m_sizingPicture->draw(textMoved(labelBefore, m_label->geometry()));
}

void NoteWindow::Resize()
{
    const QSize client = clientTwips();
    if (client.width() < NoteMinimumClient || client.height() < NoteMinimumClient) {
        // Too small: the sizing drag ends here and nothing is taken over.
        if (m_drag == Drag::Size)
            endDrag();
        return;
    }
    FusenSlot &s = m_app.fusen().slot(m_slot);
    if (s.FusenSkipResize == -1) {
        s.FusenSkipResize = 0;
        return;
    }
    fitLabel();
    s.FusenWidth = keptWidth(s.FusenWidth, width());
    s.FusenHeight = keptHeight(s.FusenHeight, height());
    // Sizing by the left or top edge moves the note as well; keep the place
    // with the size so the note does not jump back at its next activation.
    storePosition();
    writeRecord();
}

void NoteWindow::fitLabel()
{
    const QSize client = clientTwips();
    m_label->setGeometry(BorderPx + twips::toPixelsX(NoteLabelInset),
        BorderPx + twips::toPixelsY(NoteLabelInset),
        std::max(0, twips::toPixelsX(client.width() - NoteLabelMargin)),
        std::max(0, twips::toPixelsY(client.height() - NoteLabelMargin)));
}

QSize NoteWindow::clientTwips() const
{
    return { twips::toTwipsX(width() - 2 * BorderPx), twips::toTwipsY(height() - 2 * BorderPx) };
}

QPoint NoteWindow::clientTwipsAt(const QPoint &widgetPos) const
{
    return twips::toTwips(widgetPos - QPoint(BorderPx, BorderPx));
}

// Where the note shows: its stored place, unless its stored rectangle lies
// off every screen (a monitor unplugged), when it shows on the primary
// screen instead. That stand-in place is kept while the stored place stays,
// so sizing the note does not move it about.
QPoint NoteWindow::shownPlace() const
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    const QRect r(twips::toPixels(QPoint(s.FusenLeft, s.FusenTop)),
        QSize(shownWidthPx(s.FusenWidth), shownHeightPx(s.FusenHeight)));
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
        [&](const QScreen *screen) { return screen->geometry().intersects(r); });
    if (onScreen || !primary)
        return r.topLeft();
    if (m_standIn && m_standIn->first == r.topLeft())
        return m_standIn->second;
    const QRect area = primary->availableGeometry();
    const QPoint p(std::max(area.left(), std::min(r.x(), area.x() + area.width() - r.width())),
        std::max(area.top(), std::min(r.y(), area.y() + area.height() - r.height())));
    m_standIn = std::pair(r.topLeft(), p);
    return p;
}

// A note standing where its stored place shows it keeps that place exactly:
// one shown on screen for a place off every screen gets its real place back
// once the monitor returns, unless the user moved it meanwhile.
void NoteWindow::storePosition()
{
    if (pos() == shownPlace())
        return;
    FusenSlot &s = m_app.fusen().slot(m_slot);
    s.FusenLeft = keptTwipsX(s.FusenLeft, x());
    s.FusenTop = keptTwipsY(s.FusenTop, y());
}

void NoteWindow::writeRecord()
{
    m_app.writeNote(m_slot);
}

void NoteWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The border as four filled strips, which end exactly at the window's
    // edges at any scale; a one-pixel pen falls short of the right and bottom
    // edges where a logical pixel is more than one device pixel.
    const QColor border = m_backColor.darker(220);
    const int w = width();
    const int h = height();
    const QRect strips[] = { { 0, 0, w, BorderPx }, { 0, h - BorderPx, w, BorderPx },
        { 0, 0, BorderPx, h }, { w - BorderPx, 0, BorderPx, h } };
    // Only the parts asked for: while the note is sized that is a thin band
    // along two edges, and a fill of the whole note clipped to it still
    // goes through every row.
    for (const QRect &part : event->region()) {
        painter.fillRect(part, m_backColor);
        for (const QRect &strip : strips) {
            const QRect edge = strip & part;
            if (!edge.isEmpty())
                painter.fillRect(edge, border);
        }
    }
}

} // namespace petaro
