#pragma once

#include <QString>

class QFont;
class QLabel;
class QRect;
class QWidget;

namespace petaro {

// Small helpers shared by the pet's windows, whose layouts are given in
// twips.

// Places a control at left, top with width × height, all in twips.
void placeTw(QWidget *control, int left, int top, int width, int height);
void placeTw(QWidget *control, const QRect &tw);
// Centres a window on the screen by its size in twips.
void centreOnScreen(QWidget *window);
// The face the pet's windows are drawn in, at `points`.
QFont saruFont(double points);
// Paints a control's background in a colour stored as 0x00BBGGRR.
void setBackground(QWidget *control, quint32 colour);
// A message label: a single-line border, the text centred at the top and
// wrapped, on a background stored as 0x00BBGGRR.
QLabel *addMessageLabel(QWidget *parent, const QString &name, quint32 colour, const QRect &tw);
// A caption as a label shows it: the carriage returns become line breaks.
QString labelText(const QString &caption);

} // namespace petaro
