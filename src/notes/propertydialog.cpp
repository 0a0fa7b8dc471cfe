#include "notes/propertydialog.h"

#include "core/clock.h"
#include "core/fusenstore.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace petaro {

PropertyDialog::PropertyDialog(const FusenRecord &note, QWidget *parent)
    // A fixed border and a title, but no close box and no minimise or
    // maximise button: OK is the way out.
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("formProperty"));
    setWindowTitle(QStringLiteral("プロパティ"));
    setModal(true);

    m_label = new QLabel(propertyText(note), this);
    m_label->setObjectName(QStringLiteral("LablProperty"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAutoFillBackground(false);
    m_label->setFont(faceFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    QRect labelRect = twips::toPixels(QRect(120, 120, 3015, 615));
    QSize size = twips::toPixels(QSize(2250, 1320));
    // The dialog is there to show the stamp: where this system's font or
    // date form makes a line longer than the dialog, it widens to show it
    // whole rather than cut the date off.
    int textWidth = 0;
    for (const QString &line : m_label->text().split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, m_label->fontMetrics().horizontalAdvance(line));
    labelRect.setWidth(std::max(labelRect.width(), textWidth + 1));
    size.setWidth(std::max(size.width(), labelRect.left() + textWidth + labelRect.left()));
    m_label->setGeometry(labelRect);
    setFixedSize(size);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmndOk"));
    m_ok->setGeometry(twips::toPixels(QRect(600, 840, 1095, 375)));
    m_ok->setFont(faceFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    move(twips::toPixels(QPoint(note.FusenLeft, note.FusenTop)));
}

QString PropertyDialog::propertyText(const FusenRecord &note)
{
    // Two line ends make the empty line between the date and the time.
    return QStringLiteral("ペタロ作成日付：") + shortDateText(note.FusenDate)
        + QStringLiteral("\n\n") + QStringLiteral("ペタロ作成時間：") + note.FusenTime.left(8);
}

} // namespace petaro
