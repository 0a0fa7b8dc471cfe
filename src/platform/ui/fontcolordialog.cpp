#include "platform/ui/fontcolordialog.h"

#include "platform/desktop/inputfocus.h"
#include "platform/text/fixedtext.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace petaro {
namespace {

// The chooser finds a style by its name, and faces name their upright
// style differently ("Regular", "Book"): pick the face's own style with
// the wanted slant (italic or oblique) and the weight nearest the wanted
// one, of normal width where there is a choice.
QString styleFor(const QString &family, bool bold, bool italic)
{
    const int target = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont font = QFontDatabase::font(family, style, 10);
        if (font.italic() != italic)
            continue;
        const bool normalWidth
            = font.stretch() == QFont::AnyStretch || font.stretch() == QFont::Unstretched;
        const int score = 2 * std::abs(font.weight() - target) + (normalWidth ? 0 : 1);
        if (score < bestScore) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}

// "フォント(&F)" as a name: without its mnemonic.
QString withoutMnemonic(QString text)
{
    static const QRegularExpression japanese(QStringLiteral("\\(&.\\)"));
    return text.remove(japanese).remove(QLatin1Char('&')).trimmed();
}

// Qt's chooser leaves its three lists, and the two boxes over the face and
// style lists, without a name: each takes the name of its label.
void nameChooserParts(QFontDialog *chooser)
{
    const QList<QListView *> lists = chooser->findChildren<QListView *>();
    const QList<QLineEdit *> boxes = chooser->findChildren<QLineEdit *>();
    QListView *unnamedList = nullptr;
    QString sizeName;
    for (const QLabel *label : chooser->findChildren<QLabel *>()) {
        QWidget *buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty())
            continue;
        const QString name = withoutMnemonic(label->text());
        buddy->setAccessibleName(name);
        if (qobject_cast<QLineEdit *>(buddy))
            sizeName = name; // the size box; its list has no label
        for (QLineEdit *box : boxes) {
            if (box->focusProxy() == buddy && box->accessibleName().isEmpty())
                box->setAccessibleName(name);
        }
    }
    for (QListView *list : lists) {
        if (list->accessibleName().isEmpty())
            unnamedList = list;
    }
    if (unnamedList && !sizeName.isEmpty())
        unnamedList->setAccessibleName(sizeName);
}

} // namespace

FontColorDialog::FontColorDialog(const FontChoice &preset, QWidget *parent)
    : QDialog(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("fontColorDialog"));
    setWindowTitle(QStringLiteral("文字のフォント・色"));

    m_fonts = new QFontDialog(this);
    m_fonts->setWindowFlags(Qt::Widget);
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    nameChooserParts(m_fonts);
    QFont initial(visiblePart(preset.face));
    initial.setPointSizeF(preset.size > 0 ? preset.size : 9);
    initial.setUnderline(preset.underline);
    initial.setStrikeOut(preset.strikeout);
    // A stored face this system lacks (a Windows face name) is shown as the
    // face that stands in for it.
    if (!QFontDatabase::hasFamily(initial.family()))
        initial.setFamily(QFontInfo(initial).family());
    initial.setStyleName(styleFor(initial.family(), preset.bold, preset.italic));
    m_fonts->setCurrentFont(initial);
    // What the user leaves alone (the face, the style, the size) comes back
    // as stored, even where this system shows it otherwise.
    m_shown = m_fonts->currentFont();
    // The chooser is a dialog of its own: its keys and its accepting or
    // cancelling (Return in its lists, Escape) act on the whole dialog.
    m_fonts->installEventFilter(this);
    connect(m_fonts, &QDialog::accepted, this, &QDialog::accept);
    connect(m_fonts, &QDialog::rejected, this, &QDialog::reject);

    auto *colorLabel = new QLabel(QStringLiteral("文字の色："), this);
    m_colorButton = new QPushButton(QStringLiteral("色の選択(&C)..."), this);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    colorLabel->setBuddy(m_colorButton);
    connect(m_colorButton, &QPushButton::clicked, this, &FontColorDialog::pickColor);
    setColor(preset.color);

    auto *buttons = new QDialogButtonBox(this);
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

bool FontColorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fonts && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FontColorDialog::done(int result)
{
    if (result == QDialog::Accepted)
        commitPendingInput();
    QDialog::done(result);
}

void FontColorDialog::setColor(const QColor &color)
{
    m_color = color.isValid() ? color : QColor(Qt::black);
    QPixmap swatch(32, 16);
    swatch.fill(m_color);
    m_colorButton->setIcon(QIcon(swatch));
    m_colorButton->setIconSize(swatch.size());
}

void FontColorDialog::pickColor()
{
    const QColor c = QColorDialog::getColor(m_color, this, QStringLiteral("文字の色"));
    if (c.isValid())
        setColor(c);
}

FontChoice FontColorDialog::choice() const
{
    const QFont font = m_fonts->currentFont();
    const bool sameFace = font.family() == m_shown.family();
    const bool sameStyle
        = sameFace && font.bold() == m_shown.bold() && font.italic() == m_shown.italic();
    const bool sameSize = font.pointSizeF() == m_shown.pointSizeF() && m_preset.size > 0;
    FontChoice c;
    c.face = sameFace ? m_preset.face : font.family();
    c.size = sameSize ? m_preset.size : font.pointSizeF();
    c.bold = sameStyle ? m_preset.bold : font.bold();
    c.italic = sameStyle ? m_preset.italic : font.italic();
    c.underline = font.underline();
    c.strikeout = font.strikeOut();
    c.color = m_color;
    return c;
}

} // namespace petaro
