#include "pet/formsaruproperty.h"

#include "pet/formparts.h"
#include "platform/desktop/inputfocus.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace petaro {

FormSaruproperty::FormSaruproperty()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("formSaruproperty"));
    // In no task bar, as the notes: it cannot be minimised, so it needs no
    // entry there to come back.
    keepOffTaskbarWhenShown(this);
    setWindowTitle(QStringLiteral("プロパティ"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(twips::toPixels(QSize(3135, 1650)));
    setFont(saruFont(9));

    const struct
    {
        const char16_t *label;
        const char16_t *caption;
        int labelTop;
        const char16_t *box;
        int boxTop;
    } rows[] = {
        { u"lablGenki", u"元気", 150, u"textGenki", 120 },
        { u"lablOnaka", u"おなか", 510, u"textOnaka", 465 },
        { u"lablSituke", u"しつけ", 870, u"textSituke", 840 },
    };
    for (int stat = 0; stat < 3; ++stat) {
        auto *label = new QLabel(QString::fromUtf16(rows[stat].caption), this);
        label->setObjectName(QString::fromUtf16(rows[stat].label));
        placeTw(label, 120, rows[stat].labelTop, 615, 255);
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf16(rows[stat].box));
        // Read out as "元気" and its stars, not as stars alone.
        box->setAccessibleName(label->text());
        label->setBuddy(box);
        // Display only, but drawn as readable text rather than greyed out.
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        placeTw(box, 960, rows[stat].boxTop, 2055, 270);
        m_boxes[stat] = box;
    }

    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("cmndTojiru"));
    close->setAutoDefault(false);
    // Return closes it: the boxes are display only.
    close->setDefault(true);
    placeTw(close, 960, 1200, 1215, 375);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void FormSaruproperty::Load(SaruRules &rules)
{
    centreOnScreen(this);
    rules.ShowSaruMeters();
}

void FormSaruproperty::setMeter(SaruStat stat, const QString &meter)
{
    m_boxes[stat]->setText(meter);
}

QString FormSaruproperty::meter(SaruStat stat) const
{
    return m_boxes[stat]->text();
}

void FormSaruproperty::reject()
{
    // Escape closes it as "閉じる" does: nothing here is changed.
    accept();
}

} // namespace petaro
