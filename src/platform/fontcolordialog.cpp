/*
 * A modal dialog that edits a FontChoice (face, size, style flags and colour). It embeds a
 * button-less QFontDialog as an ordinary child widget and adds a colour button that shows a
 * swatch, with OK and Cancel below. The constructor seeds the chooser from the preset. pickColor
 * and setColor keep m_color and the swatch in step. choice() builds the result from the chooser's
 * current font and m_color, using m_preset and m_shownFamily to decide whether the stored face
 * name is kept.
 */
#include "platform/fontcolordialog.h"

#include "platform/fixedtext.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace petaro {

FontColorDialog::FontColorDialog(const FontChoice &preset, QWidget *parent)
    : QDialog(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("fontColorDialog"));
    setWindowTitle(QStringLiteral("文字のフォント・色"));

    m_fonts = new QFontDialog(this);
    // Qt::Widget turns the font dialog into a plain child that sits inside this layout instead of
    // opening its own window.
    m_fonts->setWindowFlags(Qt::Widget);
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // Stored faces are padded fields, so trailing spaces and NULs are cut before the name is
    // looked up.
    QFont initial(visiblePart(preset.face));
    // A size of 0 or less is replaced by 9 points, so the chooser never starts at an unusable
    // size.
    initial.setPointSizeF(preset.size > 0 ? preset.size : 9);
    initial.setBold(preset.bold);
    initial.setItalic(preset.italic);
    initial.setUnderline(preset.underline);
    initial.setStrikeOut(preset.strikeout);
    m_fonts->setCurrentFont(initial);
    // A stored face this system lacks shows as the nearest face it has;
    // unless the user picks another, the stored name is kept as it is.
    m_shownFamily = m_fonts->currentFont().family();
    // Escape inside the chooser would only hide it; cancel the whole dialog.
    connect(m_fonts, &QDialog::rejected, this, &QDialog::reject);

    auto *colorLabel = new QLabel(QStringLiteral("文字の色："), this);
    m_colorButton = new QPushButton(QStringLiteral("色の選択(&C)..."), this);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    colorLabel->setBuddy(m_colorButton);
    connect(m_colorButton, &QPushButton::clicked, this, &FontColorDialog::pickColor);
    // This must follow the creation of m_colorButton, because setColor draws the swatch onto that
    // button.
    setColor(preset.color);

    auto *buttons = new QDialogButtonBox(this);
    // Making OK the default lets Enter accept the dialog.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(m_colorButton);
    colorRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

void FontColorDialog::setColor(const QColor &color)
{
    // An invalid colour, such as an unset preset, falls back to black, so the swatch always has
    // something to show.
    m_color = color.isValid() ? color : QColor(Qt::black);
    QPixmap swatch(32, 16);
    swatch.fill(m_color);
    m_colorButton->setIcon(QIcon(swatch));
    m_colorButton->setIconSize(swatch.size());
}

void FontColorDialog::pickColor()
{
    // getColor returns an invalid colour when the user cancels, so the current colour is kept.
    const QColor c = QColorDialog::getColor(m_color, this, QStringLiteral("文字の色"));
    if (c.isValid())
        setColor(c);
}

FontChoice FontColorDialog::choice() const
{
    const QFont font = m_fonts->currentFont();
    FontChoice c;
    // Suppose the preset face is missing and the chooser substitutes another family. If the user
    // leaves that family unchanged, it still equals m_shownFamily, so the preset's own name is
    // returned rather than the substitute's.
    c.face = font.family() == m_shownFamily ? m_preset.face : font.family();
    c.size = font.pointSizeF();
    c.bold = font.bold();
    c.italic = font.italic();
    c.underline = font.underline();
    c.strikeout = font.strikeOut();
    c.color = m_color;
    return c;
}

} // namespace petaro
