#pragma once

#include "notes/noteedges.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QLabel;
class QMoveEvent;
class QTimer;
class QMouseEvent;

namespace petaro {

class NoteApp;
class SharedPicture;

// formFusen: one note on the desktop, the window of slot `slot`. A
// frameless tool window with a thin border, the note colour as background
// and the text in lablMsgArea. The note is moved by its text and sized by
// the bands along its edges; its place and size live in the slot in twips.
class NoteWindow : public QWidget
{
    Q_OBJECT

public:
    NoteWindow(NoteApp &app, int slot);
    ~NoteWindow() override;

    // The load handler: applies the slot, sets visibility, writes the record.
    void Load();

    // Makes the slot current and applies it again (on activation). The label
    // keeps the underline and strike-through it has.
    void GotFocus();
    // Makes the slot current; nothing else.
    void LostFocus();

    // Redraws the note from its slot after its context menu: font with all
    // effects, text colour, note colour, text without trailing spaces.
    void redrawFromSlot();

    // Shows the note and makes it the active window; the slot is applied at
    // once even where the activation arrives late or not at all.
    void showAndActivate();

    // The label shows the stored text, as the next activation would.
    void showStoredText();

    // A new note: visible, at its slot's place and size, then activated.
    void showNew();

    int slot() const { return m_slot; }
    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    QLabel *label() const { return m_label; }
    // The text as the note shows it: without the padding of the record,
    // with LF line breaks. What a screen reader is given.
    QString shownText() const;
    QColor backColor() const { return m_backColor; }
    CursorShape cursorShape() const { return m_cursorShape; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // SystemMove: the window manager moves the note (under a Wayland
    // compositor); the others follow the mouse here.
    enum class Drag { None, Move, SystemMove, Size };
    enum class SizeChange { Own, FirstShow, Reported };

    void applySlot(bool withEffects);
    void applyFont(bool withEffects);
    void applyColors();
    void setCursorShape(CursorShape shape);

    void setOuterWidth(int tw);
    void setOuterHeight(int tw);
    void applyGeometry(const QRect &px);
    void sizeChanged(SizeChange change, QSize reported = {});
    void Resize();
    void fitLabel();
    QSize clientTwips() const;
    QPoint clientTwipsAt(const QPoint &widgetPos) const;

    QPoint shownPlace() const;
    void storePosition();
    void writeRecord();
    void activateForPress();

    void textPressed(QMouseEvent *event);
    void setLabelText(const QString &text);
    void popupMenu(std::optional<QPoint> at = std::nullopt);
    void edit();
    void startDrag(Drag kind, const QPointF &globalPos, Qt::Edges edges = {});
    bool handedOverMove(const QPointF &globalPos);
    void keepSystemMovePlace();
    void dragTo(const QPointF &globalPos);
    void sizeTo(const QRect &px);
    QRect textArea(const QRect &label) const;
    QRegion textMoved(const QRect &before, const QRect &after) const;
    bool dragOutlivedItsButton(const QMouseEvent *event) const;
    void endDrag();

    NoteApp &m_app;
    int m_slot;
    QString m_tag;
    QLabel *m_label = nullptr;
    QColor m_backColor;
    CursorShape m_cursorShape = CursorDefault;

    // Size bookkeeping of sizeChanged(): our own sizes the window system may
    // still report back, the size Resize last ran for, and the first showing.
    QList<QSize> m_ownSizes;
    QSize m_takenSize;
    bool m_shownBefore = false;
    // A stored place off every screen, and where the note shows instead.
    mutable std::optional<std::pair<QPoint, QPoint>> m_standIn;

    Drag m_drag = Drag::None;
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_dragStart;
    // The next motion far enough gives the move to the window manager.
    bool m_handOverMove = false;
    // Keeps the place each time a move by the window manager pauses.
    QTimer *m_moveSettle = nullptr;
    // While a sizing drag goes on, the note's pictures at each new size.
    std::unique_ptr<SharedPicture> m_sizingPicture;
};

} // namespace petaro
