#pragma once

#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

namespace petaro {

// The font command's dialog: face, size, style, underline and
// strike-through in an embedded font chooser, and the text colour beside
// them, accepted or cancelled together.
class FontColorDialog : public QDialog
{
    Q_OBJECT

public:
    FontColorDialog(const FontChoice &preset, QWidget *parent = nullptr);

    FontChoice choice() const;
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QFontDialog *fontChooser() const { return m_fonts; }

    // Accepting takes what an input method still holds into the boxes first.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickColor();

    FontChoice m_preset;
    QFont m_shown;
    QColor m_color;
    QFontDialog *m_fonts;
    QPushButton *m_colorButton;
};

} // namespace petaro
