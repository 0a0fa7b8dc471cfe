#include "notes/notewindow.h"

#include "core/fusenstore.h"
#include "notes/noteapp.h"
#include "platform/colors.h"
#include "platform/fixedtext.h"
#include "platform/fonts.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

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
QString shownText(QString text)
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
    setFont(faceFont(QStringLiteral("ＭＳ ゴシック"), 9));
    setMouseTracking(true);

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
    m_handledSize = design.size();
    fitLabel();
}

void NoteWindow::Load()
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    applySlot(true);
    rescueIfOffScreen();
    m_label->setText(shownText(s.FusenText));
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
    move(twips::toPixels(QPoint(s.FusenLeft, s.FusenTop)));
    applyFont(withEffects);
    applyColors();
    setOuterWidth(s.FusenWidth);
    setOuterHeight(s.FusenHeight);
}

void NoteWindow::showStoredText()
{
    m_label->setText(shownText(visiblePart(m_app.fusen().slot(m_slot).FusenText)));
}

void NoteWindow::LostFocus()
{
    m_app.fusen().FusenIndex = m_slot;
}

void NoteWindow::redrawFromSlot()
{
    applyFont(true);
    applyColors();
    m_label->setText(shownText(rtrimSpaces(m_app.fusen().slot(m_slot).FusenText)));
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
    setVisible(true);
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    move(twips::toPixels(QPoint(s.FusenLeft, s.FusenTop)));
    setOuterWidth(s.FusenWidth);
    setOuterHeight(s.FusenHeight);
    showAndActivate();
}

void NoteWindow::applyFont(bool withEffects)
{
    const FusenSlot &s = m_app.fusen().slot(m_slot);
    QFont f = m_label->font();
    f.setFamily(installedFamily(visiblePart(s.FusenFontName)));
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
    const bool resized = px.size() != size();
    if (!resized) {
        if (px.topLeft() != pos())
            move(px.topLeft());
        return;
    }
    m_requestedSizes.append(px.size());
    if (m_requestedSizes.size() > 8)
        m_requestedSizes.removeFirst();
    setGeometry(px);
    sizeChanged();
}

void NoteWindow::resizeEvent(QResizeEvent *event)
{
    // Our own changes ran the handler when they were made; the window
    // system only confirms them later.
    const qsizetype i = m_requestedSizes.indexOf(event->size());
    if (i >= 0) {
        m_requestedSizes.remove(0, i + 1);
        return;
    }
    sizeChanged();
}

void NoteWindow::sizeChanged()
{
    if (size() == m_handledSize)
        return;
    m_handledSize = size();
    Resize();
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

void NoteWindow::rescueIfOffScreen()
{
    const QRect r(pos(), size());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->geometry().intersects(r))
            return;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect area = primary->availableGeometry();
    const int x = std::max(area.left(), std::min(r.x(), area.x() + area.width() - r.width()));
    const int y = std::max(area.top(), std::min(r.y(), area.y() + area.height() - r.height()));
    move(x, y);
    storePosition();
}

void NoteWindow::storePosition()
{
    FusenSlot &s = m_app.fusen().slot(m_slot);
    s.FusenLeft = keptTwipsX(s.FusenLeft, x());
    s.FusenTop = keptTwipsY(s.FusenTop, y());
}

void NoteWindow::writeRecord()
{
    m_app.writeNote(m_slot);
}

void NoteWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    painter.setPen(m_backColor.darker(220));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace petaro
