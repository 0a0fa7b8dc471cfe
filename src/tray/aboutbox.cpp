#include "tray/aboutbox.h"

#include "platform/desktop/inputfocus.h"
#include "platform/ui/appicons.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace petaro {
namespace {

const QString kFace = QStringLiteral("ＭＳ Ｐゴシック");

QFont aboutFont(double points, bool bold)
{
    QFont font = faceFont(kFace, points);
    font.setBold(bold);
    return font;
}

// A control at its place in twips.
template <typename W> W *placed(QWidget *parent, const char16_t *name, const QRect &twipsRect)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromUtf16(name));
    w->setGeometry(twips::toPixels(twipsRect));
    return w;
}

// The faces here stand in for the stored ones and can run wider or taller:
// shrink the font in quarter points until the text shows whole inside the
// label's place, which stays as designed. Never below three quarters. The
// ink of a bold or italic face can reach past its advance, and a label
// that ends at the window's edge has nothing beyond it, so a little room is
// kept at the right.
void fitText(QLabel *label)
{
    QFont font = label->font();
    const double designed = font.pointSizeF();
    const QStringList lines = label->text().split(u'\n');
    const auto fits = [&] {
        const QFontMetricsF m(font);
        double widest = 0;
        for (const QString &line : lines)
            widest = std::max(
                widest, std::max(m.horizontalAdvance(line), m.boundingRect(line).right()));
        const bool tallEnough
            = lines.size() < 2 || lines.size() * m.lineSpacing() <= label->height();
        return widest + m.averageCharWidth() / 2 <= label->width() && tallEnough;
    };
    while (!fits() && font.pointSizeF() - 0.25 >= designed * 0.75)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
}

void setTextColour(QLabel *label, quint32 stored)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, toQColor(stored));
    label->setPalette(pal);
}

} // namespace

FormVirson::FormVirson(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("formVirson"));
    // In no task bar, as the notes: it cannot be minimised, so it needs no
    // entry there to come back.
    keepOffTaskbarWhenShown(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowIcon(petaroTrayIcon());
    setModal(false);

    const QSize size(4455, 2760);
    setFixedSize(twips::toPixels(size));
    move(twips::toPixels(twips::centred(size)));

    imagSaru = placed<QLabel>(this, u"imagSaru", { 120, 360, 480, 480 });
    imagSaru->setPixmap(petaroEditorIcon().pixmap(imagSaru->size()));
    imagSaru->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A screen reader says what the picture is rather than a bare "image".
    imagSaru->setAccessibleName(QStringLiteral("ペタロのアイコン"));

    lablTitle1 = placed<QLabel>(this, u"lablTitle1", { 600, 240, 2295, 735 });
    lablTitle1->setText(QStringLiteral("ペタロ"));
    lablTitle1->setFont(aboutFont(36, true));
    setTextColour(lablTitle1, 0x00FF0000u);
    fitText(lablTitle1);

    lablTytle2 = placed<QLabel>(this, u"lablTytle2", { 2880, 480, 1575, 495 });
    lablTytle2->setText(QStringLiteral("Ver1.04"));
    lablTytle2->setFont(aboutFont(21.75, true));
    setTextColour(lablTytle2, 0x00FF00FFu);
    fitText(lablTytle2);

    lablVersion = placed<QLabel>(this, u"lablVersion", { 120, 960, 4215, 975 });
    lablVersion->setText(versionText());
    lablVersion->setFont(aboutFont(12, false));
    lablVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fitText(lablVersion);

    cmndOk = placed<QPushButton>(this, u"cmndOk", { 1440, 2160, 1455, 375 });
    cmndOk->setText(QStringLiteral("ＯＫ"));
    cmndOk->setFont(aboutFont(12, false));
    cmndOk->setDefault(true);
    connect(cmndOk, &QPushButton::clicked, this, &QWidget::close);
}

QString FormVirson::versionText()
{
    return QStringLiteral("デスクトップの付箋とおさるちゃん\n"
                          "制作　ペタロ開発チーム\n"
                          "机の上に小さな友だちを\n"
                          "ご利用ありがとうございます");
}

} // namespace petaro
